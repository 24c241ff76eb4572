// The progression frame: a proper rotation, built from an axis and a vertical made orthogonal to
// it.
#include <ostrana/classical_mechanics/progression_frame.h>

#include <algorithm>
#include <cmath>

namespace ostrana::classical_mechanics {
namespace {

using vector3 = std::array<float, 3>;

vector3 cross(const vector3& a, const vector3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float dot(const vector3& a, const vector3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

// Both ends are inclusive, and NaN samples between them are allowed. For NaN, 1, NaN, 2, NaN the
// range is 1 to 3. No value is returned when the input is empty or all NaN.
std::optional<sample_range> valid_range(std::span<const float> values)
{
    const auto valid = [](float v) { return !std::isnan(v); };
    const auto first = std::find_if(values.begin(), values.end(), valid);
    if (first == values.end())
        return std::nullopt;
    const auto last = std::find_if(values.rbegin(), values.rend(), valid);
    // The reverse search counts from the end: with 5 values and one trailing NaN, the last index
    // is 5 - 1 - 1 = 3.
    return sample_range {first - values.begin(), static_cast<std::int64_t>(values.size()) - 1 - (last - values.rbegin())};
}

// Snaps d to the signed coordinate axis of its largest component, so (0.3, -1.2, 0.1) gives (0,
// -1, 0). The comparisons are strict, so on a tie x goes before y, and both before z.
vector3 progression_direction(const vector3& d)
{
    std::size_t k = std::fabs(d[1]) > std::fabs(d[0]) ? 1 : 0;
    if (std::fabs(d[2]) > std::fabs(d[k]))
        k = 2;
    vector3 p {0.0f, 0.0f, 0.0f};
    p[k] = std::copysign(1.0f, d[k]);
    return p;
}

// Returns the rotation row by row, or no value when the axis or the vertical cannot define a
// frame.
std::optional<std::array<float, 9>> progression_rotation(const vector3& p, const vector3& vertical,
                                                        progression_main_axis main_axis)
{
    if (!std::all_of(vertical.begin(), vertical.end(), [](float v) { return std::isfinite(v); }))
        return std::nullopt;
    const float p_norm = std::sqrt(dot(p, p));
    // Written as a negation so that a NaN norm is refused along with a zero one. The second test
    // catches infinite components and an overflowing square.
    if (!(p_norm > 0.0f) || !std::isfinite(p_norm))
        return std::nullopt;
    const vector3 u_p {p[0] / p_norm, p[1] / p_norm, p[2] / p_norm};
    const float along = dot(vertical, u_p);
    // What remains of the vertical once its part along the axis is removed, so w is orthogonal to
    // u_p.
    vector3 w {vertical[0] - along * u_p[0], vertical[1] - along * u_p[1], vertical[2] - along * u_p[2]};
    // The check below asks for more than 45 degrees between the vertical and the axis line. For
    // axis x and vertical (1, 0, 1) both lengths are 1, so no frame is built.
    const float w_norm = std::sqrt(dot(w, w));
    // Also false for a null vertical.
    if (!(w_norm > std::fabs(along)))
        return std::nullopt;
    for (float& c : w)
        c /= w_norm;
    // The columns are the frame's axes in x, y, z order, with w as z. The order of each cross
    // product keeps them right-handed; swapping the operands would give a reflection.
    vector3 columns[3];
    if (main_axis == progression_main_axis::v)
        columns[0] = cross(u_p, w), columns[1] = u_p, columns[2] = w;
    else
        columns[0] = u_p, columns[1] = cross(w, u_p), columns[2] = w;
    std::array<float, 9> rotation {};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            rotation[3 * r + c] = columns[c][r];
    return rotation;
}

// Writes the same pose for all n samples, one run per matrix element: the rotation, no
// translation, and a bottom row of 0, 0, 0, 1. The buffer must hold 16 n floats.
void fill_constant_pose(float* pose, const std::array<float, 9>& rotation, std::int64_t n)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            float value = 0.0f;
            if (i < 3 && j < 3)
                value = rotation[static_cast<std::size_t>(3 * i + j)];
            else if (i == 3 && j == 3)
                value = 1.0f;
            std::fill(pose + (4 * i + j) * n, pose + (4 * i + j + 1) * n, value);
        }
}

} // namespace ostrana::classical_mechanics
