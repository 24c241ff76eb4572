// The wrench kernels on float buffers: location texts, moment transfers, the centre of pressure
// and point of application, the threshold and the transformation into the global frame.
#include "fixtures.h"

#include <ostrana/classical_mechanics/platform_wrench.h>
#include <ostrana/classical_mechanics/wrench_location.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

namespace cm = ostrana::classical_mechanics;
using cm::wrench_location;
using classical_mechanics_testing::expect_wrench_near;
using classical_mechanics_testing::floats;
using classical_mechanics_testing::load_fixture;

// Exercises the wrench kernels directly on float buffers, without a store or a host. The buffers
// hold nine components per sample: force, moment, then position. Most tests go through computed(),
// which lays out one sample, lets compute_local_wrench rewrite it in place and returns the nine
// values; the last test runs whole recordings and chains the local step with the transformation
// into the global frame. The order matters there, since the second kernel takes the buffer the
// first one left. This NaN serves both as a threshold and as a vertical force.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// One sample's nine components.
using sample = std::array<float, 9>;

// A sequence of one sample: force and moment at the hardware origin, position components zero.
std::vector<float> one_sample(std::array<float, 3> force, std::array<float, 3> moment)
{
    // The position starts at zero because the recorded moment is taken about the hardware origin,
    // which is the origin of the platform frame.
    return {force[0], force[1], force[2], moment[0], moment[1], moment[2], 0, 0, 0};
}

// p is the surface origin in the platform frame. The default threshold of 10 lies well below the
// vertical forces of 100 and 250 used by the tests that leave it out.
sample computed(wrench_location location, std::array<float, 3> force, std::array<float, 3> moment,
                std::array<float, 3> p, float threshold = 10.0f)
{
    std::vector<float> w = one_sample(force, moment);
    cm::compute_local_wrench(w.data(), 1, location, p.data(), threshold);
    sample out {};
    std::copy(w.begin(), w.end(), out.begin());
    return out;
}

// The tolerance is absolute. A NaN component fails the comparison even where NaN is expected, so
// the NaN test looks at its components with std::isnan instead.
void expect_sample_near(const sample& actual, const sample& expected)
{
    for (std::size_t k = 0; k < 9; ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-5) << "component " << k;
}

TEST(WrenchLocation, AcceptsTheThreeSpellingsOfEachPlaceInAnyCase)
{
    const std::pair<const char*, std::pair<wrench_location, const char*>> cases[] = {
        {"point-of-application", {wrench_location::point_of_application, "POA"}},
        {"Point-Of-Application", {wrench_location::point_of_application, "POA"}},
        {"pointofapplication", {wrench_location::point_of_application, "POA"}},
        {"poa", {wrench_location::point_of_application, "POA"}},
        {"cop", {wrench_location::centre_of_pressure, "COP"}},
        {"Centre-Of-Pressure", {wrench_location::centre_of_pressure, "COP"}},
        {"CENTREOFPRESSURE", {wrench_location::centre_of_pressure, "COP"}},
        {"so", {wrench_location::surface_origin, "SO"}},
        {"surface-origin", {wrench_location::surface_origin, "SO"}},
        {"SurfaceOrigin", {wrench_location::surface_origin, "SO"}},
        {"Ho", {wrench_location::hardware_origin, "HO"}},
        {"hardware-origin", {wrench_location::hardware_origin, "HO"}},
        {"HARDWAREORIGIN", {wrench_location::hardware_origin, "HO"}},
    };
    for (const auto& [given, result] : cases)
    {
        // The parser is given text already in upper case, which is how any mix of cases is
        // accepted. On success it also replaces the text by the short name: "Centre-Of-Pressure"
        // becomes "CENTRE-OF-PRESSURE" here and "COP" after the parse.
        std::string text = cm::upper_case(given);
        wrench_location location = wrench_location::hardware_origin;
        ASSERT_TRUE(cm::parse_wrench_location(text, location)) << given;
        EXPECT_EQ(location, result.first) << given;
        EXPECT_EQ(text, result.second) << given;
    }
}

