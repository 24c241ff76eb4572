// "classical-mechanics.straight-progression-axis" evaluated through the host: the reference
// segment found from the hints, the frame written, and runs that cannot give one.
#include "plugin_support.h"
#include "store_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using classical_mechanics_testing::ClassicalMechanicsPlugin;
using classical_mechanics_testing::read_set;
using classical_mechanics_testing::write_scalar;
using classical_mechanics_testing::write_set;
using nlohmann::json;
using strings = std::vector<std::string>;
using vector3 = std::array<float, 3>;

// NaN compares unequal to itself, so results are checked with std::isnan rather than against this
// constant.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Poses whose origins move from `from` to `to` over n samples (identity rotation); samples listed
// in `unknown` have a NaN origin.
std::vector<float> moving_poses(std::int64_t n, vector3 from, vector3 to, const std::vector<std::int64_t>& unknown = {})
{
    // The 4 x 4 x n set is row-major with time last: matrix entry e = 4 * row + column fills the n
    // values from e * n. The diagonal is therefore entries 0, 5, 10 and 15, and the origin is
    // entries 3, 7 and 11.
    std::vector<float> out(static_cast<std::size_t>(16 * n), 0.0f);
    for (std::int64_t k = 0; k < n; ++k)
    {
        for (const int diagonal : {0, 5, 10, 15})
            out[static_cast<std::size_t>(diagonal * n + k)] = 1.0f;
        // The fraction runs from 0 at the first sample to 1 at the last. A single sample stays at
        // the start, which avoids dividing 0 by 0.
        const float s = n > 1 ? static_cast<float>(k) / static_cast<float>(n - 1) : 0.0f;
        for (int i = 0; i < 3; ++i)
            out[static_cast<std::size_t>((4 * i + 3) * n + k)] = from[static_cast<std::size_t>(i)] + s * (to[static_cast<std::size_t>(i)] - from[static_cast<std::size_t>(i)]);
    }
    // Blanking comes after the interpolation, which would otherwise overwrite it. The rotation
    // entries keep their identity values, so a sample counts as unknown through its origin alone.
    for (const std::int64_t k : unknown)
        for (int i = 0; i < 3; ++i)
            out[static_cast<std::size_t>((4 * i + 3) * n + k)] = nan;
    return out;
}

class StraightProgressionAxis : public ClassicalMechanicsPlugin
{
protected:
    // Adds a segment under the source group. Without explicit dimensions the sample count comes
    // from the number of values, for example 112 / 16 = 7; a test passes its own to get a set of
    // the wrong shape. The rate of 120 and the start time of 1.5 are what the written frame is
    // expected to carry.
    void add_reference(const std::string& name, const std::vector<float>& poses, std::vector<std::int64_t> dimensions = {})
    {
        if (dimensions.empty())
            dimensions = {4, 4, static_cast<std::int64_t>(poses.size() / 16)};
        ostrana::data_set set = write_set(trial.create_group("In/Segments/" + name), "T_SCS", dimensions, poses);
        write_scalar(set, "SampleRate", ostrana::data_type::dt_float64, 120.0);
        write_scalar(set, "StartTime", ostrana::data_type::dt_float64, 1.5);
    }

    // The default hints start with a segment that the tests do not create, so a default request
    // also has to pass over a missing hint before it reaches the pelvis.
    static json request(const strings& hints = {"Missing", "Pelvis"})
    {
        return {{"callable_unit", "classical-mechanics.straight-progression-axis"},
                {"SourceGroup", "In"},
                {"DestinationGroup", "Out"},
                {"SegmentReferenceHints", hints}};
    }

    ostrana::data_group progression() const { return trial.retrieve_group("Out/Segments/Progression"); }

    // Column c of the rotation at sample k of the written frame.
    vector3 column(std::size_t c, std::int64_t k = 0) const
    {
        // Needs a written frame with more than k samples, since an absent set would leave nothing
        // to index. Row r of column c is the run of entry 4 * r + c.
        const std::vector<float> pose = read_set(progression(), "T_SCS");
        const std::size_t n = pose.size() / 16;
        return {pose[(0 * 4 + c) * n + static_cast<std::size_t>(k)], pose[(1 * 4 + c) * n + static_cast<std::size_t>(k)],
                pose[(2 * 4 + c) * n + static_cast<std::size_t>(k)]};
    }

