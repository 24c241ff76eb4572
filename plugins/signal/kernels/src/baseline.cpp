// Baseline estimates from the head of a signal: at most ten samples, so the median sorts a copy
// on the stack.
#include <ostrana/signal/baseline.h>
#include <ostrana/signal/whole_numbers.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ostrana::signal {
namespace {

// The mean of the two middle values of an even head, rounded once. For float32 in double, where
// the sum is exact or its rounding lies far below a float32 step.
float middle_mean(float low, float high)
{
    return static_cast<float>((static_cast<double>(high) + static_cast<double>(low)) * 0.5);
}

// For double, the sum of two values below 2^1022 in magnitude cannot overflow; halving it is exact
// unless it falls below 2^-1021, and there the sum itself was exact (both values are multiples of
// 2^-1074): one rounding either way. From 2^1022 on, halving each value first keeps the sum in
// range; the halving is exact unless a value is below 2^-1021, and such a loss (at most 2^-1075)
// lies far below a half step of a mean of at least 2^1021 and cannot move it: one rounding again.
// Halving first throughout would lose the subnormals (0.5 x 5e-324 is 0).
double middle_mean(double low, double high)
{
    constexpr double overflow_risk = 0x1p1022;
    if (std::abs(low) < overflow_risk && std::abs(high) < overflow_risk)
        return (low + high) * 0.5;
    return 0.5 * low + 0.5 * high;
}

// A NaN would break the ordering the sort relies on, and has no place in a median anyway.
template <typename T>
T median_of_head(std::array<T, baseline_head_length> head, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (std::isnan(head[i]))
            return std::numeric_limits<T>::quiet_NaN();
    std::sort(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(count));
    const std::size_t middle = count / 2;
    if (count % 2 == 1)
        return head[middle];
    return middle_mean(head[middle - 1], head[middle]);
}

} // namespace

template <typename T>
head_estimate<T> estimate_head(const T* values, std::size_t length)
{
    const std::size_t count = std::min(length, baseline_head_length);
    std::array<T, baseline_head_length> head{};
    std::copy_n(values, count, head.begin());

    T sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += head[i];
    const T mean = sum / static_cast<T>(count);
    head_estimate<T> estimate;
    if (count == 1)
    {
        estimate.signal_to_noise = mean / T(0);
    }
    else
    {
        T squares = 0;
        for (std::size_t i = 0; i < count; ++i)
            squares += (head[i] - mean) * (head[i] - mean);
        const auto deviation = static_cast<T>(std::sqrt(static_cast<double>(squares) / static_cast<double>(count - 1)));
        estimate.signal_to_noise = mean / deviation;
    }
    estimate.baseline = median_of_head(head, count);
    return estimate;
}

template <typename T>
void remove_baseline(T* values, std::size_t length, T baseline)
{
    for (std::size_t i = 0; i < length; ++i)
        values[i] -= baseline;
}

template <typename T>
twice_median integer_head_median(const T* values, std::size_t length)
{
    const std::size_t count = std::min(length, baseline_head_length);
    std::array<T, baseline_head_length> head{};
    std::copy_n(values, count, head.begin());
    std::sort(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(count));
    const std::size_t middle = count / 2;
    if (count % 2 == 1)
        return {2 * static_cast<__int128>(head[middle])};
    return {static_cast<__int128>(head[middle - 1]) + static_cast<__int128>(head[middle])};
}

template <typename T>
std::optional<T> integer_less_baseline(T value, twice_median median)
{
    const __int128 twice = 2 * static_cast<__int128>(value) - median.value;
    if (twice % 2 != 0)
        return std::nullopt;
    return whole_number_as<T>(twice / 2);
}

template head_estimate<float> estimate_head(const float*, std::size_t);
template head_estimate<double> estimate_head(const double*, std::size_t);
template void remove_baseline(float*, std::size_t, float);
template void remove_baseline(double*, std::size_t, double);
template twice_median integer_head_median(const std::int8_t*, std::size_t);
template twice_median integer_head_median(const std::uint8_t*, std::size_t);
template twice_median integer_head_median(const std::int16_t*, std::size_t);
template twice_median integer_head_median(const std::uint16_t*, std::size_t);
template twice_median integer_head_median(const std::int32_t*, std::size_t);
template twice_median integer_head_median(const std::uint32_t*, std::size_t);
template twice_median integer_head_median(const std::int64_t*, std::size_t);
template twice_median integer_head_median(const std::uint64_t*, std::size_t);
template std::optional<std::int8_t> integer_less_baseline(std::int8_t, twice_median);
template std::optional<std::uint8_t> integer_less_baseline(std::uint8_t, twice_median);
template std::optional<std::int16_t> integer_less_baseline(std::int16_t, twice_median);
template std::optional<std::uint16_t> integer_less_baseline(std::uint16_t, twice_median);
template std::optional<std::int32_t> integer_less_baseline(std::int32_t, twice_median);
template std::optional<std::uint32_t> integer_less_baseline(std::uint32_t, twice_median);
template std::optional<std::int64_t> integer_less_baseline(std::int64_t, twice_median);
template std::optional<std::uint64_t> integer_less_baseline(std::uint64_t, twice_median);

} // namespace ostrana::signal
