// The constant frame of a straight walking trial: its first axis along the laboratory axis on
// which a reference segment's origin moved most, its third axis vertical.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace ostrana::classical_mechanics {

// Which column of the frame holds the progression direction.
enum class progression_main_axis
{
    u,
    v,
};

struct sample_range
{
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// The first and the last non-NaN samples; none when every value is NaN.
std::optional<sample_range> valid_range(std::span<const float> values);

// The signed laboratory axis along which the displacement d is largest: component k is +1 or -1
// with the sign of d_k (-0 gives -1), the others 0. Ties go to the lower axis.
std::array<float, 3> progression_direction(const std::array<float, 3>& d);

// The rotation (nine values, row by row) whose columns are, with the vertical w = the part of
// `vertical` orthogonal to the progression p, normalised: u = p, v = w x p, w (main axis u), or
// u = p x w, v = p, w (main axis v). None when `vertical` is not finite or lies within 45
// degrees of p: the subject then progressed along the vertical rather than across it.
std::optional<std::array<float, 9>> progression_rotation(const std::array<float, 3>& p,
                                                        const std::array<float, 3>& vertical,
                                                        progression_main_axis main_axis);

// Writes the homogeneous transform of the rotation with no translation into all n samples of a
// (4, 4, n) sequence: entry (i, j) in run 4 i + j.
void fill_constant_pose(float* pose, const std::array<float, 9>& rotation, std::int64_t n);

} // namespace ostrana::classical_mechanics
