// Inertial parameters over whole component runs.
#include <ostrana/classical_mechanics/inertial_parameters.h>

namespace ostrana::classical_mechanics {

// The pose is stored as one run of n samples per matrix element, element (r, c) in run 4 r + c.
// The same point p is carried through every sample, and the bottom row is never read. Since out is
// written axis by axis while pose is still being read, the two must not overlap.
void transform_point_sequence(float* out, const float* pose, std::int64_t n, const float p[3])
{
    for (int k = 0; k < 3; ++k)
    {
        const float* r0 = pose + (4 * k + 0) * n;
        const float* r1 = pose + (4 * k + 1) * n;
        const float* r2 = pose + (4 * k + 2) * n;
        const float* t = pose + (4 * k + 3) * n;
        float* y = out + k * n;
        for (std::int64_t i = 0; i < n; ++i)
            y[i] = ((r0[i] * p[0] + r1[i] * p[1]) + r2[i] * p[2]) + t[i];
    }
}

// Computes R I R^T for each sample from the rotation part of the pose. The translation has no
// effect.
void rotate_inertia_sequence(float* out, const float* pose, std::int64_t n, const float inertia[9])
{
    const auto r = [pose, n](int i, int j) { return pose + (4 * i + j) * n; };
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            float* y = out + (3 * i + j) * n;
            for (std::int64_t k = 0; k < n; ++k)
            {
                // (R I)(i, l) R(j, l), summed over l
                float sum = 0.0f;
                for (int l = 0; l < 3; ++l)
                {
                    // Element (i, l) of R I, with inertia stored row by row.
                    const float ri = (r(i, 0)[k] * inertia[0 * 3 + l] + r(i, 1)[k] * inertia[1 * 3 + l]) + r(i, 2)[k] * inertia[2 * 3 + l];
                    sum += ri * r(j, l)[k];
                }
                y[k] = sum;
            }
        }
}

// Adds into sum, which must hold valid values beforehand. The count is in floats, so several
// components can be covered in one call.
void add_weighted_sequence(float* sum, const float* values, float factor, std::int64_t count)
{
    for (std::int64_t i = 0; i < count; ++i)
        sum[i] = factor * values[i] + sum[i];
}

} // namespace ostrana::classical_mechanics
