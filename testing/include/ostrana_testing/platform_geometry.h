// Vector arithmetic in double for the checks of force-platform results: a platform's transform
// applied to points and vectors, and whether a point lies within the platform's corners.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace ostrana_testing {

// A point or a vector; a type of its own, so that its operators are found wherever it is used.
struct vec3
{
    double v[3];

    constexpr double& operator[](std::size_t i) { return v[i]; }
    constexpr double operator[](std::size_t i) const { return v[i]; }
};

inline vec3 operator+(const vec3& a, const vec3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

inline vec3 operator-(const vec3& a, const vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

inline vec3 operator*(double s, const vec3& a)
{
    return {s * a[0], s * a[1], s * a[2]};
}

inline vec3 cross(const vec3& a, const vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline double dot(const vec3& a, const vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline double norm(const vec3& a)
{
    return std::sqrt(dot(a, a));
}

// The rotation of a 4 x 4 transform stored row by row, applied to a vector.
inline vec3 rotate(const std::vector<float>& transform, const vec3& v)
{
    vec3 out{};
    for (int r = 0; r < 3; ++r)
        out[r] = transform[4 * r] * v[0] + transform[4 * r + 1] * v[1] + transform[4 * r + 2] * v[2];
    return out;
}

// The whole transform applied to a point.
inline vec3 place(const std::vector<float>& transform, const vec3& p)
{
    return rotate(transform, p) + vec3{transform[3], transform[7], transform[11]};
}

// Corner k (0 to 3) of a platform's "Corners": x of the four corners, then y, then z.
inline vec3 corner(const std::vector<float>& corners, int k)
{
    return {corners[k], corners[4 + k], corners[8 + k]};
}

// Whether q lies in the quadrilateral of the corners, seen along the platform's normal.
inline bool inside_corners(const vec3& q, const std::vector<float>& corners)
{
    const vec3 normal = cross(corner(corners, 0) - corner(corners, 1), corner(corners, 0) - corner(corners, 3));
    int sign = 0;
    for (int k = 0; k < 4; ++k)
    {
        const vec3 a = corner(corners, k);
        const vec3 b = corner(corners, (k + 1) % 4);
        const int s = dot(cross(b - a, q - a), normal) > 0 ? 1 : -1;
        if (sign != 0 && s != sign)
            return false;
        sign = s;
    }
    return true;
}

} // namespace ostrana_testing
