// The progression frame kernels: the vertical axis texts, the range of known samples, the
// direction of progression and the rotation built from it.
#include <ostrana/classical_mechanics/progression_frame.h>
#include <ostrana/classical_mechanics/vertical_axis.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

namespace cm = ostrana::classical_mechanics;
using vector3 = std::array<float, 3>;
using rotation = std::array<float, 9>;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The nine values are stored row by row, so column c is found at c, 3 + c and 6 + c; column 1 is
// r[1], r[4] and r[7].
vector3 column(const rotation& r, std::size_t c)
{
    return {r[c], r[3 + c], r[6 + c]};
}

void expect_vector(const vector3& actual, const vector3& expected, const char* what)
{
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-6) << what << " component " << k;
}

// Orthonormal columns and a determinant of +1.
void expect_proper_rotation(const rotation& r)
{
    // Checks that the transpose times the matrix is the identity: each pair of columns must have
    // the dot product 1 with itself and 0 with another. The sums are kept in double so that
    // rounding in the check stays well below the tolerance.
    for (std::size_t a = 0; a < 3; ++a)
        for (std::size_t b = 0; b < 3; ++b)
        {
            double dot = 0.0;
            for (std::size_t k = 0; k < 3; ++k)
                dot += static_cast<double>(r[3 * k + a]) * r[3 * k + b];
            EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-6) << a << ", " << b;
        }
    // Orthonormal columns alone would also pass for a reflection, such as the diagonal 1, 1, -1,
    // whose determinant is -1. The expansion runs along the first row.
    const double det = r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
                       r[2] * (r[3] * r[7] - r[4] * r[6]);
    EXPECT_NEAR(det, 1.0, 1e-6);
}

TEST(VerticalAxis, IsASignAndAnUpperCaseAxisLetter)
{
    const std::pair<const char*, vector3> valid[] = {
        {"+X", {1, 0, 0}}, {"-X", {-1, 0, 0}}, {"+Y", {0, 1, 0}},
        {"-Y", {0, -1, 0}}, {"+Z", {0, 0, 1}}, {"-Z", {0, 0, -1}},
    };
    for (const auto& [text, expected] : valid)
    {
        const std::optional<vector3> axis = cm::parse_vertical_axis(text);
        ASSERT_TRUE(axis) << text;
        EXPECT_EQ(*axis, expected) << text;
        // The zero components carry the sign.
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(std::signbit((*axis)[k]), text[0] == '-') << text << " " << k;
    }
    // The text must be two characters, the sign first and an upper-case X, Y or Z second.
    // Surrounding blanks are not trimmed and a missing sign is not taken as plus.
    for (const char* text : {"", "Z", "+z", "z+", "+W", "++", "+ZZ", " +Z", "+Z ", "*Z"})
        EXPECT_FALSE(cm::parse_vertical_axis(text)) << text;
}

TEST(ProgressionFrame, TheRangeRunsFromTheFirstToTheLastKnownSample)
{
    // Samples 2, 4 and 5 are known. The gap at 3 does not split the range, so code that walks from
    // first to last must still expect NaN inside it.
    const std::vector<float> x {nan, nan, 3, nan, 5, 6, nan};
    const auto range = cm::valid_range(x);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, 2);
    EXPECT_EQ(range->last, 5);
    EXPECT_FALSE(cm::valid_range(std::vector<float>(4, nan)));
    EXPECT_FALSE(cm::valid_range({}));
    // Both ends are inclusive, so one known sample gives equal ends and still counts as a range,
    // unlike the two inputs above that have none.
    const auto single = cm::valid_range(std::vector<float> {nan, 1, nan});
    ASSERT_TRUE(single);
    EXPECT_EQ(single->first, single->last);
}

TEST(ProgressionFrame, TheDirectionIsTheAxisOfTheLargestDisplacementWithItsSign)
{
    // Magnitudes choose the axis and the sign is put back afterwards: for (10, -10, -30) the
    // largest magnitude is 30 on z, giving (0, 0, -1).
    const std::pair<vector3, vector3> cases[] = {
        {{-1500, 20, 3}, {-1, 0, 0}},
        {{10, 1200, -300}, {0, 1, 0}},
        {{10, -10, -30}, {0, 0, -1}},
        {{5, 5, 0}, {1, 0, 0}},      // a tie goes to the lower axis
        {{-0.0f, 0, 0}, {-1, 0, 0}}, // copysign: -0 points backwards
    };
    for (const auto& [displacement, expected] : cases)
        EXPECT_EQ(cm::progression_direction(displacement), expected);
}

