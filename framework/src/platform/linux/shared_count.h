// A count kept in memory that the process that made it shares with every child it forks later (and
// theirs): what one of them adds, all of them see.
#pragma once

#include <cstdint>
#include <memory>

namespace pembrix::platform {

class shared_count
{
public:
    // Null where no shared memory could be had.
    static std::shared_ptr<shared_count> make();

    std::uint64_t value() const noexcept;
    // Adds one; gives the new value.
    std::uint64_t advance() noexcept;

private:
    shared_count() = default;
};

} // namespace pembrix::platform
