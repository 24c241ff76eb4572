// Lowering the sample rate of a signal by keeping every step-th sample, the step being the whole
// part of the ratio of the two rates.
#pragma once

#include <cstdint>

namespace ostrana::signal {

// The whole part of set_rate / hint_rate (divided in float32), at least 1; both rates finite
// and positive. A ratio beyond the 64-bit range gives the largest step.
std::uint64_t downsample_step(float set_rate, float hint_rate);

// The rate of the kept samples, set_rate / step rounded once to float32.
float downsampled_rate(float set_rate, std::uint64_t step);

// Samples 0, step, 2 step, ... of a signal of length samples, as many as fit whole steps:
// length / step (rounded down).
std::uint64_t downsampled_length(std::uint64_t length, std::uint64_t step);

// Writes the downsampled_length(length, step) kept samples of values to kept (which may be
// values itself), of any element type: kept samples are copied, never converted.
template <typename T>
void keep_every_step(const T* values, std::uint64_t length, std::uint64_t step, T* kept)
{
    const std::uint64_t count = downsampled_length(length, step);
    for (std::uint64_t i = 0; i < count; ++i)
        kept[i] = values[i * step];
}

} // namespace ostrana::signal
