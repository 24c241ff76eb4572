// The axis-sequence angle and rotation vector kernels on float buffers, against SciPy's
// Rotation.as_euler and as_rotvec and against rotations rebuilt from the angles.
#include "fixtures.h"

#include <ostrana/classical_mechanics/axis_angles.h>

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace cm = ostrana::classical_mechanics;
using classical_mechanics_testing::floats;
using classical_mechanics_testing::load_fixture;

// Checks the kernels that turn sixteen-run float transforms into axis-sequence angles, rotation
// vectors, inverses and products. Rotations are built in double from elementary rotations or read
// from JSON fixtures, narrowed to float, passed to a kernel and compared with reference values or
// with a rotation rebuilt from the result. Values are stored run by run: entry k of sample s lies
// at k * n + s, and the outputs follow the same layout with three runs. With a single sample this
// is the plain row-by-row matrix, which the small helpers rely on.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr double pi = std::numbers::pi;

using axes = std::array<std::int64_t, 3>;

// The difference of two angles brought into [-pi, pi].
double angle_difference(double a, double b)
{
    // Keeps two names for one angle from counting as an error: 3.1 and -3.1 differ by 6.2, which
    // comes back as about -0.083.
    return std::remainder(a - b, 2 * pi);
}

// Rotation in radians about coordinate axis 0, 1 or 2 (x, y, z). Products of these, first angle
// leftmost, are the reference for the angle order the extractor must return.
Eigen::Matrix3d elementary(std::int64_t axis, double angle)
{
    return Eigen::AngleAxisd(angle, Eigen::Vector3d::Unit(static_cast<Eigen::Index>(axis))).toRotationMatrix();
}

