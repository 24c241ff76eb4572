// Sign changes applied in place to contiguous values.
#pragma once

#include <cstddef>

namespace ostrana::signal {

// Each value becomes its absolute value by clearing the sign bit: -0 becomes +0, NaN stays NaN.
void rectify_values(float* values, std::size_t count);
void rectify_values(double* values, std::size_t count);

// Each value changes sign by flipping the sign bit: 0 becomes -0, NaN stays NaN.
void negate_values(float* values, std::size_t count);

} // namespace ostrana::signal
