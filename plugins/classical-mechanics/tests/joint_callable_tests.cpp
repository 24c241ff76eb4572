// "classical-mechanics.euler-angles" and "classical-mechanics.rotation-vector" evaluated through
// the host on segment poses of an in-memory store.
#include "fixtures.h"
#include "plugin_support.h"
#include "store_support.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using classical_mechanics_testing::ClassicalMechanicsPlugin;
using classical_mechanics_testing::floats;
using classical_mechanics_testing::load_fixture;
using classical_mechanics_testing::read_set;
using classical_mechanics_testing::write_scalar;
using classical_mechanics_testing::write_set;
using nlohmann::json;
using strings = std::vector<std::string>;

// Fills every element of a pose to mark a sample as occluded.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr double pi = std::numbers::pi;
// Factor from radians to degrees: 0.1 rad times this is about 5.73.
constexpr double degrees = 180.0 / pi;

// The angle is in radians and the axis is 0, 1 or 2 for x, y or z, the same numbering as in
// "Sequence", so {2, 0, 1} corresponds to elementary(2, ..) * elementary(0, ..) * elementary(1,
// ..) about moving axes.
Eigen::Matrix3d elementary(int axis, double angle)
{
    return Eigen::AngleAxisd(angle, Eigen::Vector3d::Unit(axis)).toRotationMatrix();
}

// The sixteen runs of n poses with those rotations and a translation that must not matter.
std::vector<float> poses(const std::vector<Eigen::Matrix3d>& rotations)
{
    const std::size_t n = rotations.size();
    // The zeros also serve as the first three elements of the bottom row, which the loops below
    // never touch.
    std::vector<float> runs(16 * n, 0.0f);
    for (std::size_t s = 0; s < n; ++s)
    {
        for (std::size_t r = 0; r < 3; ++r)
        {
            // Element (r, c) of sample s goes to (4 r + c) n + s. With two poses, element (1, 2)
            // of the second one lands at 6 * 2 + 1 = 13.
            for (std::size_t c = 0; c < 3; ++c)
                runs[(4 * r + c) * n + s] = static_cast<float>(rotations[s](static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c)));
            // The translation differs by row and by sample, for example 0.75 for row 2 of sample
            // 1, so a computation that let it leak into the angles would give visibly wrong
            // values.
            runs[(4 * r + 3) * n + s] = 0.25f * static_cast<float>(r + s);
        }
        runs[15 * n + s] = 1.0f;
    }
    return runs;
}

// Angle differences are taken modulo 2 pi.
void expect_angles_near(const std::vector<float>& actual, const std::vector<float>& expected, double tolerance,
                        const std::string& what)
{
    // The sizes are asserted first because the loop indexes both arrays by the length of the
    // actual one.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    // The remainder brings a difference into [-pi, pi], so 3.1415 and -3.1415, nearly a full turn
    // apart as numbers, count as almost equal. This holds for radians only; the tests in degrees
    // compare directly.
    for (std::size_t k = 0; k < actual.size(); ++k)
        EXPECT_NEAR(std::remainder(actual[k] - expected[k], 2 * pi), 0.0, tolerance) << what << ": value " << k;
}

// Sets up segments under "In" and reads joints under "Out". A joint is named after its segment
// followed by the reference segment, or by "Global" when no reference is in use, as in
// "ThighPelvis" and "ThighGlobal".
class JointCallables : public ClassicalMechanicsPlugin
{
protected:
    // A segment of the source group "In": its poses as Segments/<name>/T_SCS.
    void add_segment(const std::string& name, const std::vector<float>& runs)
    {
        // The length of runs has to be a multiple of 16, one run of n samples for each element of
        // the 4x4 pose.
        const auto n = static_cast<std::int64_t>(runs.size() / 16);
        ostrana::data_set set = write_set(trial.create_group("In/Segments/" + name), "T_SCS", {4, 4, n}, runs);
        write_scalar(set, "SampleRate", ostrana::data_type::dt_float64, 200.0);
        write_scalar(set, "StartTime", ostrana::data_type::dt_float64, 0.5);
    }

