// Angular velocity and acceleration from pose sequences: the products and axial vectors, the
// sense of rotation, gaps, and the SciPy references.
#include "fixtures.h"

#include <ostrana/classical_mechanics/angular_rates.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace cm = ostrana::classical_mechanics;
using cm::finite_difference_method;
using classical_mechanics_testing::floats;
using classical_mechanics_testing::load_fixture;

// Runs angular_rates on poses whose rates are known: constant ones, steady turns, and motions with
// references from a fixture. Poses are sixteen runs of n floats, one run for each entry of a 4 x 4
// matrix, and rates are three runs, so the helpers find component c of sample k at c * n + k.
// Several tests loop over both finite difference methods, because their accelerations differ near
// the ends of a run and need different tolerances there.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr finite_difference_method methods[] = {finite_difference_method::direct, finite_difference_method::cascade};

const char* name_of(finite_difference_method method)
{
    return method == finite_difference_method::direct ? "direct" : "cascade";
}

// Each vector holds the x, y and z runs one after the other, 3 * n values in all.
struct rates
{
    std::vector<float> omega;
    std::vector<float> alpha;
};

rates rates_of(const std::vector<float>& poses, float dt, finite_difference_method method)
{
    const auto n = static_cast<std::int64_t>(poses.size() / 16);
    // Filled with -1 so that an element the call leaves unwritten cannot pass for an expected 0 or
    // NaN.
    rates out {std::vector<float>(static_cast<std::size_t>(3 * n), -1.0f), std::vector<float>(static_cast<std::size_t>(3 * n), -1.0f)};
    cm::angular_rates(poses.data(), n, dt, method, out.omega.data(), out.alpha.data());
    return out;
}

// Poses of n samples (sixteen runs) from a rotation and a translation per sample.
template <typename Rotation, typename Translation>
std::vector<float> poses(std::int64_t n, Rotation rotation, Translation translation)
{
    // Entry (i, j) of sample k goes to (4 * i + j) * n + k: with n = 12, entry (0, 1) of sample 5
    // is at 17. The zero fill already supplies the first three entries of the bottom row, so only
    // run 15 is set to 1 below.
    std::vector<float> out(static_cast<std::size_t>(16 * n), 0.0f);
    for (std::int64_t k = 0; k < n; ++k)
    {
        const std::array<double, 9> r = rotation(k);
        const std::array<double, 3> t = translation(k);
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
                out[static_cast<std::size_t>((4 * i + j) * n + k)] = static_cast<float>(r[static_cast<std::size_t>(3 * i + j)]);
            out[static_cast<std::size_t>((4 * i + 3) * n + k)] = static_cast<float>(t[static_cast<std::size_t>(i)]);
        }
        out[static_cast<std::size_t>(15 * n + k)] = 1.0f;
    }
    return out;
}

// Row by row, with the angle in radians. A positive angle turns x towards y: a quarter turn takes
// (1, 0, 0) to (0, 1, 0).
std::array<double, 9> about_z(double angle)
{
    return {std::cos(angle), -std::sin(angle), 0, std::sin(angle), std::cos(angle), 0, 0, 0, 1};
}

std::array<double, 3> no_translation(std::int64_t)
{
    return {0, 0, 0};
}

// The sample count comes from the size of `values`, which must be a multiple of 3. A NaN fails as
// well, since its difference from the expected value is within no tolerance.
void expect_all_near(const std::vector<float>& values, const std::array<float, 3>& expected, double tolerance,
                     const std::string& what)
{
    const std::size_t n = values.size() / 3;
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t k = 0; k < n; ++k)
            EXPECT_NEAR(values[c * n + k], expected[c], tolerance) << what << ": component " << c << ", sample " << k;
}