TEST(WrenchLocation, RejectsAnythingElseAndLeavesTheTextAlone)
{
    // Matching is on the whole text: surrounding spaces are not trimmed, underscores do not stand
    // for hyphens, and neither a part of a name nor a longer text containing one will do.
    for (const char* given : {"", " COP", "COP ", "CENTER-OF-PRESSURE", "CENTRE_OF_PRESSURE", "P", "HOO", "W_COP"})
    {
        std::string text = cm::upper_case(given);
        const std::string before = text;
        // A refused text must leave both arguments as they were, so the location starts from a
        // known value that is checked again afterwards.
        wrench_location location = wrench_location::surface_origin;
        EXPECT_FALSE(cm::parse_wrench_location(text, location)) << given;
        EXPECT_EQ(text, before);
        EXPECT_EQ(location, wrench_location::surface_origin);
    }
}

// With p = 0, x = -My / Fz = 10 / 100 = 0.1 and y = Mx / Fz = 5 / 100 = 0.05. The horizontal
// moments vanish at that point and Mz = 2 remains, since no horizontal force adds to it.
TEST(PlatformWrench, TheCentreOfPressureCarriesOnlyTheFreeMoment)
{
    // p = 0, F = (0, 0, 100), M = (5, -10, 2) at the hardware origin.
    expect_sample_near(computed(wrench_location::centre_of_pressure, {0, 0, 100}, {5, -10, 2}, {0, 0, 0}),
                       {0, 0, 100, 0, 0, 2, 0.1f, 0.05f, 0});
}

TEST(PlatformWrench, PositionsArePointsOfThePlatformFrame)
{
    // A vertical force through the hardware origin, the surface origin at p = (0.1, 0.2, 0.03):
    // about the surface origin the moment is (-20, 10, 0); the centre of pressure is the origin.
    const std::array<float, 3> p {0.1f, 0.2f, 0.03f};
    // From the surface origin, the moment (-20, 10, 0) puts the centre of pressure at x = -10 /
    // 100 = -0.1 and y = -20 / 100 = -0.2. Adding p gives (0, 0, 0.03): a point of the platform
    // frame at the height of the surface, not an offset from the surface origin. The point of
    // application is the same here, as the force is vertical and there is no free moment.
    const std::pair<wrench_location, sample> cases[] = {
        {wrench_location::hardware_origin, {0, 0, 100, 0, 0, 0, 0, 0, 0}},
        {wrench_location::surface_origin, {0, 0, 100, -20, 10, 0, 0.1f, 0.2f, 0.03f}},
        {wrench_location::centre_of_pressure, {0, 0, 100, 0, 0, 0, 0, 0, 0.03f}},
        {wrench_location::point_of_application, {0, 0, 100, 0, 0, 0, 0, 0, 0.03f}},
    };
    for (const auto& [location, expected] : cases)
    {
        SCOPED_TRACE(static_cast<int>(location));
        expect_sample_near(computed(location, {0, 0, 100}, {0, 0, 0}, p), expected);
    }
}

TEST(PlatformWrench, TheOriginsKeepTheRecordedForceAndMoment)
{
    // At the hardware origin nothing is transferred: p has no effect and the position stays zero.
    const sample ho = computed(wrench_location::hardware_origin, {3, -4, 250}, {7, 8, -9}, {0.1f, 0.2f, -0.04f});
    expect_sample_near(ho, {3, -4, 250, 7, 8, -9, 0, 0, 0});
    // The surface origin's moment is M + F x p.
    const sample so = computed(wrench_location::surface_origin, {3, -4, 250}, {7, 8, -9}, {0.1f, 0.2f, -0.04f});
    // In numbers the moment is (7 + 0.16 - 50, 8 + 25 + 0.12, -9 + 0.6 + 0.4) = (-42.84, 33.12,
    // -8). The horizontal forces are not zero, so each term of the cross product and its sign is
    // tested.
    expect_sample_near(so, {3, -4, 250, 7 + (-0.04f * -4 - 0.2f * 250), 8 + (0.1f * 250 - -0.04f * 3),
                            -9 + (0.2f * 3 - 0.1f * -4), 0.1f, 0.2f, -0.04f});
}

