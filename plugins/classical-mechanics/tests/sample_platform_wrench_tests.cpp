// "classical-mechanics.ground-reaction-wrench" on the force platforms of the committed C3D samples,
// as the Python module rebuilds them: each sample imported through the C3D plug-in, its analogs
// split by the data modifier plug-in, each platform built by "org.c3d.forceplate-detect", then
// the wrench callable run on "Devices" for the platform. The results are checked against the
// platform's analog channels, its corners, and the laws a wrench obeys: moved to another point,
// its moment changes by the lever arm; at the centre of pressure it has no horizontal moment; at
// the point of application its moment lies along its force.
#include "plugin_support.h"
#include "store_support.h"

#include <ostrana_testing/acquisition_requests.h>
#include <ostrana_testing/c3d_samples.h>
#include <ostrana_testing/platform_geometry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using classical_mechanics_testing::ClassicalMechanicsPlugin;
using nlohmann::json;
using ostrana_testing::c3d_sample;
using ostrana_testing::corner;
using ostrana_testing::cross;
using ostrana_testing::dot;
using ostrana_testing::inside_corners;
using ostrana_testing::norm;
using ostrana_testing::place;
using ostrana_testing::rotate;
using ostrana_testing::vec3;

constexpr double threshold = 10; // the Python module's FzThreshold

template <typename T, typename Object>
std::vector<T> values_of(const Object& object, const std::string& attribute)
{
    std::vector<T> values;
    object.retrieve_attribute(attribute).read_values(values);
    return values;
}

// Component-major runs of n samples: the vector of components first, first + 1, first + 2.
vec3 triple(const std::vector<float>& runs, std::size_t n, int first, std::size_t i)
{
    return {runs[first * n + i], runs[(first + 1) * n + i], runs[(first + 2) * n + i]};
}

// A wrench set (9, 1, n) read whole: force, moment and point of each sample.
struct wrench
{
    std::vector<float> runs;
    std::size_t n = 0;

    vec3 force(std::size_t i) const { return triple(runs, n, 0, i); }
    vec3 moment(std::size_t i) const { return triple(runs, n, 3, i); }
    vec3 point(std::size_t i) const { return triple(runs, n, 6, i); }
};

// What the detection wrote for one platform.
struct platform
{
    std::vector<float> force;  // F_HO^LCS
    std::vector<float> moment; // M_HO^LCS
    vec3 surface_origin;       // p_SO^LCS
    std::vector<float> transform;
    std::vector<float> corners;
    std::size_t n = 0;

    vec3 local_force(std::size_t i) const { return triple(force, n, 0, i); }
    vec3 local_moment(std::size_t i) const { return triple(moment, n, 0, i); }
    vec3 translation() const { return {transform[3], transform[7], transform[11]}; }
    vec3 normal() const { return {transform[2], transform[6], transform[10]}; }
    vec3 global_surface_origin() const { return place(transform, surface_origin); }
};

// Runs the check on every sample and reports the first one that fails, not thousands.
void for_each_sample(std::size_t n, const std::string& what, const std::function<std::string(std::size_t)>& check)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        const std::string problem = check(i);
        if (!problem.empty())
        {
            ADD_FAILURE() << what << ", sample " << i << " of " << n << ": " << problem;
            return;
        }
    }
}

std::string text(const vec3& v)
{
    std::ostringstream out;
    out.precision(9);
    out << "(" << v[0] << ", " << v[1] << ", " << v[2] << ")";
    return out.str();
}

// Empty when a and b agree within the tolerance, else what differs.
std::string differ(const char* name, const vec3& a, const vec3& b, double tolerance)
{
    const double gap = norm(a - b);
    if (gap <= tolerance)
        return {};
    return std::string(name) + " " + text(a) + " instead of " + text(b) + " (" + std::to_string(gap) + " > " +
           std::to_string(tolerance) + ")";
}

// Float32 arithmetic on values of this size leaves errors of a few units of 1e-7 of it.
double rounding(double size)
{
    return 1e-5 * size + 1e-6;
}

class SamplePlatformWrench : public ClassicalMechanicsPlugin, public ::testing::WithParamInterface<c3d_sample>
{
protected:
    void SetUp() override
    {
        ClassicalMechanicsPlugin::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(manager.load(&c3d_handle, C3D_PLUGIN));
        ASSERT_TRUE(manager.load(&data_modifier_handle, DATA_MODIFIER_PLUGIN));
        const std::string path = ostrana_testing::c3d_sample_path(GetParam().file);
        const pembrix::status imported = ostrana_testing::import_c3d_file(trial, path);
        ASSERT_TRUE(imported) << path << ": " << imported.message("\n - ");
        const pembrix::status split = evaluate(ostrana_testing::analog_split_request());
        ASSERT_TRUE(split) << split.message("\n - ");
    }