// One factor of each product is the identity, so the result must be the other factor unchanged and
// can be compared exactly. The two samples use different matrices, and the identity changes sides,
// so mixing up the samples shows.
TEST(RotationSequences, MultiplyPerSampleAndGiveTheAxialVector)
{
    // Two samples: a(0) = [[1 2 3] [4 5 6] [7 8 9]], b(0) the identity; a(1) the identity,
    // b(1) = [[0 -3 2] [3 0 -1] [-2 1 0]], the skew matrix of (1, 2, 3).
    const std::array<float, 9> m {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::array<float, 9> identity {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::array<float, 9> skew {0, -3, 2, 3, 0, -1, -2, 1, 0};
    std::vector<float> a(18);
    std::vector<float> b(18);
    for (std::size_t e = 0; e < 9; ++e)
    {
        // With n = 2, entry e of sample k is at 2 * e + k, so the two samples alternate in memory.
        a[2 * e] = m[e], a[2 * e + 1] = identity[e];
        b[2 * e] = identity[e], b[2 * e + 1] = skew[e];
    }
    std::vector<float> c(18);
    cm::multiply_rotation_sequences(c.data(), a.data(), b.data(), 2);
    for (std::size_t e = 0; e < 9; ++e)
    {
        EXPECT_EQ(c[2 * e], m[e]) << e;
        EXPECT_EQ(c[2 * e + 1], skew[e]) << e;
    }
    std::vector<float> v(6);
    cm::axial_vector(v.data(), c.data(), 2);
    // The result is in runs as well: x is 1, 1, then y is -2, 2, then z is 1, 3.
    EXPECT_EQ(v, (std::vector<float> {1, 1, -2, 2, 1, 3})); // (8 - 6, 3 - 7, 4 - 2) / 2, then (1, 2, 3)
}

// The translation accelerates along y, so any part of it leaking from the fourth column into the
// rates would give values other than 0.
TEST(AngularRates, AConstantPoseOrATranslationGivesNoRotation)
{
    const auto tilted = [](std::int64_t) { return std::array<double, 9> {0.36, 0.48, -0.8, -0.8, 0.6, 0, 0.48, 0.64, 0.6}; };
    const auto moving = [](std::int64_t k) { return std::array<double, 3> {10.0 * k, -3.0 * k * k, 700}; };
    for (const finite_difference_method method : methods)
    {
        const rates r = rates_of(poses(12, tilted, moving), 0.01f, method);
        expect_all_near(r.omega, {0, 0, 0}, 1e-4, std::string(name_of(method)) + " omega");
        // The acceleration divides by the time step once more than the velocity does, which
        // magnifies rounding, hence the wider tolerance.
        expect_all_near(r.alpha, {0, 0, 0}, 2e-2, std::string(name_of(method)) + " alpha");
    }
}

TEST(AngularRates, ARotationAboutZIsPositiveInItsSense)
{
    const float dt = 0.01f;
    // With w = 1.5 and dt = 0.01, the omega tolerance is 3.375 * 0.0001 / 2, about 1.7e-4, above
    // the 1.1e-4 expected at the ends. The cascade's w^3 dt is about 0.034, just under its 4e-2.
    const double w = 1.5;
    for (const finite_difference_method method : methods)
    {
        const rates r = rates_of(poses(40, [&](std::int64_t k) { return about_z(w * k * dt); }, no_translation), dt, method);
        // w^3 dt^2 / 6 short inside the run (sin(w dt) / dt), twice that at its ends
        expect_all_near(r.omega, {0, 0, static_cast<float>(w)}, w * w * w * dt * dt / 2,
                        std::string(name_of(method)) + " omega");
        // The cascade is first order at run ends: w^3 dt there.
        expect_all_near(r.alpha, {0, 0, 0}, method == finite_difference_method::direct ? 5e-3 : 4e-2,
                        std::string(name_of(method)) + " alpha");
    }
}

// Three samples are enough to differentiate twice in succession, as the cascade does, but too few
// for the direct second derivative, which must then be NaN rather than a poor estimate.
TEST(AngularRates, ThreeSamplesGiveAnAccelerationByCascadeOnly)
{
    const float dt = 0.1f;
    const auto turning = [&](std::int64_t k) { return about_z(0.5 * k * dt); };
    const rates cascade = rates_of(poses(3, turning, no_translation), dt, finite_difference_method::cascade);
    const rates direct = rates_of(poses(3, turning, no_translation), dt, finite_difference_method::direct);
    for (const float value : cascade.omega)
        EXPECT_FALSE(std::isnan(value));
    for (const float value : cascade.alpha)
        EXPECT_FALSE(std::isnan(value));
    // The method affects the acceleration only, so the velocities must be identical. NaN is not
    // equal to itself, so this comparison relies on the check above that omega has none.
    EXPECT_EQ(direct.omega, cascade.omega);
    for (const float value : direct.alpha)
        EXPECT_TRUE(std::isnan(value));
}

// A NaN in entry (0, 1) marks a sample as missing and splits the twelve samples into the runs 0 to
// 4 and 6 to 11. A NaN in another entry does not split anything; it only spreads to the samples
// whose stencils use it.
TEST(AngularRates, GapsOfEntryZeroOneCutTheRuns)
{
    const float dt = 0.01f;
    std::vector<float> p = poses(12, [&](std::int64_t k) { return about_z(2.0 * k * dt); }, no_translation);
    p[1 * 12 + 5] = nan; // entry (0, 1) of sample 5
    p[0 * 12 + 9] = nan; // entry (0, 0) of sample 9: inside a run, by arithmetic only
    const rates r = rates_of(p, dt, finite_difference_method::direct);
    for (std::size_t k = 0; k < 12; ++k)
    {
        const bool cut = k == 5;
        // (0, 0) takes part in omega_z through its derivative at samples 8 to 10 (and 11, the run's
        // last sample, whose one-sided stencil reaches back to 9).
        const bool poisoned = k >= 8;
        // 24 is 2 * 12, the start of the z run.
        EXPECT_EQ(std::isnan(r.omega[24 + k]), cut || poisoned) << k;
        if (!cut && !poisoned)
        {
            // Samples 0 to 4, 6 and 7 remain, among them the ends next to the gap, where the error
            // is largest: 2^3 * 0.01^2 / 3, about 2.7e-4.
            EXPECT_NEAR(r.omega[24 + k], 2.0f, 1e-3) << k;
        }
    }
}

// The largest difference between the rates and the reference, on the samples [from, n - from).
double largest_error(const std::vector<float>& actual, const std::vector<float>& expected, std::size_t from = 0)
{
    const std::size_t n = actual.size() / 3;
    double largest = 0.0;
    // The bound is written as k + from < n because n - from would wrap around in unsigned
    // arithmetic when `from` exceeds n.
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t k = from; k + from < n; ++k)
            largest = std::max(largest, std::fabs(static_cast<double>(actual[c * n + k]) - expected[c * n + k]));
    return largest;
}

TEST(AngularRates, AConstantRateAboutAnyAxisIsThatRateAlongIt)
{
    const nlohmann::json fixture = load_fixture("angular_rates.json");
    const nlohmann::json& reference = fixture["cases"][0];
    // The case is picked by its position, so its name is checked before its data is used.
    ASSERT_EQ(reference["name"], "constant_rate");
    const double w = fixture["w"];
    const auto dt = static_cast<float>(1.0 / reference["SampleRate"].get<double>());
    const std::vector<float> p = floats(reference["T_SCS"]);
    const std::size_t n = p.size() / 16;
    std::vector<float> expected;
    // Each component of the axis is repeated n times, which gives the same x, y and z runs as the
    // computed rates. The axis must have unit length for w to be the rate about it.
    for (const float a : floats(fixture["axis"]))
        expected.insert(expected.end(), n, static_cast<float>(w * a));
    const std::vector<float> still(3 * n, 0.0f);
    const double h = dt;
    for (const finite_difference_method method : methods)
    {
        SCOPED_TRACE(name_of(method));
        const rates r = rates_of(p, dt, method);
        // The central difference gives sin(w dt) / dt: w^3 dt^2 / 6 short, twice that at run ends.
        EXPECT_LT(largest_error(r.omega, expected), w * w * w * h * h / 2);
        // No acceleration, up to float32 rounding divided by dt^2; the cascade is first order at
        // the two samples of each run end.
        if (method == finite_difference_method::direct)
            EXPECT_LT(largest_error(r.alpha, still), 5e-3);
        else
        {
            // Leaving out two samples at each end allows the same bound as the direct method; the
            // whole sequence is then held to the looser first-order bound.
            EXPECT_LT(largest_error(r.alpha, still, 2), 5e-3);
            EXPECT_LT(largest_error(r.alpha, still), w * w * w * h);
        }
    }
}

TEST(AngularRates, AGeneralMotionConvergesToTheSciPyRatesAsTheSquareOfTheTimeStep)
{
    const nlohmann::json fixture = load_fixture("angular_rates.json");
    for (const finite_difference_method method : methods)
    {
        SCOPED_TRACE(name_of(method));
        std::vector<double> omega_errors;
        // The coarser rate must come first: the ratio at the end of the loop divides the first
        // error by the second.
        for (const char* name : {"general_50Hz", "general_100Hz"})
        {
            SCOPED_TRACE(name);
            const auto found = std::find_if(fixture["cases"].begin(), fixture["cases"].end(),
                                            [&](const nlohmann::json& c) { return c["name"] == name; });
            // Stops the test before the end iterator would be dereferenced.
            ASSERT_NE(found, fixture["cases"].end());
            const nlohmann::json& reference = *found;
            const auto dt = static_cast<float>(1.0 / reference["SampleRate"].get<double>());
            // For a sample rate of 50 Hz, dt is 0.02 and h2 is 0.0004, so omega may be off by
            // 0.002 and alpha by 0.016. At 100 Hz both bounds are a quarter of that.
            const double h2 = static_cast<double>(dt) * dt;
            const rates r = rates_of(floats(reference["T_SCS"]), dt, method);
            omega_errors.push_back(largest_error(r.omega, floats(reference["omega"])));
            EXPECT_LT(omega_errors.back(), 5 * h2);
            const std::vector<float> alpha = floats(reference["alpha"]);
            if (method == finite_difference_method::direct)
                EXPECT_LT(largest_error(r.alpha, alpha), 40 * h2);
            else
            {
                EXPECT_LT(largest_error(r.alpha, alpha, 2), 40 * h2);
                EXPECT_LT(largest_error(r.alpha, alpha), 10 * static_cast<double>(dt));
            }
        }
        // Halving the time step divides the error by four.
        ASSERT_EQ(omega_errors.size(), 2u);
        // A second-order error goes with the square of the step, and 2^2 is 4. A first-order one
        // would give a ratio near 2, outside the accepted 3.5 to 4.5.
        EXPECT_NEAR(omega_errors[0] / omega_errors[1], 4.0, 0.5);
    }
}

// A caller going through many sequences lends one workspace to all: what an earlier sequence left
// in it (NaN, values of a longer sequence) changes nothing.
TEST(AngularRates, AWorkspaceLentAgainGivesTheRatesOfItsOwnAllocation)
{
    // The angle grows with the square of k, so this sequence has a changing velocity, unlike the
    // steady turn of the shorter one, and what it leaves behind differs from what the next call
    // needs.
    const std::vector<float> longer = poses(9, [](std::int64_t k) { return about_z(0.3 * static_cast<double>(k * k)); }, no_translation);
    std::vector<float> shorter = poses(6, [](std::int64_t k) { return about_z(0.1 * static_cast<double>(k)); }, no_translation);
    shorter[static_cast<std::size_t>(1 * 6 + 2)] = nan; // a gap of entry (0, 1)
    // The workspace takes 29 floats per sample, 261 for nine samples.
    EXPECT_EQ(cm::angular_rates_workspace(9), 29u * 9u);
    EXPECT_EQ(cm::angular_rates_workspace(0), 0u);
    // Equal values, or NaN in both.
    const auto same = [](const std::vector<float>& got, const std::vector<float>& expected) {
        // The loop runs over the expected values, so `got` must be at least as long.
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            // NaN is not equal to itself, so a plain comparison would fail at the gap, where both
            // sides are meant to be NaN.
            const bool both_nan = std::isnan(got[i]) && std::isnan(expected[i]);
            EXPECT_TRUE(both_nan || got[i] == expected[i]) << i << ": " << got[i] << " for " << expected[i];
        }
    };
    for (const finite_difference_method method : methods)
    {
        SCOPED_TRACE(name_of(method));
        // Starting from NaN makes any slot that is read before it is written show up in the rates.
        // It is sized for the longer sequence, which also covers the shorter one: 174 of the 261
        // floats.
        std::vector<float> workspace(cm::angular_rates_workspace(9), nan);
        rates lent {std::vector<float>(27, -1.0f), std::vector<float>(27, -1.0f)};
        cm::angular_rates(longer.data(), 9, 0.01f, method, lent.omega.data(), lent.alpha.data(), workspace.data());
        // rates_of passes no workspace, so these are the rates to match.
        const rates own_longer = rates_of(longer, 0.01f, method);
        same(lent.omega, own_longer.omega);
        same(lent.alpha, own_longer.alpha);
        rates again {std::vector<float>(18, -1.0f), std::vector<float>(18, -1.0f)};
        // The workspace now holds what nine samples left in it. Another length and time step make
        // a leftover value unlikely to agree with the right one by chance.
        cm::angular_rates(shorter.data(), 6, 0.02f, method, again.omega.data(), again.alpha.data(), workspace.data());
        const rates own = rates_of(shorter, 0.02f, method);
        same(again.omega, own.omega);
        same(again.alpha, own.alpha);
    }
}

} // namespace
