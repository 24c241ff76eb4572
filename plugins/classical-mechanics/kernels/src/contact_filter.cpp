// Runs of load and the filter of contacts off the platform.
#include <ostrana/classical_mechanics/contact_filter.h>

#include <ostrana/classical_mechanics/platform_geometry.h>
#include <ostrana/classical_mechanics/platform_wrench.h>

#include <cmath>
#include <limits>
#include <optional>
#include <span>

namespace ostrana::classical_mechanics {
namespace {

bool loaded(float fz)
{
    return is_loaded(std::span(&fz, 1));
}

bool unloaded(float fz)
{
    return is_unloaded(std::span(&fz, 1));
}

// The first three components of m (x, y, z, 1), m a 4 x 4 matrix row by row.
std::array<float, 3> apply_transform(const float m[16], float x, float y, float z)
{
    std::array<float, 3> out {};
    for (int r = 0; r < 3; ++r)
        out[r] = m[4 * r] * x + m[4 * r + 1] * y + m[4 * r + 2] * z + m[4 * r + 3];
    return out;
}

} // namespace

std::vector<loaded_run> find_loaded_runs(const float* fz, std::int64_t n)
{
    std::vector<loaded_run> runs;
    if (n <= 0)
        return runs;
    std::optional<std::int64_t> first;
    if (loaded(fz[0]))
        first = 0;
    for (std::int64_t i = 0; i + 1 < n; ++i)
    {
        if (first && loaded(fz[i]) && unloaded(fz[i + 1]))
        {
            runs.push_back({*first, i - *first + 1});
            first.reset();
        }
        else if (!first && unloaded(fz[i]) && loaded(fz[i + 1]))
            first = i + 1;
    }
    // A contact cut off by the end of the recording, even behind samples that are neither loaded
    // nor unloaded, is still a contact: it takes every sample to the end.
    if (first)
        runs.push_back({*first, n - *first});
    return runs;
}

std::array<float, 3> mean_global_position(const float* w, std::int64_t n, loaded_run run, const float transform[16])
{
    std::array<float, 3> sum {};
    std::array<std::int64_t, 3> counted {};
    for (std::int64_t i = run.first; i < run.first + run.count; ++i)
    {
        const std::array<float, 3> g = apply_transform(transform, w[6 * n + i], w[7 * n + i], w[8 * n + i]);
        for (int k = 0; k < 3; ++k)
            if (!std::isnan(g[k]))
            {
                sum[k] += g[k];
                ++counted[k];
            }
    }
    std::array<float, 3> mean {};
    for (int k = 0; k < 3; ++k)
        mean[k] = counted[k] > 0 ? sum[k] / static_cast<float>(counted[k]) : std::numeric_limits<float>::quiet_NaN();
    return mean;
}

void filter_off_platform_contacts(float* w, std::int64_t n, const float corners[12], const float transform[16],
                                  const float p[3])
{
    // The corners, given in the global frame, brought into the platform frame.
    const std::array<float, 16> inverse = invert_transform(transform);
    float local[12];
    for (int k = 0; k < 4; ++k)
    {
        const std::array<float, 3> c = apply_transform(inverse.data(), corners[k], corners[4 + k], corners[8 + k]);
        for (int r = 0; r < 3; ++r)
            local[4 * r + k] = c[r];
    }
    const platform_box box = platform_box_from_corners(local);
    for (const loaded_run& run : find_loaded_runs(w + 2 * n, n))
    {
        const std::array<float, 3> m = mean_global_position(w, n, run, transform);
        const std::array<float, 3> q = apply_transform(inverse.data(), m[0], m[1], m[2]);
        if (!box_contains(box, q[0], q[1]))
            set_null_wrench(w, n, run.first, run.count, p);
    }
}

} // namespace ostrana::classical_mechanics
