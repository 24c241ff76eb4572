// The exact sum of finite doubles, for the rare signals whose partial sums leave the double range:
// every double is a whole multiple of 2^-1074, so a wide enough fixed-point integer holds any sum
// of them without rounding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ostrana::signal {

class exact_double_sum
{
public:
    // Adds a finite value.
    void add(double value);

    // The sum divided by count (at least 1) in double: the sum rounded once to 53 bits before the
    // division, so within two units in the last place of the exact mean.
    double mean(std::uint64_t count) const;

private:
    // Two's complement in 64-bit limbs, least significant first, unit 2^-1074: the largest double
    // reaches bit 2098, 2^64 of them bit 2162, and the top limb holds the sign.
    static constexpr std::size_t limb_count = 35;

    void add_at(std::size_t limb, std::uint64_t low, std::uint64_t high);
    void subtract_at(std::size_t limb, std::uint64_t low, std::uint64_t high);

    std::array<std::uint64_t, limb_count> limbs_{};
};

} // namespace ostrana::signal