// One transform sample (sixteen runs of one value) from a rotation given row by row.
std::vector<float> transform_of(const Eigen::Matrix3d& r)
{
    // The translation entries 3, 7 and 11 stay zero, and so does row 3 except for its last value.
    // The narrowing to float below is why the tests compare to about 1e-6 and not to double
    // precision.
    std::vector<float> t(16, 0.0f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t[static_cast<std::size_t>(4 * i + j)] = static_cast<float>(r(i, j));
    t[15] = 1.0f;
    return t;
}

// Takes nine floats, row by row. Going through double and back leaves each float unchanged, so the
// kernel sees exactly the fixture's values.
std::vector<float> transform_of(const std::vector<float>& rows)
{
    Eigen::Matrix3d r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = rows[static_cast<std::size_t>(3 * i + j)];
    return transform_of(r);
}

// With one sample each output run holds one value, so out[0] to out[2] are the angles in the order
// of the sequence.
std::array<float, 3> angles_of(const std::vector<float>& transform, const axes& a)
{
    std::array<float, 3> out {};
    cm::extract_axis_angles(out.data(), transform.data(), 1, a[0], a[1], a[2]);
    return out;
}

// The extraction the callable performs for a SciPy sequence name: upper case about the moving
// axes as given, lower case about the fixed axes by the reversed sequence and the row swap.
std::vector<float> extract_as(const std::string& sequence, const std::vector<float>& transforms, std::int64_t n)
{
    // The case of the first letter decides for the whole name. "XYZ" gives {0, 1, 2} and is used
    // as it is; "xyz" gives the same numbers and is then reversed to {2, 1, 0}.
    axes a {};
    bool intrinsic = std::isupper(static_cast<unsigned char>(sequence[0])) != 0;
    for (std::size_t k = 0; k < 3; ++k)
        a[k] = std::tolower(static_cast<unsigned char>(sequence[k])) - 'x';
    // Turning by a about fixed x, b about fixed y and c about fixed z is Rz(c) Ry(b) Rx(a), the
    // moving-axis sequence z-y-x with angles c, b, a. The extraction therefore runs on the
    // reversed axes, and its rows are swapped afterwards to put a first again.
    if (!intrinsic)
        a = {a[2], a[1], a[0]};
    std::vector<float> out(static_cast<std::size_t>(3 * n));
    cm::extract_axis_angles(out.data(), transforms.data(), n, a[0], a[1], a[2]);
    if (!intrinsic)
        cm::reverse_angle_order(out.data(), n);
    return out;
}

TEST(AxisAngles, AgreeWithSciPyForAllTwentyFourSequences)
{
    const nlohmann::json fixture = load_fixture("axis_angles.json");
    const auto& regular = fixture["regular"];
    const std::int64_t n = regular["samples"];
    const std::vector<float> transforms = floats(regular["transforms"]);
    // Twelve axis orders, each about moving and about fixed axes. Without this count a fixture
    // with fewer sequences would pass the loop below unnoticed.
    ASSERT_EQ(regular["angles"].size(), 24u);
    for (const auto& [sequence, expected_rows] : regular["angles"].items())
    {
        const std::vector<float> angles = extract_as(sequence, transforms, n);
        const std::vector<float> expected = floats(expected_rows);
        // The outputs are in runs, so k / n is the angle and k % n the sample. The wrapped
        // difference accepts -pi where SciPy gives pi.
        for (std::int64_t k = 0; k < 3 * n; ++k)
            EXPECT_NEAR(angle_difference(angles[k], expected[k]), 0.0, 1e-5)
                << sequence << ": angle " << k / n << " of sample " << k % n;
    }
}

// In gimbal lock the two outer axes coincide and only the sum or difference of their angles is
// fixed. The test requires the first angle to be exactly zero and judges the others by rebuilding
// the matrix, since that product must hold whichever way the rotation is split.
TEST(AxisAngles, GimbalLockPutsTheCombinedRotationInTheLastAngle)
{
    const nlohmann::json fixture = load_fixture("axis_angles.json");
    ASSERT_EQ(fixture["locked"].size(), 96u);
    for (const auto& c : fixture["locked"])
    {
        const axes a {c["axes"][0], c["axes"][1], c["axes"][2]};
        const std::vector<float> rows = floats(c["matrix"]);
        const std::array<float, 3> t = angles_of(transform_of(rows), a);
        const std::string what = c["axes"].dump() + " " + c["matrix"].dump();
        EXPECT_EQ(t[0], 0.0f) << what;
        const Eigen::Matrix3d rebuilt = elementary(a[0], t[0]) * elementary(a[1], t[1]) * elementary(a[2], t[2]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(rebuilt(i, j), rows[static_cast<std::size_t>(3 * i + j)], 2e-6) << what << " entry " << i << j;
    }
}

TEST(AxisAngles, RepeatedAxisSequencesRebuildTheRotationOutsideGimbalLock)
{
    // The proper sequences whose middle axis follows the first (0-1-0, 1-2-1, 2-0-2) as well.
    const double outer[][3] = {{0.7, 0.4, 0.3}, {-2.9, 2.8, 1.1}, {3.0, 1e-3, -3.0}, {0.2, 3.1, -0.6}};
    // The six sequences whose first and last axes are equal. Their middle angle lies between 0 and
    // pi and they lock at both ends, so the rows above include one close to 0 (1e-3) and one close
    // to pi (3.1).
    for (const axes a : {axes {0, 1, 0}, axes {1, 2, 1}, axes {2, 0, 2}, axes {0, 2, 0}, axes {1, 0, 1}, axes {2, 1, 2}})
        for (const auto& angles : outer)
        {
            const Eigen::Matrix3d r = elementary(a[0], angles[0]) * elementary(a[1], angles[1]) * elementary(a[2], angles[2]);
            const std::array<float, 3> t = angles_of(transform_of(r), a);
            const Eigen::Matrix3d rebuilt = elementary(a[0], t[0]) * elementary(a[1], t[1]) * elementary(a[2], t[2]);
            EXPECT_LT((rebuilt - r).cwiseAbs().maxCoeff(), 2e-6) << a[0] << a[1] << a[2] << " " << angles[1];
            // Close to the lock the outer angles are poorly determined: with a middle angle of
            // 1e-3, a float rounding of 6e-8 in an entry of that size moves them by about 6e-5,
            // more than the 1e-5 allowed. The rebuilt matrix is still checked for that row.
            if (angles[1] > 1e-2)
            {
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(angle_difference(t[k], angles[k]), 0.0, 1e-5) << a[0] << a[1] << a[2] << " angle " << k;
            }
        }
}

TEST(AxisAngles, WorkedExamples)
{
    struct example
    {
        axes sequence;
        std::array<double, 3> built; // R = R_a0(built 0) R_a1(built 1) R_a2(built 2)
        std::array<double, 3> expected;
    };
    // Each case is locked, so the outer angles merge into the last one. At a middle angle of pi/2,
    // or 0 for 0-2-0, they add: 0.7 + 0.3 = 1.0. At -pi/2, or pi for 0-2-0, the first is reversed:
    // 0.3 - 0.7 = -0.4.
    const example cases[] = {
        {{0, 1, 2}, {0.7, pi / 2, 0.3}, {0, pi / 2, 1.0}},
        {{0, 1, 2}, {0.7, -pi / 2, 0.3}, {0, -pi / 2, -0.4}},
        {{0, 2, 0}, {0.7, 0, 0.3}, {0, 0, 1.0}},
        {{0, 2, 0}, {0.7, pi, 0.3}, {0, pi, -0.4}},
    };
    for (const example& c : cases)
    {
        const axes& a = c.sequence;
        const Eigen::Matrix3d r = elementary(a[0], c.built[0]) * elementary(a[1], c.built[1]) * elementary(a[2], c.built[2]);
        const std::array<float, 3> t = angles_of(transform_of(r), a);
        // No wrapping here, so the sign of a half turn counts: -pi in place of pi fails.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(t[k], c.expected[k], 1e-6) << a[0] << a[1] << a[2] << " " << c.built[1] << ": angle " << k;
    }
}

// For three different axes a middle angle of zero is far from the lock at plus or minus pi/2, so
// the ordinary branch must give zeros without any rounding residue.
TEST(AxisAngles, TheIdentityGivesZeroForEveryThreeAxisSequence)
{
    const std::vector<float> identity = transform_of(Eigen::Matrix3d::Identity());
    for (const axes a : {axes {0, 1, 2}, axes {0, 2, 1}, axes {1, 0, 2}, axes {1, 2, 0}, axes {2, 0, 1}, axes {2, 1, 0}})
        for (const float t : angles_of(identity, a))
            EXPECT_EQ(t, 0.0f) << a[0] << a[1] << a[2];
}

TEST(AxisAngles, ANaNRotationGivesNaNAnglesAndANaNTranslationDoesNot)
{
    // Sample 0 has a NaN rotation, sample 1 a NaN translation; 2 samples, sixteen runs.
    const Eigen::Matrix3d r = elementary(2, 0.5) * elementary(0, 0.25);
    std::vector<float> t(32);
    const std::vector<float> one = transform_of(r);
    for (std::size_t k = 0; k < 16; ++k)
    {
        // With two samples, entry k of sample 0 is at 2 * k and of sample 1 at 2 * k + 1. In the
        // first three rows, column 3 (k = 3, 7, 11) is the translation and the other columns are
        // the rotation.
        t[2 * k] = (k % 4 != 3 && k < 12) ? nan : one[k];
        t[2 * k + 1] = (k % 4 == 3 && k < 12) ? nan : one[k];
    }
    // One sequence of three different axes and two with a repeated axis. The NaN must reach all
    // three angles, the first included, and must not spread to the neighbouring sample.
    for (const axes a : {axes {2, 0, 1}, axes {1, 0, 1}, axes {0, 1, 0}})
    {
        std::vector<float> out(6);
        cm::extract_axis_angles(out.data(), t.data(), 2, a[0], a[1], a[2]);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_TRUE(std::isnan(out[static_cast<std::size_t>(2 * k)])) << a[0] << a[1] << a[2] << " angle " << k;
            EXPECT_FALSE(std::isnan(out[static_cast<std::size_t>(2 * k + 1)])) << a[0] << a[1] << a[2] << " angle " << k;
        }
    }
}

// Runs 0 and 2 change places while the samples inside each run keep their order: with n = 2, {1,
// 2} moves to the end as {1, 2}, not {2, 1}.
TEST(AxisAngles, ReverseAngleOrderSwapsTheOuterRuns)
{
    std::vector<float> v {1, 2, 10, 20, 100, 200};
    cm::reverse_angle_order(v.data(), 2);
    EXPECT_EQ(v, (std::vector<float> {100, 200, 10, 20, 1, 2}));
}

TEST(AxisAngles, TheExtractorScalesToDegreesAndSizesItsOutput)
{
    const Eigen::Matrix3d r = elementary(0, 0.5) * elementary(1, -0.25) * elementary(2, 1.5);
    const cm::euler_angle_extractor extractor {{0, 1, 2}, cm::degrees_per_radian};
    // Seven values of -1 are more than the three needed for one sample, so apply has to shrink the
    // vector and overwrite what was there.
    std::vector<float> out(7, -1.0f);
    extractor.apply(out, transform_of(r).data(), 1);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[0], 0.5 * 180 / pi, 1e-4);
    EXPECT_NEAR(out[1], -0.25 * 180 / pi, 1e-4);
    EXPECT_NEAR(out[2], 1.5 * 180 / pi, 1e-4);
    // Compares the bits of the float nearest to 180 / pi, about 57.29578, so a factor that is off
    // by one rounding step fails.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(cm::degrees_per_radian), 0x42652EE1u);
}

