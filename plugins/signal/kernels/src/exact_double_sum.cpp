// Exact sums of doubles in a fixed-point integer, and their mean.
#include "exact_double_sum.h"

#include <bit>
#include <cmath>

namespace ostrana::signal {

// Sums doubles without rounding by splitting each into mantissa and bit position and adding or
// subtracting it as an integer across the limbs, so the order of the values cannot change the sum.
// Rounding happens only in mean, which reads the limbs back as sign and magnitude, rounds the top
// 64 bits to a double and divides.
void exact_double_sum::add(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased_exponent = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    // value = +-mantissa x 2^(position - 1074).
    int position = 0;
    if (biased_exponent != 0)
    {
        // A normal number has an implicit leading 1. For 1.0 the exponent field is 1023, so
        // mantissa 2^52 at position 1022 gives 2^52 x 2^-52.
        mantissa |= std::uint64_t{1} << 52;
        position = biased_exponent - 1;
    }
    if (mantissa == 0)
        return;
    const auto limb = static_cast<std::size_t>(position / 64);
    // 53 bits shifted by at most 63 span at most 116, so two limbs hold the piece.
    const unsigned __int128 piece = static_cast<unsigned __int128>(mantissa) << (position % 64);
    const auto low = static_cast<std::uint64_t>(piece);
    const auto high = static_cast<std::uint64_t>(piece >> 64);
    if ((bits >> 63) != 0)
        subtract_at(limb, low, high);
    else
        add_at(limb, low, high);
}

void exact_double_sum::add_at(std::size_t limb, std::uint64_t low, std::uint64_t high)
{
    std::uint64_t carry = 0;
    for (std::size_t i = limb; i < limb_count; ++i)
    {
        const std::uint64_t term = i == limb ? low : i == limb + 1 ? high : 0;
        // Past both halves, only a carry can still change a limb.
        if (term == 0 && carry == 0 && i > limb + 1)
            return;
        const unsigned __int128 total = static_cast<unsigned __int128>(limbs_[i]) + term + carry;
        limbs_[i] = static_cast<std::uint64_t>(total);
        carry = static_cast<std::uint64_t>(total >> 64);
    }
}

void exact_double_sum::subtract_at(std::size_t limb, std::uint64_t low, std::uint64_t high)
{
    std::uint64_t borrow = 0;
    for (std::size_t i = limb; i < limb_count; ++i)
    {
        const std::uint64_t term = i == limb ? low : i == limb + 1 ? high : 0;
        if (term == 0 && borrow == 0 && i > limb + 1)
            return;
        const std::uint64_t current = limbs_[i];
        const unsigned __int128 taken = static_cast<unsigned __int128>(term) + borrow;
        limbs_[i] = current - static_cast<std::uint64_t>(taken);
        // A limb that is too small wraps and borrows from the next; a sum falling below zero
        // borrows up to the top limb and sets its sign bit.
        borrow = taken > current ? 1 : 0;
    }
}

double exact_double_sum::mean(std::uint64_t count) const
{
    // Negation works on a copy, so more values can be added afterwards.
    std::array<std::uint64_t, limb_count> magnitude = limbs_;
    const bool negative = (magnitude[limb_count - 1] >> 63) != 0;
    if (negative)
    {
        // Two's complement negation: invert, then add 1.
        std::uint64_t carry = 1;
        for (std::uint64_t& limb : magnitude)
        {
            limb = ~limb + carry;
            // The added 1 travels on only through limbs that wrap to 0.
            carry = carry != 0 && limb == 0 ? 1 : 0;
        }
    }
    std::size_t top = limb_count;
    while (top > 0 && magnitude[top - 1] == 0)
        --top;
    if (top == 0)
        return 0.0;
    // The 64 bits from the highest one down, with a sticky bit for anything below them, round
    // once to double as the whole number would.
    const int width = static_cast<int>((top - 1) * 64) + std::bit_width(magnitude[top - 1]);
    const int shift = width > 64 ? width - 64 : 0;
    const auto limb = static_cast<std::size_t>(shift / 64);
    const int offset = shift % 64;
    std::uint64_t window = magnitude[limb] >> offset;
    // Offset 0 is left out because shifting 64 bits by 64 is undefined.
    if (offset != 0 && limb + 1 < limb_count)
        window |= magnitude[limb + 1] << (64 - offset);
    bool sticky = offset != 0 && (magnitude[limb] & ((std::uint64_t{1} << offset) - 1)) != 0;
    for (std::size_t i = 0; i < limb && !sticky; ++i)
        sticky = magnitude[i] != 0;
    // Without the sticky bit, a window of 2^63 + 2^10 would look like a tie and round down to
    // 2^63, although lower bits put the sum above halfway.
    const double rounded = static_cast<double>(window | (sticky ? 1u : 0u));
    // The mean is at most the largest double; the quotient is scaled back in one step.
    const double mean = std::ldexp(rounded / static_cast<double>(count), shift - 1074);
    return negative ? -mean : mean;
}

} // namespace ostrana::signal
