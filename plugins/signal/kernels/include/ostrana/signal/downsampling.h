// Lowering the sample rate of a signal by keeping every step-th sample, the step being the whole
// part of the ratio of the two rates.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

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
// each signal running along the middle dimension, in place: samples first, first + step, ...,
// count of them (the last before length), so that the block becomes [outer, count, inner]. Every
// value moves to a place at or before its own, so that one pass forward leaves each where it
// belongs.
template <typename T>
void keep_every_step_in_block(T* values, std::uint64_t outer, std::uint64_t length, std::uint64_t inner,
                              std::uint64_t first, std::uint64_t step, std::uint64_t count)
{
    T* out = values;
    for (std::uint64_t o = 0; o < outer; ++o)
    {
        const T* signals = values + (o * length + first) * inner;
        if (inner == 1)
        {
            for (std::uint64_t i = 0; i < count; ++i)
                out[i] = signals[i * step];
            out += count;
            continue;
        }
        for (std::uint64_t i = 0; i < count; ++i, out += inner)
            std::memmove(out, signals + i * step * inner, inner * sizeof(T));
    }
}

// How many samples along the axis each read holds when a set of these extents is downsampled:
// every read holds the whole extent of every other dimension (one block of every signal) and at
// most bound values, so the whole set when it holds no more; at least one sample of every signal.
std::uint64_t downsample_block_length(std::span<const std::uint64_t> extents, std::size_t axis, std::uint64_t bound);

} // namespace ostrana::signal