// Rigid transforms in the sixteen-run layout of n samples, from row-by-row matrices.
std::vector<float> transform_sequence(const std::vector<std::vector<float>>& matrices)
{
    // Each inner vector must hold sixteen values. With n = 2, the x translation (k = 3) of sample
    // 1 goes to 3 * 2 + 1 = 7.
    const std::size_t n = matrices.size();
    std::vector<float> out(16 * n);
    for (std::size_t s = 0; s < n; ++s)
        for (std::size_t k = 0; k < 16; ++k)
            out[k * n + s] = matrices[s][k];
    return out;
}

TEST(TransformSequences, TheInverseIsNumPysAndTheProductUndoesIt)
{
    const nlohmann::json fixture = load_fixture("transforms.json");
    std::vector<std::vector<float>> matrices;
    std::vector<std::vector<float>> inverses;
    for (const auto& c : fixture["inverses"])
    {
        const std::vector<float> m = floats(c["matrix"]);
        if (m[12] != 0.0f || m[13] != 0.0f || m[14] != 0.0f || m[15] != 1.0f)
            continue; // only rigid transforms
        matrices.push_back(m);
        inverses.push_back(floats(c["inverse"]));
    }
    // Makes sure the filter above kept some transforms. The failure messages below also divide by
    // 3 to find entry and sample, which is right only for this count.
    ASSERT_EQ(matrices.size(), 3u);
    const auto n = static_cast<std::int64_t>(matrices.size());
    const std::vector<float> t = transform_sequence(matrices);
    const std::vector<float> expected = transform_sequence(inverses);
    std::vector<float> inverse(t.size());
    cm::invert_transform_sequence(inverse.data(), t.data(), n);
    for (std::size_t k = 0; k < t.size(); ++k)
        EXPECT_NEAR(inverse[k], expected[k], 1e-5) << "entry " << k / 3 << " of sample " << k % 3;

    std::vector<float> product(t.size());
    cm::multiply_transform_sequences(product.data(), inverse.data(), t.data(), n);
    for (std::size_t k = 0; k < t.size(); ++k)
    {
        const std::size_t entry = k / static_cast<std::size_t>(n);
        // Entries 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix, so the inverse times the
        // transform must be the identity, translation included.
        EXPECT_NEAR(product[k], entry % 5 == 0 ? 1.0 : 0.0, 1e-5) << "entry " << entry << " of sample " << k % 3;
    }
}