    // FORCE_PLATFORM:USED, 0 without the group.
    int platform_count() const
    {
        std::int32_t used = 0;
        if (trial.exists_group("Format/Metadata/FORCE_PLATFORM"))
            trial.retrieve_group("Format/Metadata/FORCE_PLATFORM").retrieve_attribute("USED").read(used);
        return used;
    }

    // Builds platform n from its channels, as the Python module does before it asks for wrenches.
    platform detect(int n)
    {
        const pembrix::status detected = evaluate(ostrana_testing::platform_detect_request(n));
        EXPECT_TRUE(detected) << detected.message("\n - ");
        const ostrana::data_group group = trial.retrieve_group("Devices/ForcePlate/FP" + std::to_string(n));
        platform p;
        p.force = classical_mechanics_testing::read_set(group, "F_HO^LCS");
        p.moment = classical_mechanics_testing::read_set(group, "M_HO^LCS");
        const std::vector<float> so = values_of<float>(group, "p_SO^LCS");
        EXPECT_EQ(so.size(), 3u);
        if (so.size() == 3)
            p.surface_origin = {so[0], so[1], so[2]};
        p.transform = values_of<float>(group, "T_LCS");
        p.corners = values_of<float>(group, "Corners");
        EXPECT_EQ(p.transform.size(), 16u);
        EXPECT_EQ(p.corners.size(), 12u);
        p.n = p.force.size() / 3;
        return p;
    }

    // The wrench of platform n at a location, evaluated on "Devices" as the Python module asks;
    // one of another sample count than the platform's is reported and read as NaN.
    wrench wrench_at(int n, const platform& p, const std::string& location, bool global)
    {
        const std::string platform_path = "ForcePlate/FP" + std::to_string(n);
        const json request = {{"callable_unit", "classical-mechanics.ground-reaction-wrench"},
                              {"SourceGroup", platform_path},
                              {"DestinationGroup", platform_path},
                              {"FzThreshold", threshold},
                              {"GlobalTransformation", global},
                              {"Location", location}};
        ostrana::data_group devices = trial.retrieve_group("Devices");
        const pembrix::status status = ostrana::callable_builder().evaluate(devices, request);
        EXPECT_TRUE(status) << location << ": " << status.message("\n - ");

        const std::string canonical = location == "hardware-origin"        ? "HO"
                                      : location == "point-of-application" ? "POA"
                                      : location == "centre-of-pressure"   ? "COP"
                                                                           : "SO";
        const std::string name = "W_" + canonical + (global ? "" : "^LCS");
        wrench w;
        w.runs = classical_mechanics_testing::read_set(devices.retrieve_group(platform_path), name);
        w.n = p.n;
        if (w.runs.size() != 9 * p.n)
        {
            ADD_FAILURE() << name << " holds " << w.runs.size() << " values for " << p.n << " samples";
            w.runs.assign(9 * p.n, std::numeric_limits<float>::quiet_NaN());
        }
        return w;
    }

