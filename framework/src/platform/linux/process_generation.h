// A number that changes in every child made by fork(), so that state a child copies from its
// parent (a random engine) can tell that it must start afresh; stands in for nothing on Windows,
// where no process begins as a copy of another.
#pragma once

#include <cstdint>

namespace pembrix::platform {

// The same in a process until it forks; the child then sees a new value (the parent keeps its).
std::uint64_t process_generation() noexcept;

} // namespace pembrix::platform