    // Holds the arguments that the tests always supply. Optional ones such as "SegmentReference",
    // "Degrees", "Offsets" and "Opposites" are added by the test that needs them.
    static json euler_request(const strings& segments, const std::vector<int>& sequence, bool intrinsic = true)
    {
        return {{"callable_unit", "classical-mechanics.euler-angles"},
                {"SourceGroup", "In"},
                {"DestinationGroup", "Out"},
                {"SegmentsList", segments},
                {"Sequence", sequence},
                {"IntrinsicRotations", intrinsic}};
    }

    static json rotation_request(const strings& segments)
    {
        return {{"callable_unit", "classical-mechanics.rotation-vector"},
                {"SourceGroup", "In"},
                {"DestinationGroup", "Out"},
                {"SegmentsList", segments}};
    }

    // A failed ASSERT returns from this helper only. The calling test carries on, and its later
    // lookups then fail as well.
    void run(const json& configuration)
    {
        const pembrix::status status = evaluate(configuration);
        ASSERT_TRUE(status) << status.message("\n - ");
    }

    ostrana::data_group joint(const std::string& name) const { return trial.retrieve_group("Out/Joints/" + name); }

    // A missing "Joints" group counts as no joints, so this can be asked after a failed run, when
    // joint() would have nothing to retrieve.
    strings joints() const
    {
        return trial.exists_group("Out/Joints") ? trial.retrieve_group("Out/Joints").list_group_children_name() : strings {};
    }

    std::string text_attribute(const ostrana::data_set& set, const std::string& name) const
    {
        return set.retrieve_attribute(name).read<std::string>();
    }
};

// ---- Euler angles -------------------------------------------------------------------------------

TEST_F(JointCallables, EulerAnglesAgreeWithSciPyRelativeToAReferenceAndInTheGlobalFrame)
{
    const json fixture = load_fixture("axis_angles.json")["joint"];
    add_segment("Pelvis", floats(fixture["reference"]));
    add_segment("Thigh", floats(fixture["segment"]));

    // The axis numbers 2, 0, 1 stand for Z, X, Y, which selects the "ZXY" expectation of the
    // fixture.
    json relative = euler_request({"Thigh"}, {2, 0, 1});
    relative["SegmentReference"] = "Pelvis";
    run(relative);
    expect_angles_near(read_set(joint("ThighPelvis"), "EulerAngles"), floats(fixture["relative"]["ZXY"]), 1e-5, "ZXY");

    // About the fixed axes: rows still in the order of the given sequence.
    json fixed = euler_request({"Thigh"}, {2, 0, 1}, false);
    fixed["SegmentReference"] = "Pelvis";
    // A destination of its own keeps this result from going to the "ThighPelvis" joint already
    // written to "Out" by the previous run.
    fixed["DestinationGroup"] = "Fixed";
    run(fixed);
    const ostrana::data_group fixed_joint = trial.retrieve_group("Fixed/Joints/ThighPelvis");
    expect_angles_near(read_set(fixed_joint, "EulerAngles"), floats(fixture["relative"]["zxy"]), 1e-5, "zxy");
    // The case of the letters records the kind of rotation: lower case for fixed axes, upper case
    // for moving ones.
    EXPECT_EQ(text_attribute(fixed_joint.retrieve_set("EulerAngles"), "Sequence"), "zxy");

    // No reference is given this time, so the result goes to "ThighGlobal" and can share "Out"
    // with the relative joint.
    run(euler_request({"Thigh"}, {2, 0, 1}));
    expect_angles_near(read_set(joint("ThighGlobal"), "EulerAngles"), floats(fixture["global"]["ZXY"]), 1e-5, "global");
    EXPECT_EQ(core_problems(), strings {});
}