// The vertical force is 0, far under the threshold of 10, yet the horizontal force of 1 survives:
// these two locations need no division by the vertical force.
TEST(PlatformWrench, TheOriginsAreNeverThresholded)
{
    for (const auto location : {wrench_location::hardware_origin, wrench_location::surface_origin})
        EXPECT_EQ(computed(location, {1, 2, 0}, {3, 4, 5}, {0, 0, 0}, 10.0f)[0], 1.0f);
}

TEST(PlatformWrench, SamplesUnderTheThresholdBecomeTheNullWrenchAtTheSurfaceOrigin)
{
    // A p away from zero shows that a null sample is placed at the surface origin; its position
    // components are not simply cleared with the rest.
    const std::array<float, 3> p {0.2f, 0.3f, -0.05f};
    for (const auto location : {wrench_location::centre_of_pressure, wrench_location::point_of_application})
    {
        expect_sample_near(computed(location, {1, 2, 0}, {3, 4, 5}, p, 10.0f), {0, 0, 0, 0, 0, 0, 0.2f, 0.3f, -0.05f});
        expect_sample_near(computed(location, {1, 2, -9.99f}, {3, 4, 5}, p, 10.0f), {0, 0, 0, 0, 0, 0, 0.2f, 0.3f, -0.05f});
        // At the threshold exactly the sample is kept.
        EXPECT_EQ(computed(location, {0, 0, 10}, {3, 4, 5}, p, 10.0f)[2], 10.0f);
    }
}

// None of these thresholds can catch a zero force: 0 < 0, 0 < -1 and 0 < NaN are all false. Zero
// therefore has to be recognised apart from the threshold, or the division by the vertical force
// would give an infinite or NaN position. Negative zero counts as zero too.
TEST(PlatformWrench, AZeroVerticalForceIsTheNullWrenchWhateverTheThreshold)
{
    const std::array<float, 3> p {0.2f, 0.3f, -0.05f};
    for (const auto location : {wrench_location::centre_of_pressure, wrench_location::point_of_application})
        for (const float threshold : {0.0f, -1.0f, nan})
            for (const float fz : {0.0f, -0.0f})
            {
                expect_sample_near(computed(location, {1, 2, fz}, {3, 4, 5}, p, threshold),
                                   {0, 0, 0, 0, 0, 0, 0.2f, 0.3f, -0.05f});
                // Any other force keeps its point.
                EXPECT_EQ(computed(location, {0, 0, 1e-3f}, {0, 0, 0}, p, threshold)[2], 1e-3f);
            }
}

// NaN is neither under the threshold nor equal to zero, so the sample is not turned into a null
// wrench. The division by the vertical force then carries the NaN into the position, which keeps a
// bad sample visible in the result.
TEST(PlatformWrench, ANaNVerticalForceKeepsItsSample)
{
    const sample from_nan = computed(wrench_location::centre_of_pressure, {0, 0, nan}, {3, 4, 5}, {0, 0, 0}, 10.0f);
    EXPECT_TRUE(std::isnan(from_nan[2]));
    EXPECT_TRUE(std::isnan(from_nan[6]));
}

