// Angular velocity and acceleration of a segment from its sampled poses: omega is the axial
// vector of R' R^T and alpha that of R'' R^T, both in the frame the poses are given in.
//
// A pose sequence holds n samples of a 4 x 4 homogeneous transform as sixteen runs of n float32
// values, entry (i, j) in run 4 i + j. A rotation sequence holds nine runs, entry (i, j) in run
// 3 i + j; a vector sequence three runs x, y, z.
#pragma once

#include <ostrana/classical_mechanics/finite_differences.h>

#include <cstddef>
#include <cstdint>

namespace ostrana::classical_mechanics {

// The rotation block (rows and columns 0 to 2) of every pose.
void rotation_block(float* rotation, const float* pose, std::int64_t n);

// c(i, l) = (a(i, 0) b(0, l) + a(i, 1) b(1, l)) + a(i, 2) b(2, l) per sample; c is distinct from
// a and b.
void multiply_rotation_sequences(float* c, const float* a, const float* b, std::int64_t n);

// v = ((m(2, 1) - m(1, 2)) 0.5, (m(0, 2) - m(2, 0)) 0.5, (m(1, 0) - m(0, 1)) 0.5) per sample.
void axial_vector(float* v, const float* m, std::int64_t n);

// omega and alpha (3n floats each) of the pose sequence, with the derivatives of
// finite_differences.h taken over the runs of entry (0, 1); NaN outside them.
void angular_rates(const float* pose, std::int64_t n, float dt, finite_difference_method method, float* omega,
                   float* alpha);

// The floats angular_rates works in: 29 n.
std::size_t angular_rates_workspace(std::int64_t n);

// As angular_rates, working in the caller's workspace of angular_rates_workspace(n) floats, so
// that a caller going through many sequences allocates it once.
void angular_rates(const float* pose, std::int64_t n, float dt, finite_difference_method method, float* omega,
                   float* alpha, float* workspace);

} // namespace ostrana::classical_mechanics