TEST_F(JointCallables, EulerAnglesDescribeTheirSetAndJoint)
{
    // Turning about x alone puts the whole rotation into the first angle of the XYZ sequence, so
    // the expected values are known without a fixture.
    add_segment("Thigh", poses({elementary(0, 0.1), elementary(0, 0.2), elementary(0, 0.3)}));
    json configuration = euler_request({"Thigh"}, {0, 1, 2});
    configuration["Degrees"] = true;
    run(configuration);
    const ostrana::data_set set = joint("ThighGlobal").retrieve_set("EulerAngles");
    // Three angles by one column by three samples: the first dimension is the angle and the last
    // is time, although both happen to be 3 here.
    EXPECT_EQ(set.shape(false).dimensions(), (std::vector<std::int64_t> {3, 1, 3}));
    EXPECT_EQ(set.retrieve_attribute("SampleRate").read<double>(), 200.0);
    EXPECT_EQ(set.retrieve_attribute("StartTime").read<double>(), 0.5);
    EXPECT_EQ(text_attribute(set, "MetricType"), "Angle");
    EXPECT_EQ(text_attribute(set, "Sequence"), "XYZ");
    EXPECT_EQ(text_attribute(set, "Unit"), "deg");
    // This attribute is on the group of the joint, while the others are on the set.
    EXPECT_EQ(joint("ThighGlobal").retrieve_attribute("DeviceType").read<std::string>(), "Joint");
    const std::vector<float> angles = read_set(joint("ThighGlobal"), "EulerAngles");
    // The first three values are the run of the first angle over the samples: 0.1, 0.2 and 0.3
    // rad, or about 5.73, 11.46 and 17.19 degrees.
    for (int s = 0; s < 3; ++s)
        EXPECT_NEAR(angles[static_cast<std::size_t>(s)], 0.1 * (s + 1) * degrees, 1e-4);
}

TEST_F(JointCallables, OffsetsAreInOutputUnitsAndNegationFollowsThem)
{
    // Z 0.3, X -0.2, Y 0.6 about the moving axes.
    add_segment("Thigh", poses({elementary(2, 0.3) * elementary(0, -0.2) * elementary(1, 0.6)}));
    json configuration = euler_request({"Thigh"}, {2, 0, 1});
    configuration["Degrees"] = true;
    // With "Degrees" on, these are degrees, one per angle of the sequence for the single segment
    // listed.
    configuration["Offsets"] = {10, 0, -5};
    configuration["Opposites"] = {1};
    run(configuration);
    const std::vector<float> angles = read_set(joint("ThighGlobal"), "EulerAngles");
    ASSERT_EQ(angles.size(), 3u);
    // 0.3 rad is 17.19 degrees, plus 10 is 27.19, negated -27.19. Negating before adding the
    // offset would give -7.19 instead, so this value fixes the order of the two steps.
    EXPECT_NEAR(angles[0], -(0.3 * degrees + 10), 1e-4);
    EXPECT_NEAR(angles[1], 0.2 * degrees, 1e-4);
    EXPECT_NEAR(angles[2], -(0.6 * degrees - 5), 1e-4);
}

TEST_F(JointCallables, ASkippedEntryLeavesTheLaterOnesTheirOwnOffsetsAndFlags)
{
    add_segment("Foot", poses({elementary(0, 0.5)}));
    add_segment("Shank", poses({elementary(0, 0.5)}));
    // "Thigh" is not in the store. It stands in the middle so that an entry after the gap shows
    // how offsets and flags are indexed.
    json configuration = euler_request({"Foot", "Thigh", "Shank"}, {0, 1, 2});
    // Three offsets per entry of the list: 1 to 3 for "Foot", 4 to 6 for "Thigh" and 7 to 9 for
    // "Shank".
    configuration["Offsets"] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    configuration["Opposites"] = {0, 0, 1};
    run(configuration);
    EXPECT_EQ(joints(), (strings {"FootGlobal", "ShankGlobal"}));
    const std::vector<float> foot = read_set(joint("FootGlobal"), "EulerAngles");
    const std::vector<float> shank = read_set(joint("ShankGlobal"), "EulerAngles");
    ASSERT_EQ(shank.size(), 3u);
    EXPECT_NEAR(foot[0], 1.5, 1e-6);
    EXPECT_NEAR(foot[1], 2.0, 1e-6);
    EXPECT_NEAR(foot[2], 3.0, 1e-6);
    // -(0.5 + 7) = -7.5. If positions were counted over the joints written rather than over the
    // list, "Shank" would take the offset 4 and the flag 0 and read 4.5.
    EXPECT_NEAR(shank[0], -7.5, 1e-6);
    EXPECT_NEAR(shank[1], -8.0, 1e-6);
    EXPECT_NEAR(shank[2], -9.0, 1e-6);
    EXPECT_EQ(core_problems(), strings {"warning: Invalid segment name: 'Thigh' while trying to compute euler angles"});
}

