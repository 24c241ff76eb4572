// Axis-sequence angles and rotation vectors of sampled rigid transforms, in float32.
#include <ostrana/classical_mechanics/axis_angles.h>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace ostrana::classical_mechanics {
namespace {

// Below this the first and third axes are taken as lined up (bits 0x3727C5AC).
constexpr float gimbal_lock_tolerance = 1e-5f;

// The runs of one sequence: entry (r, c) of sample i of a transform sequence.
struct transform_runs
{
    const float* data;
    std::int64_t n;

    const float* run(int r, int c) const { return data + (4 * r + c) * n; }
};

struct output_runs
{
    float* data;
    std::int64_t n;

    float* run(int r, int c) const { return data + (4 * r + c) * n; }
};

// Row 3 of a result: (0, 0, 0, 1) for every sample.
void write_last_row(output_runs out)
{
    for (int c = 0; c < 4; ++c)
        std::fill_n(out.run(3, c), out.n, c == 3 ? 1.0f : 0.0f);
}

struct angles
{
    float first;
    float middle;
    float last;
};

// The decomposition of one rotation block m (row by row). odd is 1 when the middle axis is not
// the one after the first; i, j, k then follow the order of the axes with that parity.
angles decompose(const float m[3][3], int a0, int a1, int a2)
{
    const int odd = a1 != (a0 + 1) % 3 ? 1 : 0;
    const float g = odd == 1 ? 1.0f : -1.0f;
    const int i = a0;
    const int j = (a0 + 1 + odd) % 3;
    const int k = (a0 + 2 - odd) % 3;
    angles out {};
    float s = 0.0f;
    if (a0 == a2)
    {
        s = std::sqrt(m[k][i] * m[k][i] + m[j][i] * m[j][i]);
        out.middle = std::atan2(s, m[i][i]);
        if (s > gimbal_lock_tolerance)
        {
            if (odd == 1)
            {
                out.first = std::atan2(m[j][i], m[k][i]);
                out.last = std::atan2(m[i][j], -m[i][k]);
            }
            else
            {
                out.first = std::atan2(m[j][i], -m[k][i]);
                out.last = std::atan2(m[i][j], m[i][k]);
            }
            return out;
        }
    }
    else
    {
        s = std::sqrt(m[i][j] * m[i][j] + m[i][i] * m[i][i]);
        out.middle = g * std::atan2(-m[i][k], s);
        if (s > gimbal_lock_tolerance)
        {
            out.first = g * std::atan2(m[j][k], m[k][k]);
            out.last = g * std::atan2(m[i][j], m[i][i]);
            return out;
        }
    }
    // Gimbal lock (or a NaN rotation): only the sum of the outer angles is defined; it goes
    // into the last one.
    const float sign_source = a0 == a2 ? m[i][i] : m[i][k];
    const float sigma = sign_source > 0.0f ? 1.0f : -1.0f;
    out.first = std::isnan(out.middle) ? std::numeric_limits<float>::quiet_NaN() : 0.0f;
    out.last = g * sigma * std::atan2(-m[k][j], m[j][j]);
    return out;
}

} // namespace

void invert_transform_sequence(float* out, const float* in, std::int64_t n)
{
    const transform_runs a {in, n};
    const output_runs o {out, n};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            std::copy_n(a.run(c, r), n, o.run(r, c));
    for (int r = 0; r < 3; ++r)
    {
        const float* c0 = a.run(0, r);
        const float* c1 = a.run(1, r);
        const float* c2 = a.run(2, r);
        const float* p0 = a.run(0, 3);
        const float* p1 = a.run(1, 3);
        const float* p2 = a.run(2, 3);
        float* t = o.run(r, 3);
        for (std::int64_t s = 0; s < n; ++s)
            t[s] = -(c0[s] * p0[s] + c1[s] * p1[s] + c2[s] * p2[s]);
    }
    write_last_row(o);
}

void multiply_transform_sequences(float* out, const float* a, const float* b, std::int64_t n)
{
    const transform_runs x {a, n};
    const transform_runs y {b, n};
    const output_runs o {out, n};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
        {
            const float* x0 = x.run(r, 0);
            const float* x1 = x.run(r, 1);
            const float* x2 = x.run(r, 2);
            const float* y0 = y.run(0, c);
            const float* y1 = y.run(1, c);
            const float* y2 = y.run(2, c);
            float* t = o.run(r, c);
            if (c < 3)
                for (std::int64_t s = 0; s < n; ++s)
                    t[s] = x0[s] * y0[s] + x1[s] * y1[s] + x2[s] * y2[s];
            else
            {
                const float* p = x.run(r, 3);
                for (std::int64_t s = 0; s < n; ++s)
                    t[s] = x0[s] * y0[s] + x1[s] * y1[s] + x2[s] * y2[s] + p[s];
            }
        }
    write_last_row(o);
}

void extract_axis_angles(float* out, const float* transforms, std::int64_t n, std::int64_t a0, std::int64_t a1,
                         std::int64_t a2)
{
    const transform_runs t {transforms, n};
    for (std::int64_t s = 0; s < n; ++s)
    {
        float m[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = t.run(r, c)[s];
        const angles a = decompose(m, static_cast<int>(a0), static_cast<int>(a1), static_cast<int>(a2));
        out[s] = a.first;
        out[n + s] = a.middle;
        out[2 * n + s] = a.last;
    }
}

void reverse_angle_order(float* angles, std::int64_t n)
{
    std::swap_ranges(angles, angles + n, angles + 2 * n);
}

void euler_angle_extractor::apply(std::vector<float>& out, const float* transforms, std::int64_t n) const
{
    const auto size = static_cast<std::size_t>(3 * n);
    if (out.size() != size)
        out.resize(size);
    extract_axis_angles(out.data(), transforms, n, axes[0], axes[1], axes[2]);
    Eigen::Map<Eigen::ArrayXf>(out.data(), static_cast<Eigen::Index>(size)) *= scale;
}

std::array<float, 3> rotation_vector_of(const std::array<float, 9>& rotation)
{
    // The quaternion of the matrix, then the angle-axis pair of the quaternion: the angle comes
    // out in [0, pi], the axis flipping with the sign of w.
    const Eigen::Map<const Eigen::Matrix<float, 3, 3, Eigen::RowMajor>> r(rotation.data());
    const Eigen::Quaternionf q {Eigen::Matrix3f(r)};
    const Eigen::AngleAxisf pair(q);
    const Eigen::Vector3f v = pair.angle() * pair.axis();
    return {v.x(), v.y(), v.z()};
}

void rotation_vectors(float* out, const float* transforms, std::int64_t n)
{
    const transform_runs t {transforms, n};
    for (std::int64_t s = 0; s < n; ++s)
    {
        std::array<float, 9> r {};
        for (int row = 0; row < 3; ++row)
            for (int c = 0; c < 3; ++c)
                r[3 * row + c] = t.run(row, c)[s];
        const std::array<float, 3> v = rotation_vector_of(r);
        for (int k = 0; k < 3; ++k)
            out[k * n + s] = v[k];
    }
}

} // namespace ostrana::classical_mechanics
