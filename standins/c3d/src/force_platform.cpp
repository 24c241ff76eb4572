// Force platform geometry and wrenches.
#include "force_platform.h"

#include "channels.h"
#include "distinct_name.h"

#include <cmath>

namespace c3d {
namespace {

// Computes a platform's frame from its corners and its force and moment from raw channel samples,
// and finds the channel that a number in the metadata names. The origin goes through mended_origin
// first, because frame_of and wrench_of both take it with the sign already settled. The geometry
// is done in double and the wrench is narrowed to float when stored. Input that gives no answer
// yields nullopt, which the caller must test.
vector3 minus(const vector3& a, const vector3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

vector3 cross(const vector3& a, const vector3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

std::optional<vector3> unit(const vector3& v)
{
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negation so that a NaN length is refused along with zero.
    if (!(n > 0) || !std::isfinite(n))
        return std::nullopt;
    return vector3{v[0] / n, v[1] / n, v[2] / n};
}

vector3 corner(const platform_corners& c, int k)
{
    return {c[3 * k], c[3 * k + 1], c[3 * k + 2]};
}

} // namespace

vector3 mended_origin(const vector3& origin, int type)
{
    // Zero, negative and NaN z leave the origin as it is. For z = 40, (1, 2, 40) becomes (-1, -2,
    // -40), or (1, 2, -40) for type 3.
    if (!(origin[2] > 0))
        return origin;
    if (type == 3)
        return {origin[0], origin[1], -origin[2]};
    return {-origin[0], -origin[1], -origin[2]};
}

std::optional<platform_frame> frame_of(const platform_corners& corners, const vector3& origin, int type)
{
    const vector3 c1 = corner(corners, 0);
    // The x axis points from the second corner to the first; coinciding corners give none.
    const auto x = unit(minus(c1, corner(corners, 1)));
    if (!x)
        return std::nullopt;
    // The edge from the fourth corner to the first only fixes the plane. It need not be square to
    // x, but if it is parallel to x the cross product vanishes and there is no frame.
    const auto z = unit(cross(*x, minus(c1, corner(corners, 3))));
    if (!z)
        return std::nullopt;
    // z and x are perpendicular unit vectors, so y needs no scaling and the axes are orthonormal
    // even for skewed corners.
    const vector3 y = cross(*z, *x);

    platform_frame frame;
    // For type 3, x and y of the origin are sensor offsets, so only the depth places the surface.
    frame.surface_origin = type == 3 ? vector3{0, 0, origin[2]} : origin;
    vector3 centre{};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i)
            centre[i] += corners[3 * k + i] / 4;
    const vector3 axes[3] = {*x, y, *z};
    for (int row = 0; row < 3; ++row)
    {
        double rotated = 0;
        for (int column = 0; column < 3; ++column)
        {
            frame.transform[4 * row + column] = axes[column][row];
            rotated += axes[column][row] * frame.surface_origin[column];
        }
        // The surface origin, mapped, lands on the corners' mean.
        frame.transform[4 * row + 3] = centre[row] - rotated;
    }
    // The rest of the bottom row is already 0 from the initialiser.
    frame.transform[15] = 1;
    return frame;
}

std::vector<std::string> channel_set_names(const std::vector<std::string>& labels)
{
    distinct_names names;
    std::vector<std::string> out = fit_texts(labels, labels.size(), true);
    // Names are given in label order, since an earlier label keeps its name and a later duplicate
    // gets the suffix.
    for (auto& name : out)
        name = names.give(name);
    return out;
}

platform_channel_index::platform_channel_index(const std::vector<channel_identity>& channels, bool by_own_name)
{
    for (std::size_t i = 0; i < channels.size(); ++i)
    {
        // try_emplace keeps the first entry, so among channels sharing a name the earliest in
        // channel order wins.
        if (channels[i].original_name)
            by_original_name_.try_emplace(*channels[i].original_name, i);
        else if (by_own_name)
            by_name_.try_emplace(channels[i].name, i);
    }
}

std::optional<std::size_t> platform_channel_index::find(const std::string& set_name) const
{
    // Original names are searched first, so a channel now bearing the name does not hide the one
    // the read gave it to.
    for (const auto* channels : {&by_original_name_, &by_name_})
        if (const auto found = channels->find(set_name); found != channels->end())
            return found->second;
    return std::nullopt;
}

std::optional<std::size_t> platform_channel_index::find(const std::vector<std::string>& set_names,
                                                        std::int64_t number) const
{
    // Testing for less than 1 first keeps a negative number from becoming a huge unsigned one.
    if (number < 1 || static_cast<std::uint64_t>(number) > set_names.size())
        return std::nullopt;
    return find(set_names[static_cast<std::size_t>(number - 1)]);
}

int channels_of_type(int type)
{
    switch (type)
    {
    case 1:
    case 2:
    case 4: return 6;
    case 3: return 8;
    default: return 0;
    }
}

platform_wrench wrench_of(int type, const std::vector<std::vector<float>>& signals, const vector3& origin,
                          const std::array<double, 36>& calibration)
{
    // The first signal sets the sample count, so the others must be at least as long.
    const std::size_t n = signals.empty() ? 0 : signals[0].size();
    platform_wrench w;
    w.force.resize(3 * n);
    w.moment.resize(3 * n);
    auto put = [&](std::size_t i, const vector3& f, const vector3& m) {
        for (int c = 0; c < 3; ++c)
        {
            // Components are stored as runs: with n = 100, y of sample 7 is at 107.
            w.force[c * n + i] = static_cast<float>(f[c]);
            w.moment[c * n + i] = static_cast<float>(m[c]);
        }
    };
    for (std::size_t i = 0; i < n; ++i)
    {
        auto s = [&](int channel) { return static_cast<double>(signals[channel][i]); };
        switch (type)
        {
        case 1:
        {
            // Centre of pressure and free moment about the surface origin, moved to the origin
            // below it: M = Tz + cop x F + p x F.
            const vector3 f{s(0), s(1), s(2)};
            const vector3 cop{s(3), s(4), 0};
            // A force (0, 0, 100) at (10, 20, 0) gives the moment (2000, -1000, 0).
            const vector3 at_cop = cross(cop, f);
            const vector3 below = cross(origin, f);
            put(i, f, {at_cop[0] + below[0], at_cop[1] + below[1], s(5) + at_cop[2] + below[2]});
            break;
        }
        case 2: put(i, {s(0), s(1), s(2)}, {s(3), s(4), s(5)}); break;
        case 4:
        {
            double out[6] = {};
            for (int r = 0; r < 6; ++r)
                for (int c = 0; c < 6; ++c)
                    out[r] += calibration[6 * r + c] * s(c);
            put(i, {out[0], out[1], out[2]}, {out[3], out[4], out[5]});
            break;
        }
        case 3:
        {
            const double a = origin[0];
            const double b = origin[1];
            const double fx12 = s(0), fx34 = s(1), fy14 = s(2), fy23 = s(3);
            const double fz1 = s(4), fz2 = s(5), fz3 = s(6), fz4 = s(7);
            // Opposite corners' loads work against each other about each axis. With a = 120, b =
            // 200 and only fz1 = 100, the moment is (20000, -12000, 0).
            put(i, {fx12 + fx34, fy14 + fy23, fz1 + fz2 + fz3 + fz4},
                {b * (fz1 + fz2 - fz3 - fz4), a * (-fz1 + fz2 + fz3 - fz4), b * (fx34 - fx12) + a * (fy14 - fy23)});
            break;
        }
        // An unknown type leaves the zeros from resize.
        default: break;
        }
    }
    return w;
}

} // namespace c3d