// Each case spoils one part of an otherwise valid request, and the run must then fail with exactly
// the paired message and leave no joint behind.
TEST_F(JointCallables, EulerArgumentsAreCheckedBeforeAnythingIsWritten)
{
    struct failure
    {
        json changes;
        std::string message;
    };
    // The messages are compared in full, so a change to the callable's wording has to be repeated
    // here.
    const std::string offsets = "'Offsets' fragment must either be empty or 3x the size of 'SegmentsList'.";
    const std::string opposites = "'Opposites' fragment must either en empty or the size of 'SegmentsList'";
    const std::string flags = "Elements in 'Opposites' fragment must be 0 or 1.";
    const std::string count = "Incorrect number of elements in the parameter 'Sequence' which must be exactly equal to 3.";
    const std::string adjacent = "Invalid sequence. The value for adjacent axes cannot be the same.";
    // The request lists two segments, so valid offsets would number six and valid flags two. The
    // second case empties the list instead: three offsets are then still too many, so an empty
    // list does not bypass the check.
    const failure cases[] = {
        {{{"Offsets", {1, 2, 3}}}, offsets},
        {{{"SegmentsList", json::array()}, {"Offsets", {1, 2, 3}}}, offsets},
        {{{"Opposites", {1}}}, opposites},
        {{{"Opposites", {0, -1}}}, flags},
        {{{"Opposites", {2, 0}}}, flags},
        {{{"Sequence", {0, 1}}}, count},
        {{{"Sequence", {0, 1, 2, 0}}}, count},
        {{{"Sequence", {0, 0, 1}}}, adjacent},
        {{{"Sequence", {0, 1, 1}}}, adjacent},
        {{{"Sequence", {0, 3, 1}}}, "Invalid sequence. The axis value 3 is not one of 0 (X), 1 (Y) or 2 (Z)."},
        {{{"Sequence", {-1, 0, 1}}}, "Invalid sequence. The axis value -1 is not one of 0 (X), 1 (Y) or 2 (Z)."},
        {{{"SourceGroup", "Nowhere"}}, "Invalid source group."},
    };
    // Both segments have usable poses, so a failure can only come from the changed argument.
    add_segment("Thigh", poses({elementary(0, 0.5)}));
    add_segment("Shank", poses({elementary(0, 0.5)}));
    for (const failure& c : cases)
    {
        SCOPED_TRACE(c.changes.dump());
        json configuration = euler_request({"Thigh", "Shank"}, {0, 1, 2});
        // update() replaces the whole value of a key, so an array in a case stands in for the
        // default array and is not merged with it.
        configuration.update(c.changes);
        const pembrix::status status = evaluate(configuration);
        EXPECT_EQ(status.value(), 32);
        EXPECT_EQ(status.contextual_messages(),
                  (strings {"Failure(s) when evaluating callable 'classical-mechanics.euler-angles@0.0.0':", c.message}));
        // The store is shared by all cases, so a joint written by one would also show up in the
        // ones after it.
        EXPECT_EQ(joints(), strings {});
    }
}