    // Copies the host's problem lines into a plain vector of strings, so that a test can compare
    // the whole list, order included, with a braced one.
    strings warnings() const
    {
        strings out;
        for (const std::string& line : core_problems())
            out.push_back(line);
        return out;
    }

    // Gives an empty string when no text was read, so a missing value shows up as a failed
    // comparison instead of an access to an empty vector.
    std::string text_attribute(const ostrana::data_set& set, const std::string& name) const
    {
        std::vector<std::string> texts;
        set.retrieve_attribute(name).read_values(texts);
        return texts.empty() ? "" : texts.front();
    }
};

void expect_vector(const vector3& actual, const vector3& expected, const char* what)
{
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-6) << what << " component " << k;
}

TEST_F(StraightProgressionAxis, FollowsTheFirstUsableHintAndWritesAConstantFrame)
{
    const std::int64_t n = 7;
    // The first and last origins are unknown, so the direction has to come from samples 1 to 5,
    // where x goes from 750 to -250.
    add_reference("Pelvis", moving_poses(n, {1000, 400, 900}, {-500, 420, 903}, {0, 6}));
    ASSERT_TRUE(evaluate(request()));
    EXPECT_EQ(warnings(), strings {"warning: SegmentReferenceHint 'Missing' does not exist."});

    const ostrana::data_set set = progression().retrieve_set("T_SCS");
    EXPECT_EQ(set.shape(false).dimensions(), (std::vector<std::int64_t> {4, 4, n}));
    const std::vector<float> pose = read_set(progression(), "T_SCS");
    // Travel is mainly along -X, and the small y and z drift must not tilt the frame: u is exactly
    // -X. With w along +Z, v = w x u = -Y. The origin stays at zero, and the frame also covers the
    // two samples where the pelvis is unknown.
    const float expected[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (std::size_t e = 0; e < 16; ++e)
        for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k)
            EXPECT_NEAR(pose[e * n + k], expected[e], 1e-6) << "entry " << e << ", sample " << k;
    EXPECT_EQ(set.retrieve_attribute("SampleRate").read<double>(), 120.0);
    EXPECT_EQ(set.retrieve_attribute("StartTime").read<double>(), 1.5);
    EXPECT_EQ(text_attribute(set, "MetricType"), "Affinity");
    std::vector<std::string> device;
    progression().retrieve_attribute("DeviceType").read_values(device);
    EXPECT_EQ(device, strings {"Segment"});
}

TEST_F(StraightProgressionAxis, TheGivenGravityIsTheVerticalMadeUnitAndTheFrameARotation)
{
    add_reference("Pelvis", moving_poses(5, {1000, 0, 0}, {-500, 20, 3}));
    json configuration = request();
    // The direction is taken as given, pointing down, and only its length is removed: w = (0, 0,
    // -1). Then v = w x u = (0, 0, -1) x (-1, 0, 0) = (0, 1, 0).
    configuration["GravityDirection"] = {0, 0, -9.81};
    configuration["GlobalVerticalAxis"] = "+Y"; // not used, still valid
    ASSERT_TRUE(evaluate(configuration));
    expect_vector(column(0), {-1, 0, 0}, "u");
    expect_vector(column(1), {0, 1, 0}, "v");
    expect_vector(column(2), {0, 0, -1}, "w");

    // A vertical leaning towards the progression is straightened.
    configuration["GravityDirection"] = {-1.5, 0, 9.7};
    // The progression keeps its direction and the vertical gives way: w x u normalises to (0, -1,
    // 0), and u x v then gives w = (0, 0, 1), without the lean of -1.5 along x.
    ASSERT_TRUE(evaluate(configuration));
    expect_vector(column(0), {-1, 0, 0}, "u");
    expect_vector(column(1), {0, -1, 0}, "v");
    expect_vector(column(2), {0, 0, 1}, "w");
}

