// Sizes of the float32 sample sequences the kernels work on: c components of n samples stored
// component by component (component k of sample i at k * n + i).
#pragma once

#include <cstdint>
#include <optional>
#include <cstddef>

namespace ostrana::classical_mechanics {

// The number of floats of a sequence of that many components and samples; none when either is
// negative or when the buffer's size in bytes would not fit the address space.
std::optional<std::size_t> sequence_buffer_size(std::int64_t components, std::int64_t n);

} // namespace ostrana::classical_mechanics