TEST_F(JointCallables, RepeatedFirstAxesAndAnEmptyListAreAccepted)
{
    // The middle angle, 0.8, lies well inside 0 to pi. At either end the first and last rotations
    // would share an axis and could not be told apart.
    add_segment("Thigh", poses({elementary(0, 0.3) * elementary(1, 0.8) * elementary(0, -0.4)}));
    // An empty list of segments is a successful run that writes nothing, not an error.
    run(euler_request({}, {0, 1, 2}));
    EXPECT_EQ(joints(), strings {});
    for (const bool intrinsic : {true, false})
    {
        json configuration = euler_request({"Thigh"}, {0, 1, 0}, intrinsic);
        // Separate destinations make sure that each reading comes from its own run.
        configuration["DestinationGroup"] = intrinsic ? "Moving" : "Fixed";
        run(configuration);
        // A proper sequence reversed is itself, so both read (0.3, 0.8, -0.4) or its reverse.
        const std::vector<float> angles = read_set(trial.retrieve_group(std::string(intrinsic ? "Moving" : "Fixed") + "/Joints/ThighGlobal"), "EulerAngles");
        // About fixed axes the rightmost factor of the product acts first, so the first angle is
        // -0.4 and the last 0.3.
        const std::vector<float> expected = intrinsic ? std::vector<float> {0.3f, 0.8f, -0.4f} : std::vector<float> {-0.4f, 0.8f, 0.3f};
        expect_angles_near(angles, expected, 1e-6, intrinsic ? "XYX" : "xyx");
    }
    // Only acceptance is checked for ZXZ, not the angles.
    run(euler_request({"Thigh"}, {2, 0, 2}));
    EXPECT_EQ(joints(), strings {"ThighGlobal"});
}

TEST_F(JointCallables, EulerAnglesSkipWhatTheyCannotUseAndGoOn)
{
    // The reference has two samples, which sets the length that the other segments have to match.
    add_segment("Pelvis", poses({elementary(0, 0.1), elementary(0, 0.2)}));
    add_segment("Thigh", poses({elementary(0, 0.1), elementary(0, 0.2)}));
    add_segment("Long", poses({elementary(0, 0.1), elementary(0, 0.2), elementary(0, 0.3)}));
    // Holds plain 3x3 rotations, two samples in 18 values, where 4x4 poses are needed.
    write_set(trial.create_group("In/Segments/Flat"), "T_SCS", {3, 3, 2}, std::vector<float>(18, 0.0f));

    json configuration = euler_request({"Thigh", "Flat", "Long"}, {0, 1, 2});
    configuration["SegmentReference"] = "Pelvis";
    run(configuration);
    EXPECT_EQ(joints(), strings {"ThighPelvis"});
    // The messages come in the order of the list. Unlike a missing segment, which is a warning, an
    // unusable shape or length is an error, yet the run still succeeds.
    EXPECT_EQ(core_problems(), (strings {"error: Invalid shape to compute euler angles for the segment 'Flat'",
                                         "error: Number of samples for segment 'Long' did not match reference segment"}));
}

TEST_F(JointCallables, AReferenceThatCannotBeUsedLeavesTheGlobalFrame)
{
    add_segment("Thigh", poses({elementary(0, 0.5)}));
    // This reference can be found but has the wrong shape, whereas "Pelvis" is not in the store at
    // all; each has its own warning.
    write_set(trial.create_group("In/Segments/Flat"), "T_SCS", {3, 3, 1}, std::vector<float>(9, 0.0f));
    for (const auto& [reference, warning] : {std::pair {"Pelvis", "warning: Could not find provided segment reference set."},
                                              std::pair {"Flat", "warning: Provided segment reference set did not have the proper dimensions."}})
    {
        SCOPED_TRACE(reference);
        // Clearing the output makes sure that the joint found below was written in this pass.
        trial.delete_group("Out");
        // The list of problems grows over the evaluations of a test, so its length is noted here
        // and only what was added afterwards is compared.
        const std::size_t before = core_problems().size();
        json configuration = euler_request({"Thigh"}, {0, 1, 2});
        configuration["SegmentReference"] = reference;
        run(configuration);
        EXPECT_EQ(joints(), strings {"ThighGlobal"});
        // The pose itself comes back, 0.5 about x, which shows that nothing of the rejected
        // reference was applied.
        EXPECT_NEAR(read_set(joint("ThighGlobal"), "EulerAngles")[0], 0.5, 1e-6);
        const strings problems = core_problems();
        EXPECT_EQ(strings(problems.begin() + static_cast<std::ptrdiff_t>(before), problems.end()), strings {warning});
    }
}