TEST_F(StraightProgressionAxis, TheMainAxisVPutsTheProgressionSecond)
{
    // Travel is mainly along +Y, which becomes v. With w = -Z, the remaining axis is u = v x w =
    // (0, 1, 0) x (0, 0, -1) = (-1, 0, 0), so the frame stays right-handed.
    add_reference("Pelvis", moving_poses(5, {0, 0, 0}, {10, 800, 5}));
    json configuration = request();
    configuration["MainAxis"] = "v";
    configuration["GlobalVerticalAxis"] = "-Z";
    ASSERT_TRUE(evaluate(configuration));
    expect_vector(column(0), {-1, 0, 0}, "u");
    expect_vector(column(1), {0, 1, 0}, "v");
    expect_vector(column(2), {0, 0, -1}, "w");
}

TEST_F(StraightProgressionAxis, AProgressionAlongTheVerticalFailsInsteadOfWritingAZeroColumn)
{
    add_reference("Pelvis", moving_poses(5, {0, 0, 0}, {10, 20, -900}));
    // A zero gravity has no direction of its own, yet the run still ends on the parallel case. The
    // second one leans only about 1.3 degrees from Z, which must also count as parallel.
    for (const json& gravity : {json {0, 0, 0}, json {0.2, 0.1, -9.81}})
    {
        json configuration = request();
        configuration["GravityDirection"] = gravity;
        const pembrix::status status = evaluate(configuration);
        EXPECT_EQ(status.value(), 32);
        EXPECT_EQ(status.contextual_messages().back(),
                  "The progression axis is along the vertical direction. Impossible to compute the progression frame.");
        // The failure has to come before the output set is created, so that no reader finds a
        // partial frame.
        EXPECT_FALSE(progression().exists_set("T_SCS"));
    }
}

TEST_F(StraightProgressionAxis, AGravityBeyondFloatRangeFails)
{
    add_reference("Pelvis", moving_poses(5, {0, 0, 0}, {900, 20, 0}));
    json configuration = request();
    // The value is finite as a double but far beyond the largest float, about 3.4e38, so a
    // finiteness check on the double alone would let it through.
    configuration["GravityDirection"] = {0, 0, -1e300};
    const pembrix::status status = evaluate(configuration);
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(status.contextual_messages().back(), "Invalid GravityDirection. Its values must be finite.");
}

TEST_F(StraightProgressionAxis, ASingleKnownSampleGivesAFrameOfNaN)
{
    // Only sample 1 is known, and one position gives no displacement. This is a warning and not a
    // failure: the run succeeds and writes a frame of the usual shape and attributes, with NaN
    // even in the bottom row.
    add_reference("Pelvis", moving_poses(4, {0, 0, 0}, {900, 0, 0}, {0, 2, 3}));
    ASSERT_TRUE(evaluate(request({"Pelvis"})));
    EXPECT_EQ(warnings(), strings {"warning: Not enough samples to compute the progression axis. ProgressionSCS set to NaN."});
    const ostrana::data_set set = progression().retrieve_set("T_SCS");
    EXPECT_EQ(set.shape(false).dimensions(), (std::vector<std::int64_t> {4, 4, 4}));
    for (const float value : read_set(progression(), "T_SCS"))
        EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(set.retrieve_attribute("SampleRate").read<double>(), 120.0);
    EXPECT_EQ(text_attribute(set, "MetricType"), "Affinity");
}

