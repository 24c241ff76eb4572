// Joint angles about a sequence of coordinate axes, from sampled rigid transforms.
//
// A transform sequence holds n samples of a 4 x 4 homogeneous transform as sixteen runs of n
// float32 values, entry (r, c) in run 4 r + c: the memory image of a set of shape (4, 4, n). An
// angle sequence holds three runs of n values, the first, second and third angle of each sample.
// Axes are 0 = X, 1 = Y, 2 = Z. Everything is float32, each sample from its own matrices.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ostrana::classical_mechanics {

// out = the rigid inverse of every sample: rotation R^T, translation -R^T p, row 3 (0, 0, 0, 1).
// Row 3 of the input is not read. out holds 16n floats and is distinct from in.
void invert_transform_sequence(float* out, const float* in, std::int64_t n);

// out = a b per sample as rigid transforms: rotation R_a R_b, translation R_a p_b + p_a, row 3
// (0, 0, 0, 1). Rows 3 of the operands are not read. out is distinct from a and b.
void multiply_transform_sequences(float* out, const float* a, const float* b, std::int64_t n);

// The three angles (t0, t1, t2) with R = R_a0(t0) R_a1(t1) R_a2(t2) of the rotation block of each
// sample, R_x the right-handed elementary rotations. The middle angle lies in [-pi/2, pi/2] for
// three different axes and in [0, pi] for a repeated first axis; the others in [-pi, pi]. Where
// the first and third axes line up (gimbal lock) t0 is 0 and t2 carries their combined rotation.
// A NaN rotation gives NaN angles. out holds 3n floats. The axes must be 0 to 2, a1 differing
// from a0 and a2.
void extract_axis_angles(float* out, const float* transforms, std::int64_t n, std::int64_t a0, std::int64_t a1,
                         std::int64_t a2);

// Swaps the first and third angle runs: angles extracted with the reversed axes of a sequence of
// rotations about fixed axes come back in the order of that sequence.
void reverse_angle_order(float* angles, std::int64_t n);

// 180 / pi as float32 (bits 0x42652EE1).
inline constexpr float degrees_per_radian = 57.29578f;

// The axes to extract with and the factor every angle is multiplied by.
struct euler_angle_extractor
{
    std::array<std::int64_t, 3> axes {0, 1, 2};
    float scale = 1.0f;

    // out (resized to 3n floats) = scale x the angles of the n transforms.
    void apply(std::vector<float>& out, const float* transforms, std::int64_t n) const;
};

// The rotation vector (axis times angle, the angle in [0, pi]) of a 3 x 3 rotation given row by
// row, through its unit quaternion. The identity gives (0, 0, 0); NaN entries give NaN.
std::array<float, 3> rotation_vector_of(const std::array<float, 9>& rotation);

// The rotation vectors (three runs) of the rotation blocks of n transforms.
void rotation_vectors(float* out, const float* transforms, std::int64_t n);

} // namespace ostrana::classical_mechanics