TEST(ProgressionFrame, ColumnsFollowTheMainAxis)
{
    // With u as the main axis the progression becomes column 0, w is the vertical, and v = w x u
    // closes a right-handed frame: (0, 0, 1) x (-1, 0, 0) = (0, -1, 0).
    const auto u = cm::progression_rotation({-1, 0, 0}, {0, 0, 1}, cm::progression_main_axis::u);
    ASSERT_TRUE(u);
    expect_vector(column(*u, 0), {-1, 0, 0}, "u");
    expect_vector(column(*u, 1), {0, -1, 0}, "v");
    expect_vector(column(*u, 2), {0, 0, 1}, "w");
    expect_proper_rotation(*u);

    // With v as the main axis the progression moves to column 1 and u = v x w: (0, 1, 0) x (0, 0,
    // 1) = (1, 0, 0).
    const auto v = cm::progression_rotation({0, 1, 0}, {0, 0, 1}, cm::progression_main_axis::v);
    ASSERT_TRUE(v);
    expect_vector(column(*v, 0), {1, 0, 0}, "u");
    expect_vector(column(*v, 1), {0, 1, 0}, "v");
    expect_vector(column(*v, 2), {0, 0, 1}, "w");
    expect_proper_rotation(*v);
}

TEST(ProgressionFrame, TheVerticalIsMadeOrthogonalAndUnitSoTheFrameIsARotation)
{
    // The vertical may have any usable length and may point down. Its length 9.81 is divided out,
    // giving w = (0, 0, -1), and the flipped w also flips v = w x u to (0, 1, 0).
    const auto gravity = cm::progression_rotation({-1, 0, 0}, {0, 0, -9.81f}, cm::progression_main_axis::u);
    ASSERT_TRUE(gravity);
    expect_vector(column(*gravity, 2), {0, 0, -1}, "w");
    expect_vector(column(*gravity, 1), {0, 1, 0}, "v");
    expect_proper_rotation(*gravity);

    // progression, vertical
    const std::pair<vector3, vector3> tilted[] = {
        {{1, 0, 0}, {0.3f, 0, 1}},
        {{0, -1, 0}, {0.5f, -0.2f, 9.81f}},
        {{1, 0, 0}, {-2, 3, 7}},
        {{0, 0, -1}, {0.1f, 4, 0.2f}},
    };
    for (const auto& [p, vertical] : tilted)
        for (const auto main_axis : {cm::progression_main_axis::u, cm::progression_main_axis::v})
        {
            const auto r = cm::progression_rotation(p, vertical, main_axis);
            ASSERT_TRUE(r);
            expect_proper_rotation(*r);
            // The progression has to come through unchanged, so the correction falls on the
            // vertical: (0.3, 0, 1) loses its part along (1, 0, 0) and becomes (0, 0, 1).
            expect_vector(column(*r, main_axis == cm::progression_main_axis::u ? 0 : 1), p, "progression");
            // w stays in the plane of the given vertical and the progression, on the vertical's side.
            double along = 0.0;
            // For the vertical (-2, 3, 7) and the progression (1, 0, 0), w is (0, 3, 7) / 7.616
            // and the dot product is 7.616. A w that had been turned over would give the negative
            // of that.
            for (std::size_t k = 0; k < 3; ++k)
                along += static_cast<double>(column(*r, 2)[k]) * vertical[k];
            EXPECT_GT(along, 0.0);
        }
}

TEST(ProgressionFrame, AProgressionAlongTheVerticalHasNoFrame)
{
    // What is refused goes beyond exact parallels: at 45 degrees the cosine is 0.707 and no frame
    // is given, while the tilt with cosine 0.287 in the test above is accepted. A zero, NaN or
    // infinite vertical has no direction to use.
    const std::pair<vector3, vector3> cases[] = {
        {{0, 0, 1}, {0, 0, 1}},
        {{0, 0, -1}, {0, 0, 1}},
        {{0, 0, 1}, {0, 0.5f, -9.81f}},  // nearly parallel
        {{1, 0, 0}, {1, 1, 0}},          // 45 degrees
        {{1, 0, 0}, {0, 0, 0}},
        {{1, 0, 0}, {0, nan, 1}},
        {{1, 0, 0}, {0, inf, 1}},
    };
    for (const auto& [p, vertical] : cases)
        EXPECT_FALSE(cm::progression_rotation(p, vertical, cm::progression_main_axis::u))
            << vertical[0] << ", " << vertical[1] << ", " << vertical[2];
}

TEST(ProgressionFrame, TheConstantPoseHasNoTranslation)
{
    const rotation r {0, -1, 0, 1, 0, 0, 0, 0, 1};
    // The fill value occurs nowhere in a pose, so an element that is left unwritten shows up in
    // the comparison.
    std::vector<float> pose(16 * 3, -7.0f);
    cm::fill_constant_pose(pose.data(), r, 3);
    // The 3 x 3 rows are spread over the 4 x 4 ones, so r[3] lands in element 4. Each element is
    // stored as a run of its samples: element 4 takes pose[12] to pose[14].
    const float expected[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (std::size_t e = 0; e < 16; ++e)
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(pose[e * 3 + k], expected[e]) << e << ", " << k;
}

} // namespace
