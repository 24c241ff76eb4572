// The baseline of a signal, estimated from its first samples, and its removal: floating-point
// signals in their own precision, integer signals exactly.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ostrana::signal {

// The number of first samples the baseline is estimated from.
inline constexpr std::size_t baseline_head_length = 10;

template <typename T>
struct head_estimate
{
    // Median of the head; NaN when the head holds a NaN, as numpy.median gives.
    T baseline = 0;
    // Mean of the head over its standard deviation (mean / 0 for a head of one sample); only
    // reported, it changes nothing.
    T signal_to_noise = 0;
};

// The estimate over the first min(length, baseline_head_length) samples, computed in T (float
// or double); length at least 1.
template <typename T>
head_estimate<T> estimate_head(const T* values, std::size_t length);

// Subtracts the baseline from every sample, in T.
template <typename T>
void remove_baseline(T* values, std::size_t length, T baseline);

// Whether a finite sample less a finite baseline leaves T's range (its difference in T is
// infinite). An infinite sample or baseline is the data's own and gives infinities as numpy does.
template <typename T>
bool leaves_range(T value, T baseline)
{
    return std::isfinite(value) && std::isfinite(baseline) && !std::isfinite(value - baseline);
}

// Integer signals. The median of an even head is the mean of its two middle samples, which may
// fall halfway between two whole numbers: it is kept exactly as twice its value.
struct twice_median
{
    __int128 value = 0;
};

// Twice the median of the first min(length, baseline_head_length) samples; length at least 1.
template <typename T>
twice_median integer_head_median(const T* values, std::size_t length);

// The sample less the median, when it is a whole number that T holds.
template <typename T>
std::optional<T> integer_less_baseline(T value, twice_median median);

} // namespace ostrana::signal
