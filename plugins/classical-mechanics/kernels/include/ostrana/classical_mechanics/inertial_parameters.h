// Centres of mass and inertia tensors of segments in the global frame, and the body's centre of
// mass as a weighted sum of the segments'.
//
// A pose sequence holds n samples of a 4 x 4 homogeneous transform as sixteen runs of n float32
// values (entry (i, j) in run 4 i + j); a vector sequence three runs x, y, z; a tensor sequence
// nine runs (entry (i, j) in run 3 i + j).
#pragma once

#include <cstdint>

namespace ostrana::classical_mechanics {

// out (a vector sequence) = R p + t per sample: component k is
// T(k, 0) p_x + T(k, 1) p_y + T(k, 2) p_z + T(k, 3), summed in that order.
void transform_point_sequence(float* out, const float* pose, std::int64_t n, const float p[3]);

// out (a tensor sequence) = R I R^T per sample, the nine values of I row by row.
void rotate_inertia_sequence(float* out, const float* pose, std::int64_t n, const float inertia[9]);

// sum <- factor x values + sum, element by element (count elements).
void add_weighted_sequence(float* sum, const float* values, float factor, std::int64_t count);

} // namespace ostrana::classical_mechanics
