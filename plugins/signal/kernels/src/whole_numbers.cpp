// Rounding doubles to whole numbers exactly.
#include <ostrana/signal/whole_numbers.h>

#include <cmath>

namespace ostrana::signal {

std::optional<__int128> nearest_whole_number(double value)
{
    if (!(std::abs(value) < 0x1p126))
        return std::nullopt;
    // value - floor(value) is exact (the two lie within a factor 2 of each other, or floor(value)
    // is 0) except for value in (-1/2, 0), where it comes out 1/2 or more and 0 is the answer
    // either way: halves are told exactly, whatever the rounding mode (which nearbyint follows).
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    return static_cast<__int128>(whole);
}

} // namespace ostrana::signal
