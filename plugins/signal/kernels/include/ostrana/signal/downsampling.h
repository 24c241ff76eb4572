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

// The samples at 0, step, 2 step, ... below length: length / step rounded up. A slab of a signal
// that starts at a whole step but ends where a stored chunk ends keeps its last partial step's
// first sample too.
std::uint64_t samples_at_steps(std::uint64_t length, std::uint64_t step);

// For every signal of a block of values laid out [outer, length, inner] (row-major), each signal
// running along the middle dimension, keeps its first kept samples at 0, step, 2 step, ... in
// place: the block becomes [outer, kept, inner]. Every value moves to a place at or before its
// own, so that one pass forward leaves each where it belongs.
template <typename T>
void keep_steps_in_block(T* values, std::uint64_t outer, std::uint64_t length, std::uint64_t inner,
                         std::uint64_t step, std::uint64_t kept)
{
    T* out = values;
    for (std::uint64_t o = 0; o < outer; ++o)
    {
        const T* signals = values + o * length * inner;
        if (inner == 1)
        {
            for (std::uint64_t i = 0; i < kept; ++i)
                out[i] = signals[i * step];
            out += kept;
            continue;
        }
        for (std::uint64_t i = 0; i < kept; ++i, out += inner)
            std::memmove(out, signals + i * step * inner, inner * sizeof(T));
    }
}

// The downsampled_length(length, step) kept samples of every signal of such a block, in place.
template <typename T>
void keep_every_step_in_block(T* values, std::uint64_t outer, std::uint64_t length, std::uint64_t inner,
                              std::uint64_t step)
{
    keep_steps_in_block(values, outer, length, inner, step, downsampled_length(length, step));
}

// Every sample at a whole step of every signal of such a block, samples_at_steps(length, step)
// of each, in place.
template <typename T>
void keep_samples_at_steps_in_block(T* values, std::uint64_t outer, std::uint64_t length, std::uint64_t inner,
                                    std::uint64_t step)
{
    keep_steps_in_block(values, outer, length, inner, step, samples_at_steps(length, step));
}

} // namespace ostrana::signal
