// Means of every numeric element type rounded once to float32.
#include <ostrana/signal/typed_means.h>

#include <ostrana/signal/reductions.h>

#include "exact_double_sum.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

namespace ostrana::signal {
namespace {

int bit_length(unsigned __int128 value)
{
    const auto high = static_cast<std::uint64_t>(value >> 64);
    return high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(value));
}

// Sums of integers of up to 64 bits over fewer than 2^63 values fit 128 bits. Up to 32 bits,
// blocks of 2^31 values fit 64 bits, which the compiler can add in vector lanes.
template <typename T>
__int128 exact_sum(const T* values, std::size_t count)
{
    __int128 sum = 0;
    if constexpr (sizeof(T) <= 4)
    {
        constexpr std::size_t block = std::size_t{1} << 31;
        for (std::size_t start = 0; start < count; start += block)
        {
            const std::size_t end = std::min(count, start + block);
            std::int64_t partial = 0;
            for (std::size_t i = start; i < end; ++i)
                partial += values[i];
            sum += partial;
        }
    }
    else
    {
        for (std::size_t i = 0; i < count; ++i)
            sum += values[i];
    }
    return sum;
}

// Neumaier's compensated addition: correction gathers what each rounding of sum dropped.
void compensated_add(double& sum, double& correction, double value)
{
    const double total = sum + value;
    correction += std::abs(sum) >= std::abs(value) ? (sum - total) + value : (value - total) + sum;
    sum = total;
}

// The compensated sum in four lanes, divided by count; not finite when a partial sum overflowed or a
// value is not finite. Its error is at most about 2^-53 of the mean plus count x 2^-106 of the
// mean magnitude, far below a float32 step unless the samples cancel to 10^-17 of their size.
double compensated_mean(const double* values, std::size_t count)
{
    constexpr std::size_t lanes = 4;
    std::array<double, lanes> sums{};
    std::array<double, lanes> corrections{};
    std::size_t i = 0;
    for (; i + lanes <= count; i += lanes)
        for (std::size_t lane = 0; lane < lanes; ++lane)
            compensated_add(sums[lane], corrections[lane], values[i + lane]);
    for (; i < count; ++i)
        compensated_add(sums[0], corrections[0], values[i]);
    double sum = 0.0;
    double correction = 0.0;
    for (std::size_t lane = 0; lane < lanes; ++lane)
    {
        compensated_add(sum, correction, sums[lane]);
        correction += corrections[lane];
    }
    if (!std::isfinite(sum))
        return sum;
    return (sum + correction) / static_cast<double>(count);
}

// What numpy.mean gives for values that are not all finite: NaN with a NaN or with infinities of
// both signs, else the infinity.
double non_finite_mean(const double* values, std::size_t count)
{
    bool positive = false;
    bool negative = false;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (std::isnan(values[i]))
            return values[i];
        positive = positive || values[i] == std::numeric_limits<double>::infinity();
        negative = negative || values[i] == -std::numeric_limits<double>::infinity();
    }
    if (positive && negative)
        return std::numeric_limits<double>::quiet_NaN();
    return positive ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
}

// A mean that is not finite comes from a value that is not finite or from a partial sum beyond the
// double range. Values that large cancel (the mean of a float32 result is far smaller) by more
// than any double sum resolves, so their sum is then taken exactly.
double double_mean(const double* values, std::size_t count)
{
    const double mean = compensated_mean(values, count);
    if (std::isfinite(mean))
        return mean;
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return non_finite_mean(values, count);
    exact_double_sum sum;
    for (std::size_t i = 0; i < count; ++i)
        sum.add(values[i]);
    return sum.mean(count);
}

} // namespace

float float32_quotient(__int128 sum, std::uint64_t count)
{
    if (sum == 0)
        return 0.0f;
    const bool negative = sum < 0;
    const auto magnitude = negative ? -static_cast<unsigned __int128>(sum) : static_cast<unsigned __int128>(sum);
    // A quotient of 62 or 63 bits, scaled by 2^shift, with a sticky bit for a remainder: converting
    // it rounds once, as the exact quotient would round (a float32 keeps 24 bits).
    const int shift = 62 - (bit_length(magnitude) - bit_length(count));
    unsigned __int128 quotient = 0;
    bool inexact = false;
    if (shift >= 0)
    {
        const unsigned __int128 numerator = magnitude << shift;
        quotient = numerator / count;
        inexact = numerator % count != 0;
    }
    else
    {
        const unsigned __int128 divisor = static_cast<unsigned __int128>(count) << -shift;
        quotient = magnitude / divisor;
        inexact = magnitude % divisor != 0;
    }
    const auto scaled = static_cast<std::int64_t>(static_cast<std::uint64_t>(quotient) | (inexact ? 1u : 0u));
    // The mean lies between 2^-63 and 2^64 in magnitude: a normal float32, so that scaling back is
    // exact.
    const float mean = std::ldexp(static_cast<float>(scaled), -shift);
    return negative ? -mean : mean;
}

template <typename T>
float float32_mean(const T* values, std::size_t count)
{
    if (count == 0)
        return std::numeric_limits<float>::quiet_NaN();
    if constexpr (std::is_same_v<T, float>)
        return packet_mean(values, count);
    else if constexpr (std::is_same_v<T, double>)
        return static_cast<float>(double_mean(values, count));
    else
        return float32_quotient(exact_sum(values, count), count);
}

template float float32_mean(const float*, std::size_t);
template float float32_mean(const double*, std::size_t);
template float float32_mean(const std::int8_t*, std::size_t);
template float float32_mean(const std::uint8_t*, std::size_t);
template float float32_mean(const std::int16_t*, std::size_t);
template float float32_mean(const std::uint16_t*, std::size_t);
template float float32_mean(const std::int32_t*, std::size_t);
template float float32_mean(const std::uint32_t*, std::size_t);
template float float32_mean(const std::int64_t*, std::size_t);
template float float32_mean(const std::uint64_t*, std::size_t);

} // namespace ostrana::signal