TEST_F(StraightProgressionAxis, ASecondRunOnTheSameStoreWritesTheNewFrame)
{
    add_reference("Pelvis", moving_poses(5, {0, 0, 0}, {900, 20, 0}));
    ASSERT_TRUE(evaluate(request()));
    expect_vector(column(0), {1, 0, 0}, "first run");

    // The source is removed so that the pelvis can be created again with 8 samples instead of 5.
    // The destination stays, so the second run meets the frame of the first and has to replace it
    // with one of another length and direction.
    trial.delete_group("In");
    add_reference("Pelvis", moving_poses(8, {0, 0, 0}, {20, -900, 0}));
    const pembrix::status status = evaluate(request());
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_EQ(progression().retrieve_set("T_SCS").shape(false).dimensions(), (std::vector<std::int64_t> {4, 4, 8}));
    for (std::int64_t k = 0; k < 8; ++k)
        expect_vector(column(0, k), {0, -1, 0}, "second run");

    // A set of that name that this callable did not write is left alone; the run goes on.
    trial.delete_group("Out");
    // The 3 x 3 x 8 set holds 72 sevens, so a changed value or shape would show in the final
    // comparison. The run reports success although its frame was not stored; the last problem line
    // is what tells the user.
    write_set(trial.create_group("Out/Segments/Progression"), "T_SCS", {3, 3, 8}, std::vector<float>(72, 7.0f));
    const pembrix::status kept = evaluate(request());
    ASSERT_TRUE(kept) << kept.message("\n - ");
    EXPECT_EQ(core_problems().back(), left_where_result_goes("Progression/T_SCS", "straight-progression-axis"));
    EXPECT_EQ(read_set(progression(), "T_SCS"), std::vector<float>(72, 7.0f));
}

TEST_F(StraightProgressionAxis, HintsThatCannotServeAreWarnedAboutInTurn)
{
    // Flat has the 48 values of three poses but a fourth dimension, so the shape must be checked
    // and not just the count. Hidden has the right shape and known rotations, but no known origin.
    add_reference("Flat", std::vector<float>(16 * 3, 0.0f), {1, 4, 4, 3});
    add_reference("Hidden", moving_poses(3, {0, 0, 0}, {1, 1, 1}, {0, 1, 2}));
    trial.create_group("In/Segments/Empty");
    // Each hint fails for its own reason and the search goes on to the next. The run fails only
    // after the last one, and the warnings keep the order of the hints.
    const pembrix::status status = evaluate(request({"Flat", "Hidden", "Empty", "Nobody"}));
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(status.contextual_messages().back(), "No segment reference found based on the given hint(s)");
    EXPECT_EQ(warnings(),
              (strings {"warning: SegmentReferenceHint 'Flat' does not hold a T_SCS set of the right shape ([4, 4, N]).",
                        "warning: SegmentReferenceHint 'Hidden''s T_SCS is completely occluded (only contains NaN values).",
                        "warning: SegmentReferenceHint 'Empty' does not hold a T_SCS set of the right shape ([4, 4, N]).",
                        "warning: SegmentReferenceHint 'Nobody' does not exist."}));
}

TEST_F(StraightProgressionAxis, RunLevelFailuresSayWhy)
{
    // Each case holds the keys that differ from the default request and the message expected last
    // in the status.
    const std::pair<json, std::string> cases[] = {
        {{{"SourceGroup", "Nowhere"}}, "Invalid source group"},
        {{{"SourceGroup", "Bare"}}, "No 'Segments' group in the source group"},
        {{{"SegmentReferenceHints", json::array()}}, "It is required to give as least one reference segment to detect the progression axis"},
        {{{"DestinationGroup", "Taken"}}, "Error to create the group 'Taken'"},
    };
    add_reference("Pelvis", moving_poses(5, {0, 0, 0}, {900, 20, 0}));
    // Bare exists but has no Segments group below it, and Taken is a set, so a group of that name
    // cannot be created.
    trial.create_group("Bare");
    write_set(trial, "Taken", {1}, {1.0f});
    for (const auto& [changes, message] : cases)
    {
        SCOPED_TRACE(message);
        json configuration = request();
        // Replaces only the keys named by the case; the others keep their valid defaults, so a
        // single setting causes each failure.
        configuration.update(changes);
        const pembrix::status status = evaluate(configuration);
        EXPECT_EQ(status.value(), 32);
        // The size is asserted first because back() on an empty list would be undefined. The
        // specific reason is expected as the second and last message.
        ASSERT_EQ(status.contextual_messages().size(), 2u);
        EXPECT_EQ(status.contextual_messages().back(), message);
    }
}

} // namespace
