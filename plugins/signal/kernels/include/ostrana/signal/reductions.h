// Reductions of a signal to one value. An empty signal has no value to reduce: it gives NaN.
#pragma once

#include <cstddef>

namespace ostrana::signal {

// The largest value, NaN values ignored; NaN when every value is NaN or there is none.
float nan_maximum(const float* values, std::size_t count);

// The larger of two values under the same rule: a NaN never wins over a number.
float nan_larger(float a, float b);

// The sum of the values, accumulated in double in four lanes, divided by their count and
// rounded once to float32; NaN values propagate. NaN for no value.
float packet_mean(const float* values, std::size_t count);

} // namespace ostrana::signal