TEST_F(JointCallables, ASourceWithoutSegmentsGetsAnEmptyOne)
{
    // The source group exists but has no "Segments" inside. The evaluation adds that group to the
    // source, then treats the segment as missing and succeeds.
    trial.create_group("In");
    run(euler_request({"Thigh"}, {0, 1, 2}));
    EXPECT_TRUE(trial.exists_group("In/Segments"));
    EXPECT_EQ(core_problems(), strings {"warning: Invalid segment name: 'Thigh' while trying to compute euler angles"});
}

TEST_F(JointCallables, AnOccludedSampleStaysNaNThroughOffsetsAndNegation)
{
    std::vector<float> runs = poses({elementary(0, 0.1), elementary(0, 0.2), elementary(0, 0.3)});
    // With three samples per run, k * 3 + 1 is the middle sample of element k, so the loop blanks
    // the whole second pose, bottom row included.
    for (std::size_t k = 0; k < 16; ++k)
        runs[k * 3 + 1] = nan;
    add_segment("Thigh", runs);
    json configuration = euler_request({"Thigh"}, {0, 1, 2});
    configuration["Offsets"] = {1, 1, 1};
    configuration["Opposites"] = {1};
    run(configuration);
    const std::vector<float> angles = read_set(joint("ThighGlobal"), "EulerAngles");
    ASSERT_EQ(angles.size(), 9u);
    // For angle a, the samples are at 3 a, 3 a + 1 and 3 a + 2. Only the middle one may be NaN;
    // its neighbours have to stay unaffected.
    for (std::size_t a = 0; a < 3; ++a)
    {
        EXPECT_TRUE(std::isnan(angles[3 * a + 1])) << a;
        EXPECT_FALSE(std::isnan(angles[3 * a])) << a;
        EXPECT_FALSE(std::isnan(angles[3 * a + 2])) << a;
    }
    // -(0.1 + 1) = -1.1 and, for the third sample, -(0.3 + 1) = -1.3: the samples around the gap
    // still get both the offset and the negation.
    EXPECT_NEAR(angles[0], -1.1, 1e-6);
    EXPECT_NEAR(angles[2], -1.3, 1e-6);
}

// ---- Rotation vectors ---------------------------------------------------------------------------

TEST_F(JointCallables, RotationVectorsAgreeWithSciPy)
{
    const json fixture = load_fixture("axis_angles.json")["joint"];
    add_segment("Pelvis", floats(fixture["reference"]));
    add_segment("Thigh", floats(fixture["segment"]));
    json relative = rotation_request({"Thigh"});
    relative["SegmentReference"] = "Pelvis";
    // Both runs write to "Out" without meeting, since one joint is named "ThighPelvis" and the
    // other "ThighGlobal".
    run(relative);
    run(rotation_request({"Thigh"}));
    const std::vector<float> expected_relative = floats(fixture["relative"]["rotation_vector"]);
    const std::vector<float> expected_global = floats(fixture["global"]["rotation_vector"]);
    const std::vector<float> actual_relative = read_set(joint("ThighPelvis"), "RotationVector");
    const std::vector<float> actual_global = read_set(joint("ThighGlobal"), "RotationVector");
    ASSERT_EQ(actual_relative.size(), expected_relative.size());
    ASSERT_EQ(actual_global.size(), expected_global.size());
    // One index serves both pairs of arrays, so the relative and global expectations of the
    // fixture need to have the same length.
    for (std::size_t k = 0; k < expected_relative.size(); ++k)
    {
        EXPECT_NEAR(actual_relative[k], expected_relative[k], 1e-5) << "relative " << k;
        EXPECT_NEAR(actual_global[k], expected_global[k], 1e-5) << "global " << k;
    }
    EXPECT_EQ(core_problems(), strings {});
}

