// Platform rectangles, load tests and the inverse of a homogeneous transform.
#pragma once

#include <array>
#include <span>

namespace ostrana::classical_mechanics {

// The axis-aligned rectangle spanned by two opposite corners of a platform: x, y, z of the low
// corner, then of the high corner. Only x and y take part in containment tests.
struct platform_box
{
    std::array<float, 3> low {};
    std::array<float, 3> high {};
};

// From the four corners as three rows of four (x of corners 0-3, then y, then z): the low corner
// has the smallest x + y, the high corner the largest, ties going to the lowest index.
platform_box platform_box_from_corners(const float corners[12]);

// low <= (x, y) <= high, bounds included; NaN is never inside.
bool box_contains(const platform_box& box, float x, float y);

// No NaN, and |sum| > 1e-5 (float32).
bool is_loaded(std::span<const float> values);

// |sum| < 1e-5 (float32); NaN is not unloaded. A sum of magnitude exactly 1e-5 is neither.
bool is_unloaded(std::span<const float> values);

// The inverse of a 4 x 4 matrix given row by row, in float32. A singular matrix yields
// infinities or NaN.
std::array<float, 16> invert_transform(const float m[16]);

} // namespace ostrana::classical_mechanics