TEST(TransformSequences, TheProductComposesRotationsAndTranslations)
{
    // a: a quarter turn about z then (1, 2, 3); b: (0.5, 0, 0) without rotation. Row 3 holds
    // garbage that must not be read.
    const std::vector<float> a = transform_sequence({{0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3, 9, 9, 9, 9}});
    const std::vector<float> b = transform_sequence({{1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, nan, nan, nan, nan}});
    std::vector<float> c(16);
    cm::multiply_transform_sequences(c.data(), a.data(), b.data(), 1);
    // The rotation of a turns b's (0.5, 0, 0) into (0, 0.5, 0), and adding (1, 2, 3) gives (1,
    // 2.5, 3). Row 3 must be written as 0, 0, 0, 1 and not computed. All values are exact in
    // float, so equality is fair.
    EXPECT_EQ(c, (std::vector<float> {0, -1, 0, 1, 1, 0, 0, 2.5f, 0, 0, 1, 3, 0, 0, 0, 1}));
}

TEST(RotationVectors, AgreeWithSciPy)
{
    const nlohmann::json fixture = load_fixture("axis_angles.json");
    const auto& cases = fixture["rotation_vectors"];
    // Both lists are indexed with the same c, so their lengths must agree before the loop.
    ASSERT_EQ(cases["matrices"].size(), cases["rotation_vectors"].size());
    for (std::size_t c = 0; c < cases["matrices"].size(); ++c)
    {
        const std::vector<float> rows = floats(cases["matrices"][c]);
        std::array<float, 9> r {};
        std::copy(rows.begin(), rows.end(), r.begin());
        const std::array<float, 3> v = cm::rotation_vector_of(r);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(v[k], cases["rotation_vectors"][c][k].get<double>(), 1e-5) << "case " << c << ", component " << k;
    }
}