TEST_F(JointCallables, RotationVectorsInDegreesAndTheirDescription)
{
    // A quarter turn about z followed by no rotation, against a reference that holds the quarter
    // turn in both samples.
    add_segment("Thigh", poses({elementary(2, pi / 2), Eigen::Matrix3d::Identity()}));
    add_segment("Pelvis", poses({elementary(2, pi / 2), elementary(2, pi / 2)}));
    json configuration = rotation_request({"Thigh", "Pelvis"});
    configuration["Degrees"] = true;
    // "Pelvis" is both the reference and an entry of the list, which is allowed and gives the
    // joint "PelvisPelvis".
    configuration["SegmentReference"] = "Pelvis";
    run(configuration);
    const ostrana::data_set set = joint("ThighPelvis").retrieve_set("RotationVector");
    EXPECT_EQ(set.shape(false).dimensions(), (std::vector<std::int64_t> {3, 1, 2}));
    EXPECT_EQ(text_attribute(set, "Unit"), "deg");
    EXPECT_EQ(text_attribute(set, "MetricType"), "Angle");
    EXPECT_EQ(set.retrieve_attribute("SampleRate").read<double>(), 200.0);
    EXPECT_EQ(set.retrieve_attribute("StartTime").read<double>(), 0.5);
    // Here the rotation vector differs from the Euler angles, which mark the group of the joint as
    // a "Joint".
    EXPECT_FALSE(joint("ThighPelvis").exists_attribute("DeviceType"));
    // Sample 0: the same pose as the reference; sample 1: a quarter turn back about z.
    const std::vector<float> v = read_set(joint("ThighPelvis"), "RotationVector");
    // Components come as runs of two samples, x x y y z z, so the -90 in last place is z of sample
    // 1.
    const std::vector<float> expected {0, 0, 0, 0, 0, -90};
    for (std::size_t k = 0; k < 6; ++k)
        EXPECT_NEAR(v[k], expected[k], 1e-4) << k;
    // A segment relative to itself has no rotation, so every component is zero whatever the pose.
    for (const float c : read_set(joint("PelvisPelvis"), "RotationVector"))
        EXPECT_NEAR(c, 0.0, 1e-5);
}

TEST_F(JointCallables, RotationVectorsSkipWhatTheyCannotUseAndGoOn)
{
    add_segment("Thigh", poses({Eigen::Matrix3d::Identity()}));
    write_set(trial.create_group("In/Segments/Flat"), "T_SCS", {4, 1, 1}, std::vector<float>(4, 0.0f));
    // "Foot" and the reference "Pelvis" are not in the store and "Flat" has the shape 4x1x1; the
    // usable segment comes last, so it is reached only if the run goes on past the others.
    json configuration = rotation_request({"Foot", "Flat", "Thigh"});
    configuration["SegmentReference"] = "Pelvis";
    run(configuration);
    EXPECT_EQ(joints(), strings {"ThighGlobal"});
    EXPECT_EQ(read_set(joint("ThighGlobal"), "RotationVector"), (std::vector<float> {0, 0, 0}));
    // The warning about the reference comes first because it concerns the whole run; those about
    // the segments follow in the order of the list.
    EXPECT_EQ(core_problems(), (strings {"warning: Could not find provided segment reference set.",
                                         "warning: Invalid segment name: 'Foot' while trying to compute rotation vector",
                                         "error: Invalid shape to compute rotation vector for the segment 'Flat'"}));
}

// ---- Both, run again ----------------------------------------------------------------------------