TEST(PlatformWrench, TheGlobalTransformationRotatesForceAndMomentAndMovesThePoint)
{
    // A quarter turn about z and a translation: (x, y, z) -> (-y, x, z) + t.
    const float transform[16] = {0, -1, 0, 1.5f, 1, 0, 0, -2, 0, 0, 1, 0.25f, 0, 0, 0, 1};
    // Nine distinct values, so that a swapped component or a wrong sign shows in the result.
    std::vector<float> w {1, 2, 3, 4, 5, 6, 0.1f, 0.2f, 0.3f};
    cm::transform_wrench_to_global(w.data(), 1, transform);
    // Force and moment are only rotated: (1, 2, 3) gives (-2, 1, 3) and (4, 5, 6) gives (-5, 4,
    // 6). The translation reaches the point alone, (0.1, 0.2, 0.3) becoming (1.3, -1.9, 0.55), and
    // adds nothing to the moment.
    const std::vector<float> expected {-2, 1, 3, -5, 4, 6, 1.5f - 0.2f, -2 + 0.1f, 0.25f + 0.3f};
    for (std::size_t k = 0; k < 9; ++k)
        EXPECT_NEAR(w[k], expected[k], 1e-6) << k;

    // Products with 1 and sums with 0 are exact in floats, so the identity must return the buffer
    // unchanged to the last bit of each value.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<float> unchanged {1, 2, 3, 4, 5, 6, 0.1f, 0.2f, -0.02f};
    const std::vector<float> before = unchanged;
    cm::transform_wrench_to_global(unchanged.data(), 1, identity);
    EXPECT_EQ(unchanged, before);
}

TEST(PlatformWrench, BufferSizesOfNegativeOrUnaddressableSampleCountsAreRefused)
{
    // The size is nine floats per sample: 7 samples need 63, and no samples need 0.
    EXPECT_EQ(cm::wrench_buffer_size(0), 0u);
    EXPECT_EQ(cm::wrench_buffer_size(7), 63u);
    EXPECT_FALSE(cm::wrench_buffer_size(-1));
    // Nine times 2^60 is about 1.04e19, beyond the largest signed 64-bit value of about 9.22e18,
    // so the product has to be refused, not wrapped.
    EXPECT_FALSE(cm::wrench_buffer_size(std::int64_t{1} << 60));
    EXPECT_FALSE(cm::wrench_buffer_size(std::numeric_limits<std::int64_t>::max()));
}

TEST(PlatformWrench, AgreesWithNumPyAtEveryLocationInBothFrames)
{
    const nlohmann::json fixture = load_fixture("ground_reaction_wrench.json");
    const std::pair<const char*, wrench_location> locations[] = {
        {"COP", wrench_location::centre_of_pressure},
        {"POA", wrench_location::point_of_application},
        {"SO", wrench_location::surface_origin},
        {"HO", wrench_location::hardware_origin},
    };
    for (const auto& platform : fixture["platforms"])
    {
        const std::int64_t n = platform["samples"];
        const std::vector<float> p = floats(platform["p_SO^LCS"]);
        const std::vector<float> transform = floats(platform["T_LCS"]);
        // The buffer is stacked by quantity: the forces of all samples, then the moments. The
        // resize below appends zeros for the positions and brings it to 9 * n values.
        std::vector<float> measured = floats(platform["F_HO^LCS"]);
        const std::vector<float> moments = floats(platform["M_HO^LCS"]);
        measured.insert(measured.end(), moments.begin(), moments.end());
        measured.resize(9 * n);
        for (const auto& [name, location] : locations)
        {
            // The kernels rewrite their buffer in place, so each location starts from a fresh copy
            // of the measured values.
            std::vector<float> w = measured;
            cm::compute_local_wrench(w.data(), n, location, p.data(), platform["FzThreshold"].get<float>());
            expect_wrench_near(w, floats(platform["expected"][name]["local"]), n, platform["name"].get<std::string>() + " " + name + " local");
            // Continues from the local result in w, so the local comparison has to come before
            // this call.
            cm::transform_wrench_to_global(w.data(), n, transform.data());
            expect_wrench_near(w, floats(platform["expected"][name]["global"]), n, platform["name"].get<std::string>() + " " + name + " global");
        }
    }
}

} // namespace