    // The force and moment at the hardware origin (6 runs of n samples) that platform n's analog
    // channels give in its own frame, with the size of the terms summed for each value (for the
    // rounding tolerance): the channels themselves for type 2, after the calibration matrix for
    // type 4.
    void channel_load(int n, std::size_t samples, std::vector<double>& load, std::vector<double>& size)
    {
        const ostrana::data_group metadata = trial.retrieve_group("Format/Metadata/FORCE_PLATFORM");
        const int used = platform_count();
        const auto channels = values_of<std::int32_t>(metadata, "CHANNEL");
        const auto type = values_of<std::int32_t>(metadata, "TYPE").at(static_cast<std::size_t>(n - 1));
        std::vector<float> analogs;
        ASSERT_TRUE(trial.retrieve_set("Format/Data/Analogs").read_values(analogs));
        const std::size_t analog_samples = analogs.size() / static_cast<std::size_t>(
            trial.retrieve_set("Format/Data/Analogs").shape(false).dimensions().at(1));
        ASSERT_EQ(analog_samples, samples);

        // Row k of CHANNEL holds the channel numbers (from 1) of entry k of every platform.
        auto signal = [&](int k, std::size_t i) {
            const auto channel = channels.at(static_cast<std::size_t>(k * used + n - 1));
            return static_cast<double>(analogs.at(static_cast<std::size_t>(channel - 1) * samples + i));
        };
        std::vector<double> calibration(36, 0.0);
        if (type == 4)
        {
            // CAL_MATRIX [6, 6, platforms]: element (r, c, p) multiplies channel c into output r.
            const auto matrix = values_of<float>(metadata, "CAL_MATRIX");
            for (int r = 0; r < 6; ++r)
                for (int c = 0; c < 6; ++c)
                    calibration[r * 6 + c] = matrix.at(static_cast<std::size_t>((r * 6 + c) * used + n - 1));
        }
        else
        {
            ASSERT_EQ(type, 2) << "platform type without a check here";
            for (int r = 0; r < 6; ++r)
                calibration[r * 6 + r] = 1.0;
        }
        load.assign(6 * samples, 0.0);
        size.assign(6 * samples, 0.0);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c)
                for (std::size_t i = 0; i < samples; ++i)
                {
                    const double term = calibration[r * 6 + c] * signal(c, i);
                    load[r * samples + i] += term;
                    size[r * samples + i] += std::fabs(term);
                }
    }

    // Builds every platform that the sample declares and hands each to the check.
    void check_each_platform(const std::function<void(int, const platform&)>& check)
    {
        const int used = platform_count();
        EXPECT_EQ(used, GetParam().force_platforms);
        for (int n = 1; n <= used && !HasFatalFailure(); ++n)
        {
            SCOPED_TRACE("FP" + std::to_string(n));
            check(n, detect(n));
        }
    }

    ostrana::plugin_handle c3d_handle;
    ostrana::plugin_handle data_modifier_handle;
};

TEST_P(SamplePlatformWrench, AtTheOriginsTheWrenchIsThePlatformsChannelsInTheLaboratory)
{
    check_each_platform([&](int n, const platform& p) {
        ASSERT_GT(p.n, 0u);
        std::vector<double> load, size;
        channel_load(n, p.n, load, size);
        if (::testing::Test::HasFatalFailure())
            return;
        const wrench local = wrench_at(n, p, "hardware-origin", false);
        const wrench global = wrench_at(n, p, "hardware-origin", true);
        const wrench surface = wrench_at(n, p, "surface-origin", true);

        const vec3 centre =
            0.25 * (corner(p.corners, 0) + corner(p.corners, 1) + corner(p.corners, 2) + corner(p.corners, 3));
        for_each_sample(p.n, "hardware origin", [&](std::size_t i) {
            const vec3 f{load[i], load[p.n + i], load[2 * p.n + i]};
            const vec3 m{load[3 * p.n + i], load[4 * p.n + i], load[5 * p.n + i]};
            const double f_size = norm({size[i], size[p.n + i], size[2 * p.n + i]});
            const double m_size = norm({size[3 * p.n + i], size[4 * p.n + i], size[5 * p.n + i]});
            std::string problem = differ("local force", local.force(i), f, rounding(f_size));
            problem += differ("local moment", local.moment(i), m, rounding(m_size));
            problem += differ("local point", local.point(i), {0, 0, 0}, 0);
            problem += differ("force", global.force(i), rotate(p.transform, f), rounding(f_size));
            problem += differ("moment", global.moment(i), rotate(p.transform, m), rounding(m_size));
            problem += differ("point", global.point(i), p.translation(), rounding(norm(p.translation())));
            return problem;
        });
        // The surface origin is the middle of the platform's surface; about it the moment is the
        // one at the hardware origin plus the lever arm of the force.
        for_each_sample(p.n, "surface origin", [&](std::size_t i) {
            const vec3 arm = surface.point(i) - global.point(i);
            const vec3 expected = global.moment(i) - cross(arm, global.force(i));
            const double scale = norm(global.moment(i)) + norm(arm) * norm(global.force(i));
            return differ("point", surface.point(i), centre, rounding(norm(centre))) +
                   differ("force", surface.force(i), global.force(i), rounding(norm(global.force(i)))) +
                   differ("moment", surface.moment(i), expected, rounding(scale));
        });
    });
}

