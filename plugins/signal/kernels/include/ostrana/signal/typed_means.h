// Means of signals of every numeric element type, rounded once to float32: float32 samples summed
// in double, float64 samples in a compensated double sum (exactly, in a wide integer, when a
// partial sum would leave the double range), integers exactly. Reading float64 and 64-bit integer
// samples as float32 first would round them before they cancel (1e10 + 1 and -1e10 averaged 0,
// +-1e300 NaN).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrana::signal {

// The mean of count values of T (float, double, or an integer type of 8 to 64 bits) as float32;
// NaN for no value. A NaN sample gives NaN, infinite samples give what numpy.mean gives (inf,
// -inf, or NaN when both signs are present). Integer means are the float32 nearest to the exact
// mean; float32 and float64 means are within one float32 step of it (for float64, unless the
// samples cancel to less than about 10^-17 of their magnitudes without leaving the double range).
// A mean beyond the float32 range is an infinity.
template <typename T>
float float32_mean(const T* values, std::size_t count);

// The float32 nearest to sum / count (ties to the even one); count at least 1, below 2^63.
float float32_quotient(__int128 sum, std::uint64_t count);

} // namespace ostrana::signal
