// The kernels of the platform-contact filter and of the ground segment: runs of load, mean
// points, contacts of trajectories with platforms, their attribution and the summed wrench.
#include "fixtures.h"

#include <ostrana/classical_mechanics/contact_filter.h>
#include <ostrana/classical_mechanics/ground_segment.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

namespace cm = ostrana::classical_mechanics;
using cm::contact_interval;
using cm::loaded_run;
using runs = std::vector<loaded_run>;
using intervals = std::vector<contact_interval>;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
const float identity[16] {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Corners x = (0, 0.6, 0.6, 0), y = (0, 0, 0.4, 0.4): the rectangle (0, 0)-(0.6, 0.4).
const float corners[12] {0, 0.6f, 0.6f, 0, 0, 0, 0.4f, 0.4f, 0, 0, 0, 0};

TEST(LoadedRuns, FollowTheVerticalForce)
{
    struct example
    {
        std::vector<float> fz;
        runs expected;
    };
    const example cases[] = {
        {{}, {}},
        {{0, 50, 50, 0}, {{1, 2}}},
        {{50, 50, nan, 0, 0, 50, 50, 0}, {{0, 7}}},
        {{50, 50, 50}, {{0, 3}}},
        {{0, 0, 0}, {}},
        {{0, 50, 0, 0, -50, -50}, {{1, 1}, {4, 2}}},
        {{nan, 50, 0}, {}}, // a run opens only after an unloaded sample or at sample 0
        // Cut off by the end behind a NaN: the run still reaches the last sample.
        {{0, 50, 50, nan}, {{1, 3}}},
        {{0, 50, 1e-5f, 0}, {{1, 3}}}, // exactly 1e-5 neither closes nor opens a run
    };
    for (const example& c : cases)
        EXPECT_EQ(cm::find_loaded_runs(c.fz.data(), static_cast<std::int64_t>(c.fz.size())), c.expected)
            << ::testing::PrintToString(c.fz);
}

// A wrench sequence of n samples with the given vertical forces and points (x, y), z = zero.
std::vector<float> wrench_with(const std::vector<float>& fz, const std::vector<std::array<float, 2>>& points)
{
    const std::size_t n = fz.size();
    std::vector<float> w(9 * n, 1.0f);
    for (std::size_t i = 0; i < n; ++i)
    {
        w[2 * n + i] = fz[i];
        w[6 * n + i] = points[i][0];
        w[7 * n + i] = points[i][1];
        w[8 * n + i] = 0.0f;
    }
    return w;
}

TEST(MeanGlobalPosition, AveragesEachComponentOverItsNumbers)
{
    // Global = a quarter turn about z, then (1, 2, 3): (x, y, z) -> (1 - y, 2 + x, 3 + z).
    const float turned[16] {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    const std::vector<float> w = wrench_with({1, 1, 1, 1}, {{{0.1f, 0.2f}, {0.3f, 0.4f}, {nan, nan}, {9, 9}}});
    const std::array<float, 3> m = cm::mean_global_position(w.data(), 4, {0, 3}, turned);
    EXPECT_NEAR(m[0], 0.7, 1e-6);
    EXPECT_NEAR(m[1], 2.2, 1e-6);
    EXPECT_NEAR(m[2], 3.0, 1e-6);
    const std::array<float, 3> none = cm::mean_global_position(w.data(), 4, {2, 1}, turned);
    EXPECT_TRUE(std::isnan(none[0]) && std::isnan(none[1]) && std::isnan(none[2]));
}

TEST(OffPlatformContacts, BecomeTheNullWrenchAtTheSurfaceOrigin)
{
    // Run 1-2 has its mean (0.4, 0.1) on the platform though sample 2 is off it; run 4-5 has its
    // mean (0.7, 0.4) off it; run 7-8 has only NaN points.
    const std::vector<float> fz {0, 50, 50, 0, 50, 50, 0, 50, 50};
    const std::vector<std::array<float, 2>> points {{0, 0}, {0.1f, 0.1f}, {0.7f, 0.1f}, {0, 0}, {0.8f, 0.5f},
                                                   {0.6f, 0.3f}, {0, 0}, {nan, nan}, {nan, nan}};
    std::vector<float> w = wrench_with(fz, points);
    const std::vector<float> before = w;
    const float p[3] {0.3f, 0.2f, -0.04f};
    cm::filter_off_platform_contacts(w.data(), 9, corners, identity, p);
    for (std::int64_t i = 0; i < 9; ++i)
    {
        const bool replaced = i == 4 || i == 5 || i == 7 || i == 8;
        for (int k = 0; k < 9; ++k)
        {
            const float expected = !replaced ? before[static_cast<std::size_t>(k * 9 + i)] : k < 6 ? 0.0f : p[k - 6];
            const float actual = w[static_cast<std::size_t>(k * 9 + i)];
            EXPECT_TRUE(actual == expected || (std::isnan(actual) && std::isnan(expected)))
                << "sample " << i << ", component " << k << ": " << actual << " != " << expected;
        }
    }
}

TEST(OffPlatformContacts, AreJudgedInThePlatformFrame)
{
    // The platform frame turned a quarter about z and moved by (1, 2, 0): the global corners of
    // the rectangle (0, 0)-(0.6, 0.4) of that frame are (1 - y, 2 + x).
    const float turned[16] {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 0, 0, 0, 0, 1};
    float global[12] {};
    for (int k = 0; k < 4; ++k)
    {
        global[k] = 1 - corners[4 + k];
        global[4 + k] = 2 + corners[k];
    }
    const float p[3] {0, 0, 0};
    std::vector<float> inside = wrench_with({50}, {{{0.5f, 0.3f}}});
    cm::filter_off_platform_contacts(inside.data(), 1, global, turned, p);
    EXPECT_EQ(inside[2], 50.0f);
    std::vector<float> outside = wrench_with({50}, {{{0.3f, 0.5f}}});
    cm::filter_off_platform_contacts(outside.data(), 1, global, turned, p);
    EXPECT_EQ(outside[2], 0.0f);
}

// ---- Ground segment -----------------------------------------------------------------------------

// A matrix of W wrenches of n samples, all zero.
cm::wrench_matrix zero_matrix(std::int64_t w, std::int64_t n)
{
    return {std::vector<float>(static_cast<std::size_t>(9 * w * n), 0.0f), w, n};
}

float& at(cm::wrench_matrix& m, int k, std::int64_t j, std::int64_t i)
{
    return m.values[static_cast<std::size_t>((k * m.wrenches + j) * m.samples + i)];
}

// A trajectory of n samples at (x, y, 0) for samples in [first, end), far away elsewhere.
std::vector<float> trajectory(std::int64_t n, std::int64_t first, std::int64_t end, float x, float y)
{
    std::vector<float> t(static_cast<std::size_t>(3 * n), 0.0f);
    for (std::int64_t i = 0; i < n; ++i)
    {
        const bool there = i >= first && i < end;
        t[static_cast<std::size_t>(i)] = there ? x : 50.0f;
        t[static_cast<std::size_t>(n + i)] = there ? y : 50.0f;
    }
    return t;
}

// Wrench j pushes down with fz at every sample, at the point (x, y, 0).
void press(cm::wrench_matrix& m, std::int64_t j, float fz, float x, float y)
{
    for (std::int64_t i = 0; i < m.samples; ++i)
    {
        at(m, 2, j, i) = fz;
        at(m, 6, j, i) = x;
        at(m, 7, j, i) = y;
    }
}

const cm::platform_box box0 {{0, 0, 0}, {0.6f, 0.4f, 0}};
const cm::platform_box box1 {{1, 0, 0}, {1.6f, 0.4f, 0}};

TEST(ContactIntervals, TheFirstStretchInsideAndLoadedOfEachWrench)
{
    // Platform 1 is loaded from 95 to 190; the marker is over it from 100 to 180, then comes back
    // at 185 (a later contact, ignored). Platform 0 is never touched.
    cm::wrench_matrix m = zero_matrix(2, 200);
    for (std::int64_t i = 95; i <= 190; ++i)
        at(m, 2, 1, i) = 700.0f;
    press(m, 0, 700.0f, 0.0f, 0.0f);
    std::vector<float> t = trajectory(200, 100, 181, 1.3f, 0.2f);
    for (std::int64_t i = 185; i < 188; ++i)
    {
        t[static_cast<std::size_t>(i)] = 1.3f;
        t[static_cast<std::size_t>(200 + i)] = 0.2f;
    }
    const std::array<cm::platform_box, 2> boxes {box0, box1};
    EXPECT_EQ(cm::find_contact_intervals(t.data(), boxes, m), (intervals {{1, 100, 81}}));
    // Load to the end: the contact lasts to the last sample.
    const std::vector<float> to_end = trajectory(200, 150, 200, 0.3f, 0.2f);
    EXPECT_EQ(cm::find_contact_intervals(to_end.data(), boxes, m), (intervals {{0, 150, 50}}));
}

TEST(ContactIntervals, AGapInTheTrajectoryNeitherOpensNorClosesOne)
{
    // Platform 0 is loaded from 10 to 29; the marker is over it from 12 to 25 and far away
    // elsewhere, with NaN samples where the gap is.
    struct example
    {
        const char* what;
        std::vector<std::int64_t> gap;
        intervals expected;
    };
    const example cases[] = {
        {"none", {}, {{0, 12, 14}}},
        {"mid-contact", {16, 17, 18}, {{0, 12, 14}}},
        {"every other sample", {13, 15, 17, 19, 21, 23}, {{0, 12, 14}}},
        {"loaded samples before the contact", {8, 9, 10, 11, 12, 13}, {{0, 10, 16}}},
        {"loaded samples after it", {24, 25, 26, 27}, {{0, 12, 16}}},
        {"to the end of the load", {25, 26, 27, 28, 29, 30, 31}, {{0, 12, 18}}},
        {"the whole load", {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}, {}},
    };
    cm::wrench_matrix m = zero_matrix(1, 40);
    for (std::int64_t i = 10; i < 30; ++i)
        at(m, 2, 0, i) = 700.0f;
    const std::array<cm::platform_box, 1> boxes {box0};
    for (const example& c : cases)
    {
        std::vector<float> t = trajectory(40, 12, 26, 0.3f, 0.2f);
        for (const std::int64_t i : c.gap)
            for (std::int64_t k = 0; k < 3; ++k)
                t[static_cast<std::size_t>(k * 40 + i)] = nan;
        EXPECT_EQ(cm::find_contact_intervals(t.data(), boxes, m), c.expected) << c.what;
    }
}

TEST(ContactIntervals, DistancesLeaveTheGapsOut)
{
    // Wrench 0's point sits at (0.3, 0.2, 0); the marker is 0.1 away, or unknown.
    cm::wrench_matrix m = zero_matrix(1, 4);
    press(m, 0, 500.0f, 0.3f, 0.2f);
    std::vector<float> t = trajectory(4, 0, 4, 0.4f, 0.2f);
    t[1] = nan;
    t[4 + 2] = nan;
    const contact_interval contact {0, 0, 4};
    EXPECT_NEAR(cm::contact_distance(t.data(), m, contact, cm::cluster_distance::mean), 0.1, 1e-6);
    EXPECT_NEAR(cm::contact_distance(t.data(), m, contact, cm::cluster_distance::minimum), 0.1, 1e-6);
    const std::vector<float> lost(12, nan);
    EXPECT_TRUE(std::isnan(cm::contact_distance(lost.data(), m, contact, cm::cluster_distance::mean)));
}

TEST(ContactIntervals, GoToTheNearerTrajectory)
{
    // Wrench 0's point sits at (0.3, 0.2, 0); the contact lasts 4 samples. The reference is 0.1
    // away at three samples and 0.5 at one (mean 0.2, min 0.1); the competitor 0.15 away at every
    // sample (mean and min 0.15).
    cm::wrench_matrix m = zero_matrix(1, 4);
    press(m, 0, 500.0f, 0.3f, 0.2f);
    std::vector<float> reference = trajectory(4, 0, 4, 0.4f, 0.2f);
    reference[3] = 0.8f;
    reference[7] = 0.2f;
    const std::vector<float> competitor = trajectory(4, 0, 4, 0.3f, 0.35f);
    const contact_interval contact {0, 0, 4};
    EXPECT_NEAR(cm::contact_distance(reference.data(), m, contact, cm::cluster_distance::mean), 0.2, 1e-6);
    EXPECT_NEAR(cm::contact_distance(reference.data(), m, contact, cm::cluster_distance::minimum), 0.1, 1e-6);
    const std::array<const float*, 1> competitors {competitor.data()};
    const std::array<contact_interval, 1> contacts {contact};
    EXPECT_EQ(cm::claim_wrenches(reference.data(), competitors, m, contacts, cm::cluster_distance::mean),
              std::vector<bool> {false});
    EXPECT_EQ(cm::claim_wrenches(reference.data(), competitors, m, contacts, cm::cluster_distance::minimum),
              std::vector<bool> {true});
    // Without a competitor every contact is claimed; a tie keeps it.
    EXPECT_EQ(cm::claim_wrenches(reference.data(), {}, m, contacts, cm::cluster_distance::mean), std::vector<bool> {true});
    const std::array<const float*, 1> itself {reference.data()};
    EXPECT_EQ(cm::claim_wrenches(reference.data(), itself, m, contacts, cm::cluster_distance::mean), std::vector<bool> {true});
}

TEST(ContactIntervals, MergeIntoTheHullOfTheClaimedOnes)
{
    const std::vector<intervals> lists {{{0, 10, 41}, {2, 5, 5}}, {{0, 40, 51}, {1, 0, 3}}};
    EXPECT_EQ(cm::merge_contact_intervals(lists, {true, false, true}, 3), (intervals {{0, 10, 81}, {2, 5, 5}}));
    EXPECT_EQ(cm::merge_contact_intervals(lists, {false, false, false}, 3), intervals {});
}

TEST(ContactIntervals, EitherReferenceClaimingAPlatformGivesItTheHull)
{
    // Two markers of the same foot touch platform 0 over 10-50 and 40-90; only the second is
    // nearer than the other foot, which stands 0.2 away.
    cm::wrench_matrix m = zero_matrix(1, 100);
    press(m, 0, 600.0f, 0.3f, 0.2f);
    const std::vector<float> heel = trajectory(100, 10, 51, 0.55f, 0.2f);  // 0.25 away
    const std::vector<float> toe = trajectory(100, 40, 91, 0.35f, 0.2f);   // 0.05 away
    const std::vector<float> other = trajectory(100, 0, 100, 0.3f, 0.4f);  // 0.2 away
    const std::array<const float*, 2> references {heel.data(), toe.data()};
    const std::array<const float*, 1> competitors {other.data()};
    const std::array<cm::platform_box, 1> boxes {box0};
    EXPECT_EQ(cm::assign_wrenches_to_segment(references, competitors, boxes, m, cm::cluster_distance::mean),
              (intervals {{0, 10, 81}}));
    const std::array<const float*, 1> heel_only {heel.data()};
    EXPECT_EQ(cm::assign_wrenches_to_segment(heel_only, competitors, boxes, m, cm::cluster_distance::mean), intervals {});
}

TEST(GroundSegmentWrench, AgreesWithNumPy)
{
    const nlohmann::json fixture = classical_mechanics_testing::load_fixture("ground_segment.json");
    const std::int64_t n = fixture["samples"];
    cm::wrench_matrix m = zero_matrix(2, n);
    for (std::int64_t j = 0; j < 2; ++j)
    {
        const std::vector<float> rows = classical_mechanics_testing::floats(fixture["wrenches"][j]);
        for (int k = 0; k < 9; ++k)
            for (std::int64_t i = 0; i < n; ++i)
                at(m, k, j, i) = rows[static_cast<std::size_t>(k * n + i)];
    }
    const intervals all {{0, 0, n}, {1, 0, n}};
    const cm::proximal_wrench w = cm::compute_ground_segment_wrench(m, all);
    const auto expect = [&](const std::vector<float>& actual, const char* name, double tolerance) {
        const std::vector<float> expected = classical_mechanics_testing::floats(fixture[name]);
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t k = 0; k < actual.size(); ++k)
            EXPECT_NEAR(actual[k], expected[k], tolerance + 1e-5 * std::fabs(expected[k])) << name << " " << k;
    };
    expect(w.force, "F_Proximal", 1e-4);
    expect(w.moment, "M_Proximal", 2e-3);
    expect(w.position, "p_Proximal", 1e-6);
}

TEST(GroundSegmentWrench, OnlyTheIntervalsContributeAndNothingGivesNegativeZero)
{
    cm::wrench_matrix m = zero_matrix(1, 3);
    for (std::int64_t i = 0; i < 3; ++i)
    {
        at(m, 2, 0, i) = 100.0f;
        at(m, 3, 0, i) = 1.0f;
        at(m, 6, 0, i) = 0.5f;
    }
    const intervals middle {{0, 1, 1}};
    const cm::proximal_wrench w = cm::compute_ground_segment_wrench(m, middle);
    EXPECT_EQ(w.force[static_cast<std::size_t>(2 * 3 + 1)], -100.0f);
    EXPECT_EQ(w.moment[1], -1.0f);
    // The point's x is the mean over the wrenches pushing along x: none, so 0.
    EXPECT_EQ(w.position[1], 0.0f);
    for (const std::size_t outside : {0u, 2u})
        for (int k = 0; k < 3; ++k)
        {
            const std::size_t e = static_cast<std::size_t>(k * 3) + outside;
            EXPECT_EQ(w.force[e], 0.0f);
            EXPECT_TRUE(std::signbit(w.force[e]));
            EXPECT_TRUE(std::signbit(w.moment[e]));
            EXPECT_EQ(w.position[e], 0.0f);
            EXPECT_FALSE(std::signbit(w.position[e]));
        }
}

} // namespace
