// The baseline of a signal, estimated from its first samples, and its removal.
#pragma once

#include <cstddef>

namespace ostrana::signal {

// The number of first samples the baseline is estimated from.
inline constexpr std::size_t baseline_head_length = 10;

struct head_estimate
{
    // Median of the head; NaN when the head holds a NaN, as numpy.median gives.
    float baseline = 0.0f;
    // Mean of the head over its standard deviation (mean / 0 for a head of one sample); only
    // reported, it changes nothing.
    float signal_to_noise = 0.0f;
};

// The estimate over the first min(length, baseline_head_length) samples; length at least 1.
head_estimate estimate_head(const float* values, std::size_t length);

// Subtracts the baseline from every sample, in float32.
void remove_baseline(float* values, std::size_t length, float baseline);

} // namespace ostrana::signal