TEST(RotationVectors, SpecialRotations)
{
    const std::array<float, 9> identity {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The angle is zero and the axis undefined; the result must be a zero vector, not the NaN of a
    // division by zero length.
    EXPECT_EQ(cm::rotation_vector_of(identity), (std::array<float, 3> {0, 0, 0}));
    // Half a turn about x: never (-pi, 0, 0).
    const std::array<float, 9> half_turn {1, 0, 0, 0, -1, 0, 0, 0, -1};
    EXPECT_EQ(cm::rotation_vector_of(half_turn), (std::array<float, 3> {std::numbers::pi_v<float>, 0, 0}));
    // -170 degrees about y: the axis flips with w < 0 and the angle stays below pi.
    const double a = -170.0 * pi / 180.0;
    const std::array<float, 9> about_y {static_cast<float>(std::cos(a)), 0, static_cast<float>(std::sin(a)), 0, 1, 0,
                                        static_cast<float>(-std::sin(a)), 0, static_cast<float>(std::cos(a))};
    const std::array<float, 3> v = cm::rotation_vector_of(about_y);
    EXPECT_NEAR(v[1], -2.967059725, 1e-6);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[2], 0.0f);
    // One NaN on the diagonal is enough to make all three components NaN, so a damaged rotation
    // cannot pass as a partly valid vector.
    const std::array<float, 9> with_nan {1, 0, 0, 0, nan, 0, 0, 0, 1};
    for (const float c : cm::rotation_vector_of(with_nan))
        EXPECT_TRUE(std::isnan(c));
}

TEST(RotationVectors, OfASequenceFillThreeRuns)
{
    const std::vector<float> t = transform_sequence({{0, -1, 0, 5, 1, 0, 0, 5, 0, 0, 1, 5, 0, 0, 0, 1},
                                                      {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
    // Starts at -1 so that a value left unwritten shows up. With two samples, v[4] is the z
    // component of sample 0, a quarter turn about z. The translation of 5 must have no effect, and
    // sample 1 is the identity and stays zero.
    std::vector<float> v(6, -1.0f);
    cm::rotation_vectors(v.data(), t.data(), 2);
    EXPECT_NEAR(v[4], pi / 2, 1e-6);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_EQ(v[3], 0.0f);
    EXPECT_EQ(v[5], 0.0f);
}

} // namespace