TEST_P(SamplePlatformWrench, CentreOfPressureAndPointOfApplicationLieInTheSurface)
{
    check_each_platform([&](int n, const platform& p) {
        const wrench cop = wrench_at(n, p, "centre-of-pressure", true);
        const wrench poa = wrench_at(n, p, "point-of-application", true);
        const wrench poa_local = wrench_at(n, p, "point-of-application", false);

        const vec3 so = p.global_surface_origin();
        const vec3 normal = p.normal();
        std::size_t peak = 0;
        std::size_t loaded = 0;
        for (std::size_t i = 0; i < p.n; ++i)
        {
            const double fz = p.local_force(i)[2];
            loaded += std::fabs(fz) >= threshold ? 1 : 0;
            if (std::fabs(fz) > std::fabs(p.local_force(peak)[2]))
                peak = i;
        }
        ASSERT_GT(loaded, 0u) << "a platform nobody stepped on checks nothing here";

        // The wrench at the hardware origin, in the laboratory.
        auto force = [&](std::size_t i) { return rotate(p.transform, p.local_force(i)); };
        auto moment = [&](std::size_t i) { return rotate(p.transform, p.local_moment(i)); };
        // The size of the terms of that moment moved to the point, for the rounding tolerance.
        auto moved_moment_size = [&](const vec3& point, std::size_t i) {
            return norm(moment(i)) + norm(point - p.translation()) * norm(force(i));
        };

        // Loaded: the same wrench as at the hardware origin, at a point of the surface. Below the
        // threshold: nothing, at the surface origin.
        auto same_wrench_in_the_surface = [&](const wrench& w, std::size_t i) -> std::string {
            if (!(std::fabs(p.local_force(i)[2]) >= threshold))
                return differ("force without load", w.force(i), {0, 0, 0}, 0) +
                       differ("moment without load", w.moment(i), {0, 0, 0}, 0) +
                       differ("point without load", w.point(i), so, rounding(norm(so)));
            const vec3 arm = w.point(i) - p.translation();
            const double height = dot(w.point(i) - so, normal);
            return differ("force", w.force(i), force(i), rounding(norm(force(i)))) +
                   differ("moment", w.moment(i), moment(i) - cross(arm, force(i)),
                          rounding(moved_moment_size(w.point(i), i))) +
                   (std::fabs(height) <= rounding(norm(w.point(i)))
                        ? std::string()
                        : "point " + text(w.point(i)) + " lies " + std::to_string(height) + " off the surface");
        };
        for_each_sample(p.n, "centre of pressure", [&](std::size_t i) {
            std::string problem = same_wrench_in_the_surface(cop, i);
            if (problem.empty() && std::fabs(p.local_force(i)[2]) >= threshold)
            {
                // No moment about the horizontal axes of the platform: only the free moment.
                const vec3 m = cop.moment(i);
                const vec3 horizontal = m - dot(m, normal) * normal;
                problem = differ("horizontal moment", horizontal, {0, 0, 0},
                                 rounding(moved_moment_size(cop.point(i), i)));
            }
            return problem;
        });
        for_each_sample(p.n, "point of application", [&](std::size_t i) {
            std::string problem = same_wrench_in_the_surface(poa, i);
            if (problem.empty() && std::fabs(p.local_force(i)[2]) >= threshold)
            {
                // On the central axis the moment is parallel to the force.
                const vec3 f = poa.force(i);
                const vec3 m = poa.moment(i);
                problem = differ("moment across the force", cross(m, f), {0, 0, 0},
                                 rounding(moved_moment_size(poa.point(i), i)) * norm(f));
            }
            // The platform-frame result is the same wrench.
            const vec3 local_point = poa_local.point(i);
            return problem +
                   differ("local point placed", place(p.transform, local_point), poa.point(i),
                          rounding(norm(poa.point(i)))) +
                   differ("local force turned", rotate(p.transform, poa_local.force(i)), poa.force(i),
                          rounding(norm(poa.force(i)))) +
                   differ("local moment turned", rotate(p.transform, poa_local.moment(i)),
                          poa.moment(i), rounding(norm(poa.moment(i))));
        });
        // Where the foot pushes hardest, it pushes on the platform.
        EXPECT_TRUE(inside_corners(cop.point(peak), p.corners))
            << "centre of pressure " << text(cop.point(peak)) << " at sample " << peak;
    });
}

INSTANTIATE_TEST_SUITE_P(Samples, SamplePlatformWrench, ::testing::ValuesIn(ostrana_testing::c3d_samples),
                         ostrana_testing::c3d_sample_case_name);

} // namespace
