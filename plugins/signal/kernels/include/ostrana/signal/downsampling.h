// Lowering the sample rate of a signal by keeping every step-th sample, the step being the whole
// part of the ratio of the two rates.
#pragma once

#include <cstdint>
#include <cstring>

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

// The same for every signal of a block of values laid out [outer, length, inner] (row-major),
// each signal running along the middle dimension, in place: the block becomes [outer, kept,
// inner], kept being downsampled_length(length, step). Every value moves to a place at or before
// its own, so that one pass forward leaves each where it belongs.
template <typename T>
void keep_every_step_in_block(T* values, std::uint64_t outer, std::uint64_t length, std::uint64_t inner,
                              std::uint64_t step)
{
    const std::uint64_t kept = downsampled_length(length, step);
    T* out = values;
    for (std::uint64_t o = 0; o < outer; ++o)
    {
        const T* signals = values + o * length * inner;
        if (inner == 1)
        {
            keep_every_step(signals, length, step, out);
            out += kept;
            continue;
        }
        for (std::uint64_t i = 0; i < kept; ++i, out += inner)
            std::memmove(out, signals + i * step * inner, inner * sizeof(T));
    }
}

} // namespace ostrana::signal
