// Platform rectangles, the load tests and the 4 x 4 inverse.
#include "fixtures.h"

#include <ostrana/classical_mechanics/platform_geometry.h>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

namespace cm = ostrana::classical_mechanics;
using classical_mechanics_testing::floats;
using classical_mechanics_testing::load_fixture;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(PlatformBox, SpansTheCornersWithTheSmallestAndLargestSums)
{
    // The twelve values are four x, then four y, then four z, so the corners are (0, 0), (0.6, 0),
    // (0.6, 0.4) and (0, 0.4). Their sums x + y are 0, 0.6, 1.0 and 0.4, which makes corner 0 the
    // low one and corner 2 the high one.
    const float corners[12] = {0, 0.6f, 0.6f, 0, 0, 0, 0.4f, 0.4f, 0, 0, 0, 0};
    const cm::platform_box box = cm::platform_box_from_corners(corners);
    EXPECT_EQ(box.low, (std::array<float, 3> {0, 0, 0}));
    EXPECT_EQ(box.high, (std::array<float, 3> {0.6f, 0.4f, 0}));
    EXPECT_TRUE(cm::box_contains(box, 0.6f, 0.4f));
    EXPECT_TRUE(cm::box_contains(box, 0, 0));
    EXPECT_TRUE(cm::box_contains(box, 0.3f, 0.2f));
    EXPECT_FALSE(cm::box_contains(box, 0.61f, 0.2f));
    EXPECT_FALSE(cm::box_contains(box, 0.3f, -0.01f));
    // Comparisons with NaN are false, so an unknown coordinate counts as outside. A check written
    // as "not below and not above" would let it in.
    EXPECT_FALSE(cm::box_contains(box, nan, 0.2f));
    EXPECT_FALSE(cm::box_contains(box, 0.3f, nan));
}

TEST(PlatformBox, TiesGoToTheLowestIndex)
{
    // Every corner has x + y = 1: corner 0 is both the low and the high corner.
    const float corners[12] = {0, 1, 0.5f, 0.25f, 1, 0, 0.5f, 0.75f, 7, 8, 9, 10};
    const cm::platform_box box = cm::platform_box_from_corners(corners);
    EXPECT_EQ(box.low, (std::array<float, 3> {0, 1, 7}));
    EXPECT_EQ(box.high, (std::array<float, 3> {0, 1, 7}));
}

TEST(LoadTests, ToleranceIsStrictOnBothSides)
{
    struct load_case
    {
        std::vector<float> values;
        bool loaded;
        bool unloaded;
    };
    // The magnitude of the sum is held against 1e-5: three times 3e-6 gives 9e-6, which is
    // unloaded, and 100 with -100 cancels to 0. A sum equal to the tolerance, or one with a NaN,
    // is neither loaded nor unloaded, so neither predicate may be written as the negation of the
    // other.
    const load_case cases[] = {
        {{0.0f}, false, true},
        {{2e-5f}, true, false},
        {{-2e-5f}, true, false},
        {{1e-5f}, false, false},
        {{5e-6f}, false, true},
        {{nan}, false, false},
        {{0, 0, 700}, true, false},
        {{3e-6f, 3e-6f, 3e-6f}, false, true},
        {{100, -100, 0}, false, true},
        {{1, nan, 1}, false, false},
    };
    for (const load_case& c : cases)
    {
        EXPECT_EQ(cm::is_loaded(c.values), c.loaded) << ::testing::PrintToString(c.values);
        EXPECT_EQ(cm::is_unloaded(c.values), c.unloaded) << ::testing::PrintToString(c.values);
    }
}

TEST(InvertTransform, AgreesWithNumPy)
{
    const nlohmann::json fixture = load_fixture("transforms.json");
    ASSERT_FALSE(fixture["inverses"].empty());
    for (const auto& c : fixture["inverses"])
    {
        const std::vector<float> m = floats(c["matrix"]);
        const std::vector<float> expected = floats(c["inverse"]);
        const std::array<float, 16> inverse = cm::invert_transform(m.data());
        // The absolute part serves entries near zero and the relative part large ones: an expected
        // 1000 may be off by 0.01001.
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_NEAR(inverse[i], expected[i], 1e-5 + 1e-5 * std::fabs(expected[i])) << i;
    }
}

TEST(InvertTransform, ASingularMatrixGivesNoFiniteInverse)
{
    // Row 1 is twice row 0, so the determinant is 0. The result signals this through non-finite
    // entries, not through a return code.
    const float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::array<float, 16> inverse = cm::invert_transform(singular);
    bool all_finite = true;
    for (float v : inverse)
        all_finite = all_finite && std::isfinite(v);
    EXPECT_FALSE(all_finite);
}

} // namespace