TEST_F(JointCallables, RunAgainIntoTheSameDestinationTheyUpdateTheirSets)
{
    for (const auto& [callable, leaf] : {std::pair {"euler", "EulerAngles"}, std::pair {"rotation", "RotationVector"}})
    {
        SCOPED_TRACE(callable);
        // The second callable starts from a clean store instead of meeting the groups left by the
        // first.
        for (const char* group : {"In", "Out"})
            if (trial.exists_group(group))
                trial.delete_group(group);
        // The capture makes a std::string of the name. As the plain character pointer held by the
        // pair, == "euler" would compare addresses and not text.
        const auto request = [&, callable = std::string(callable)](bool in_degrees) {
            json configuration = callable == "euler" ? euler_request({"Thigh"}, {0, 1, 2}) : rotation_request({"Thigh"});
            configuration["Degrees"] = in_degrees;
            return configuration;
        };
        add_segment("Thigh", poses({elementary(0, 0.1), elementary(0, 0.2), elementary(0, 0.3)}));
        // The first run leaves three samples in radians, the state that the later runs have to
        // replace.
        run(request(false));
        // Another trial of fewer samples, then one of more, in the other unit.
        for (const std::size_t n : {2u, 4u})
        {
            SCOPED_TRACE(n);
            // Only the input is replaced; "Out" has to survive, since updating its sets is what is
            // being tested.
            trial.delete_group("In");
            std::vector<Eigen::Matrix3d> rotations;
            // The new angles are negative, from -0.5 downwards, so they cannot be confused with
            // the 0.1 to 0.3 of the first run.
            for (std::size_t s = 0; s < n; ++s)
                rotations.push_back(elementary(0, -0.5 - 0.1 * static_cast<double>(s)));
            add_segment("Thigh", poses(rotations));
            run(request(true));
            const ostrana::data_set set = joint("ThighGlobal").retrieve_set(leaf);
            EXPECT_EQ(set.shape(false).dimensions(), (std::vector<std::int64_t> {3, 1, static_cast<std::int64_t>(n)}));
            EXPECT_EQ(text_attribute(set, "Unit"), "deg");
            const std::vector<float> values = read_set(joint("ThighGlobal"), leaf);
            ASSERT_EQ(values.size(), 3 * n);
            // For a turn about x alone, the first Euler angle and the x component of the rotation
            // vector are the same number, so one expectation serves both callables. Sample 1 is
            // -0.6 rad, about -34.38 degrees.
            for (std::size_t s = 0; s < n; ++s)
                EXPECT_NEAR(values[s], (-0.5 - 0.1 * static_cast<double>(s)) * degrees, 1e-3) << s;
        }
        // Replacing its own earlier result is routine for a callable and is not reported.
        EXPECT_EQ(core_problems(), strings {});
    }
}

TEST_F(JointCallables, ASetThisCallableDidNotWriteIsLeftAndTheOtherJointsAreWritten)
{
    add_segment("Thigh", poses({elementary(0, 0.1), elementary(0, 0.2)}));
    add_segment("Shank", poses({elementary(0, 0.1), elementary(0, 0.2)}));
    for (const auto& [request, leaf] : {std::pair {euler_request({"Shank", "Thigh"}, {0, 1, 2}), "EulerAngles"},
                                        std::pair {rotation_request({"Shank", "Thigh"}), "RotationVector"}})
    {
        SCOPED_TRACE(leaf);
        // Removes what the previous callable wrote, so "ShankGlobal" below has to come from this
        // pass.
        trial.delete_group("Out");
        // Nine rows instead of three, all sevens: neither the shape nor the values could be a
        // result of the callable.
        write_set(trial.create_group("Out/Joints/ThighGlobal"), leaf, {9, 1, 2}, std::vector<float>(18, 7.0f));
        const pembrix::status status = evaluate(request);
        ASSERT_TRUE(status) << status.message("\n - ");
        const std::string unit = request["callable_unit"];
        // The message names the callable without its plugin prefix, so
        // "classical-mechanics.euler-angles" is cut down to "euler-angles".
        EXPECT_EQ(core_problems().back(),
                  left_where_result_goes("ThighGlobal/" + std::string(leaf), unit.substr(std::string("classical-mechanics.").size())));
        EXPECT_EQ(read_set(joint("ThighGlobal"), leaf), std::vector<float>(18, 7.0f));
        // Nor does the joint's group take an attribute.
        EXPECT_FALSE(joint("ThighGlobal").exists_attribute("DeviceType"));
        // The obstacle concerns one joint only; the other segment of the same request still gets
        // its result.
        EXPECT_TRUE(joint("ShankGlobal").exists_set(leaf));
    }
}

TEST_F(JointCallables, RotationVectorsNeedTheSourceGroup)
{
    // The store is empty, so "In" itself is absent. That ends the run with a failure, whereas a
    // missing segment only causes a warning.
    const pembrix::status status = evaluate(rotation_request({"Thigh"}));
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(status.contextual_messages(),
              (strings {"Failure(s) when evaluating callable 'classical-mechanics.rotation-vector@0.0.0':", "Invalid source group."}));
}

} // namespace
