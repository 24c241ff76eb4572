// "classical-mechanics.body-kinematics" evaluated through the host on a synthetic skeleton: the
// rates and derivatives it writes, what it says about unusable segments, and runs repeated on the
// same store.
#include "fixtures.h"
#include "plugin_support.h"
#include "sequence_expectations.h"
#include "store_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace {

using classical_mechanics_testing::ClassicalMechanicsPlugin;
using classical_mechanics_testing::expect_sequence_near;
using classical_mechanics_testing::floats;
using classical_mechanics_testing::floats_with_gaps;
using classical_mechanics_testing::load_fixture;
using classical_mechanics_testing::read_set;
using classical_mechanics_testing::rounding_allowance;
using classical_mechanics_testing::write_scalar;
using classical_mechanics_testing::write_set;
using nlohmann::json;
using strings = std::vector<std::string>;

// Each test lays segment groups under "In/Segments" of the trial group, evaluates a request and
// reads back the sets below the destination's "Segments" group. Expected numbers come from JSON
// fixtures for general motion, and elsewhere from two synthetic inputs whose derivatives can be
// worked out by hand. The trial group and the log belong to the fixture, so runs made in one test
// share them: a test that runs more than once either picks separate destinations, deletes the
// groups between runs, or relies on the earlier results still being there.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
// Kept in name order, because lists of set names read from the store are compared with it element
// by element.
const strings results {"a_COM", "alpha_SCS", "omega_SCS", "v_COM"};

// A missing case is recorded as a non-fatal failure, since the fatal assertions of GoogleTest need
// a function returning void. The null value returned then makes the caller's first lookup by key
// throw, so a misspelt name cannot pass unnoticed.
json find_case(const json& fixture, const std::string& name)
{
    for (const json& c : fixture["cases"])
        if (c["name"] == name)
            return c;
    ADD_FAILURE() << "no case " << name;
    return {};
}

// Poses standing still: the identity with a translation.
std::vector<float> still_poses(std::int64_t n)
{
    // One run of n samples per matrix element, the elements in row order: element (r, c) at sample
    // k sits at (4 r + c) n + k. The diagonal is therefore runs 0, 5, 10 and 15.
    std::vector<float> out(static_cast<std::size_t>(16 * n), 0.0f);
    for (const int diagonal : {0, 5, 10, 15})
        std::fill_n(out.begin() + diagonal * n, n, 1.0f);
    // Run 3 is row 0, column 3, the translation along the first axis. For n = 5 it fills entries
    // 15 to 19.
    std::fill_n(out.begin() + 3 * n, n, 250.0f);
    return out;
}

// A centre of mass moving as t^2 per component at sample k / rate.
std::vector<float> accelerating(std::int64_t n)
{
    std::vector<float> out;
    // The component is the outer loop because the samples of one component lie together: n = 3
    // gives 0 1 4, then 0 2 8, then 0 3 12. The second difference is 2 c at every sample, so the
    // acceleration is 2 c times the squared rate.
    for (int c = 1; c <= 3; ++c)
        for (std::int64_t k = 0; k < n; ++k)
            out.push_back(static_cast<float>(c * k * k));
    return out;
}

// Helpers that fix where inputs go and where results are looked for. Results are fetched by path
// from the trial group at each call, so a test that runs twice reads what the latest run left.
class BodyKinematics : public ClassicalMechanicsPlugin
{
protected:
    // A segment group under Trial/In/Segments with the sets given (none when empty).
    ostrana::data_group add_segment(const std::string& name, const std::vector<float>& poses, double pose_rate,
                                    const std::vector<float>& positions = {}, double position_rate = 100.0)
    {
        // Also called for a segment that already exists, as the second-run test does after
        // deleting the two old sets.
        ostrana::data_group segment = trial.create_group("In/Segments/" + name);
        if (!poses.empty())
        {
            // The sample count is derived from the number of values, 16 per pose: 80 values make a
            // 4 x 4 x 5 set. A pose of another shape has to be written by the test itself.
            ostrana::data_set set = write_set(segment, "T_SCS", {4, 4, static_cast<std::int64_t>(poses.size() / 16)}, poses);
            write_scalar(set, "SampleRate", ostrana::data_type::dt_float64, pose_rate);
            write_scalar(set, "StartTime", ostrana::data_type::dt_float64, 0.25);
        }
        if (!positions.empty())
        {
            // Its start time is 0.5 where the poses have 0.25, so a result that took its time from
            // the wrong source shows up.
            ostrana::data_set set = write_set(segment, "p_COM", {3, 1, static_cast<std::int64_t>(positions.size() / 3)}, positions);
            write_scalar(set, "SampleRate", ostrana::data_type::dt_float64, position_rate);
            write_scalar(set, "StartTime", ostrana::data_type::dt_float64, 0.5);
        }
        return segment;
    }

    // The defaults form a valid request from "In" to "Out". Tests of bad settings start from it
    // and override one key, which leaves that key as the only cause of failure.
    static json request(const std::string& method = "Direct", const std::string& destination = "Out")
    {
        return {{"callable_unit", "classical-mechanics.body-kinematics"},
                {"SourceGroup", "In"},
                {"DestinationGroup", destination},
                {"FiniteDifferenceMethod", method}};
    }

    // For segments whose destination group is expected to exist; written() checks for the group
    // first.
    ostrana::data_group result_group(const std::string& segment, const std::string& destination = "Out") const
    {
        return trial.retrieve_group(destination + "/Segments/" + segment);
    }

    // A group without sets gives an empty list and a missing group gives "(no group)", so a test
    // can tell a segment that was visited but yielded nothing from one that got no group.
    strings written(const std::string& segment, const std::string& destination = "Out") const
    {
        return trial.exists_group(destination + "/Segments/" + segment)
                   ? result_group(segment, destination).list_set_children_name()
                   : strings {"(no group)"};
    }

    // Looks below the default destination "Out" only.
    std::vector<std::int64_t> dimensions(const std::string& segment, const std::string& set) const
    {
        return result_group(segment).retrieve_set(set).shape(false).dimensions();
    }

    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test. Lines with another beginning are dropped, which lets callers compare the whole
    // list. Lines of earlier runs in the same test stay in it.
    std::vector<std::string> traces() const
    {
        std::vector<std::string> out;
        for (const std::string& line : core_log.messages())
            if (line.rfind("trace: The child group", 0) == 0)
                out.push_back(line);
        return out;
    }
};

// Covers both methods on segments with different pose rates, two with positions and one without,
// against reference values.
TEST_F(BodyKinematics, WritesTheRatesOfEverySegmentOfASkeletonAsTheReferencesGiveThem)
{
    const json rates = load_fixture("angular_rates.json");
    const json differences = load_fixture("finite_differences.json");
    const json pelvis = find_case(rates, "general_100Hz");
    const json thigh = find_case(rates, "general_50Hz");
    const float dt_position = differences["dt"];
    const std::vector<float> positions = floats_with_gaps(differences["x"]);
    // The fixture gives the time between samples while the attribute holds samples per second,
    // hence the reciprocal.
    add_segment("Pelvis", floats(pelvis["T_SCS"]), pelvis["SampleRate"], positions, 1.0 / dt_position);
    add_segment("LeftThigh", floats(thigh["T_SCS"]), thigh["SampleRate"], positions, 1.0 / dt_position);
    // Without positions this segment must still get its angular results, and one trace line per
    // run.
    add_segment("RightThigh", floats(thigh["T_SCS"]), thigh["SampleRate"]);

    for (const char* method : {"Direct", "Cascade"})
    {
        SCOPED_TRACE(method);
        // Each method has its own destination, "OutDirect" or "OutCascade", so the second run
        // cannot be satisfied by sets the first one wrote.
        const std::string destination = std::string("Out") + method;
        const pembrix::status status = evaluate(request(method, destination));
        ASSERT_TRUE(status) << status.message("\n - ");
        for (const auto& [segment, reference] : {std::pair {"Pelvis", pelvis}, std::pair {"LeftThigh", thigh}, std::pair {"RightThigh", thigh}})
        {
            SCOPED_TRACE(segment);
            const ostrana::data_group group = result_group(segment, destination);
            const auto n = static_cast<std::int64_t>(reference["omega"][0].size());
            // The tolerances follow the sample interval: at 100 samples a second dt is 0.01, so
            // omega may be off by 5e-4 and alpha by 4e-3 with "Direct" or 0.1 with "Cascade".
            // Halving the rate makes the squared terms four times as large.
            const double dt = 1.0 / reference["SampleRate"].get<double>();
            EXPECT_EQ(group.retrieve_set("omega_SCS").shape(false).dimensions(), (std::vector<std::int64_t> {3, 1, n}));
            expect_sequence_near(read_set(group, "omega_SCS"), floats(reference["omega"]), 5 * dt * dt, "omega");
            // Both methods are second order inside a run; the cascade is first order at its ends.
            expect_sequence_near(read_set(group, "alpha_SCS"), floats(reference["alpha"]),
                                 std::string(method) == "Direct" ? 40 * dt * dt : 10 * dt, "alpha");
        }
        // The methods share one reference for the velocity and differ only in the second
        // derivative, so this picks the fixture key for a_COM alone.
        const std::string second = std::string(method) == "Direct" ? "direct" : "cascade";
        for (const char* segment : {"Pelvis", "LeftThigh"})
        {
            SCOPED_TRACE(segment);
            const ostrana::data_group group = result_group(segment, destination);
            EXPECT_EQ(group.retrieve_set("v_COM").shape(false).dimensions(), (std::vector<std::int64_t> {3, 1, 40}));
            expect_sequence_near(read_set(group, "v_COM"), floats_with_gaps(differences["first"]),
                                 rounding_allowance(positions, dt_position, 1), "v_COM");
            expect_sequence_near(read_set(group, "a_COM"), floats_with_gaps(differences[second]),
                                 rounding_allowance(positions, dt_position, 2), "a_COM");
        }
        EXPECT_EQ(written("RightThigh", destination), (strings {"alpha_SCS", "omega_SCS"}));
    }
    // Two lines because the request ran twice, once per method, and only this segment lacks
    // positions.
    EXPECT_EQ(traces(), strings(2, "trace: The child group 'RightThigh' was scanned and no 'p_COM' dataset was found."));
}

TEST_F(BodyKinematics, DescribesEachResultAndCopiesTheTimeOfItsSource)
{
    // The pose and position rates differ on purpose: the attribute checks below can then tell
    // which source a result copied from.
    add_segment("Pelvis", still_poses(5), 200.0, accelerating(5), 100.0);
    ASSERT_TRUE(evaluate(request()));
    const ostrana::data_group group = result_group("Pelvis");
    const std::pair<const char*, const char*> metrics[] = {
        {"omega_SCS", "AngularVelocity"}, {"alpha_SCS", "AngularAcceleration"}, {"v_COM", "Velocity"}, {"a_COM", "Acceleration"}};
    for (const auto& [name, metric] : metrics)
    {
        const ostrana::data_set set = group.retrieve_set(name);
        std::vector<std::string> metric_text;
        set.retrieve_attribute("MetricType").read_values(metric_text);
        EXPECT_EQ(metric_text, strings {metric}) << name;
        // The angular results derive from the poses and carry "_SCS" in their names; the other two
        // derive from the positions.
        const bool from_pose = std::string(name).find("_SCS") != std::string::npos;
        EXPECT_EQ(set.retrieve_attribute("SampleRate").read<double>(), from_pose ? 200.0 : 100.0) << name;
        EXPECT_EQ(set.retrieve_attribute("StartTime").read<double>(), from_pose ? 0.25 : 0.5) << name;
    }
    // Standing still, accelerating at 2 c per squared sample.
    expect_sequence_near(read_set(group, "omega_SCS"), std::vector<float>(15, 0.0f), 0.0, "omega");
    // For the first component the samples 0, 1, 4 have the second difference 0 - 2 + 4 = 2, and 2
    // times 100 squared is 2e4; the others are two and three times that. The end samples must give
    // the same value as the middle ones.
    expect_sequence_near(read_set(group, "a_COM"), {2e4f, 2e4f, 2e4f, 2e4f, 2e4f, 4e4f, 4e4f, 4e4f, 4e4f, 4e4f, 6e4f, 6e4f, 6e4f, 6e4f, 6e4f},
                         1e-2, "a_COM");
}

// The first run leaves results of six samples, which the later runs must replace with results of
// another length, both shorter and longer.
TEST_F(BodyKinematics, ASecondRunOnTheSameStoreWritesTheNewResults)
{
    ostrana::data_group pelvis = add_segment("Pelvis", still_poses(6), 100.0, accelerating(6), 100.0);
    ASSERT_TRUE(evaluate(request()));
    ASSERT_EQ(dimensions("Pelvis", "a_COM"), (std::vector<std::int64_t> {3, 1, 6}));

    // New inputs with fewer samples, then more: every result follows.
    for (const std::int64_t n : {4, 9})
    {
        SCOPED_TRACE(n);
        // The old inputs are removed through the handle taken before the first run; the results in
        // "Out" stay, since replacing them is what is tested.
        pelvis.delete_set("T_SCS");
        pelvis.delete_set("p_COM");
        add_segment("Pelvis", still_poses(n), 50.0, accelerating(n), 10.0);
        // The method changes as well, from the "Direct" of the first run to "Cascade".
        const pembrix::status status = evaluate(request("Cascade"));
        ASSERT_TRUE(status) << status.message("\n - ");
        for (const std::string& name : results)
            EXPECT_EQ(dimensions("Pelvis", name), (std::vector<std::int64_t> {3, 1, n})) << name;
        // 2 c per squared sample at 10 samples a second
        const std::vector<float> a = read_set(result_group("Pelvis"), "a_COM");
        // The expected values are 200, 400 and 600 for the three components, at the first and last
        // samples too.
        for (std::int64_t c = 0; c < 3; ++c)
            for (std::int64_t k = 0; k < n; ++k)
                EXPECT_NEAR(a[static_cast<std::size_t>(c * n + k)], 200.0f * (c + 1), 1e-2) << c << ", " << k;
        // The first run stored 100 here, so an attribute left over from it would fail.
        EXPECT_EQ(result_group("Pelvis").retrieve_set("a_COM").retrieve_attribute("SampleRate").read<double>(), 10.0);
    }
}

// Something already holding a result's name must survive unchanged, be named in a warning, and not
// stop the other results.
TEST_F(BodyKinematics, WhatThisCallableDidNotWriteWhereAResultGoesIsLeftAndTheRunGoesOn)
{
    // The first set differs from a result only in its leading dimension, 9 for 3. The second holds
    // the same 15 values as a result would but has two dimensions instead of three. The third is
    // not a set at all.
    const std::tuple<const char*, std::function<void(ostrana::data_group&)>, std::string> cases[] = {
        {"other leading dimensions", [](ostrana::data_group& out) { write_set(out, "omega_SCS", {9, 1, 5}, std::vector<float>(45, 7.0f)); },
         left_where_result_goes("Pelvis/omega_SCS", "body-kinematics")},
        {"other rank", [](ostrana::data_group& out) { write_set(out, "omega_SCS", {3, 5}, std::vector<float>(15, 7.0f)); },
         left_where_result_goes("Pelvis/omega_SCS", "body-kinematics")},
        {"a group", [](ostrana::data_group& out) { out.create_group("omega_SCS"); },
         "warning: The group 'Pelvis/omega_SCS' was left as it is and this run's result was not written there: it holds "
         "the result's name (remove it to have the result written)"},
    };
    for (const auto& [what, prepare, message] : cases)
    {
        SCOPED_TRACE(what);
        // Clearing both groups keeps the obstacle and results of one case out of the next.
        trial.delete_group("In");
        trial.delete_group("Out");
        add_segment("Pelvis", still_poses(5), 100.0, accelerating(5));
        ostrana::data_group out = trial.create_group("Out/Segments/Pelvis");
        prepare(out);
        // Taken after the obstacle is in place and before the run, so it is the state that must be
        // preserved.
        const std::vector<std::string> before = ostrana_testing::group_contents(trial.retrieve_group("Out/Segments"));
        const pembrix::status status = evaluate(request());
        ASSERT_TRUE(status) << status.message("\n - ");
        EXPECT_EQ(core_problems().back(), message);
        std::vector<std::string> kept = ostrana_testing::group_contents(trial.retrieve_group("Out/Segments"));
        // The run adds its other results to the same group, so only the lines of the obstacle, its
        // attributes included, are compared.
        std::erase_if(kept, [](const std::string& line) { return !line.starts_with("/Pelvis/omega_SCS"); });
        std::vector<std::string> given = before;
        std::erase_if(given, [](const std::string& line) { return !line.starts_with("/Pelvis/omega_SCS"); });
        EXPECT_EQ(kept, given);
        // One blocked name must not cost the segment its three other results.
        for (const char* result : {"alpha_SCS", "v_COM", "a_COM"})
            EXPECT_TRUE(out.exists_set(result)) << result;
    }
}

// Each segment but "Fine" has one defect. A defect in the poses loses the whole segment, one in
// the positions loses only v_COM and a_COM, and the run succeeds in both cases.
TEST_F(BodyKinematics, SegmentsThatCannotBeUsedAreNamedAndTheRunGoesOn)
{
    const auto poses = still_poses(5);
    add_segment("Fine", poses, 100.0, accelerating(5));
    add_segment("LeftThigh", std::vector<float>(9 * 5, 0.0f), 100.0, accelerating(5));
    trial.retrieve_group("In/Segments/LeftThigh").delete_set("T_SCS");
    // The 4 x 4 set from the helper is replaced by a 3 x 3 one. It gets a sample rate so that the
    // shape is its only defect.
    write_scalar(write_set(trial.retrieve_group("In/Segments/LeftThigh"), "T_SCS", {3, 3, 5}, std::vector<float>(45, 0.0f)),
                 "SampleRate", ostrana::data_type::dt_float64, 100.0);
    // A single pose without a sample dimension is refused as a wrong shape, not read as one
    // sample.
    write_scalar(write_set(trial.create_group("In/Segments/Flat"), "T_SCS", {4, 4}, std::vector<float>(16, 0.0f)),
                 "SampleRate", ostrana::data_type::dt_float64, 100.0);
    // The shape is right and only the rate attribute is absent.
    write_set(trial.create_group("In/Segments/NoRate"), "T_SCS", {4, 4, 5}, poses);
    add_segment("Stopped", poses, 0.0);
    add_segment("Backwards", poses, -100.0);
    // The positions here are usable, yet nothing is computed from them: a segment needs its poses.
    add_segment("PositionOnly", {}, 100.0, accelerating(5));
    ostrana::data_group bad_position = add_segment("BadPosition", poses, 100.0);
    // The 15 values would fit 3 x 1 x 5, but the set has four dimensions.
    write_scalar(write_set(bad_position, "p_COM", {1, 3, 1, 5}, std::vector<float>(15, 0.0f)), "SampleRate",
                 ostrana::data_type::dt_float64, 100.0);
    ostrana::data_group slow_position = add_segment("SlowPosition", poses, 100.0);
    write_scalar(write_set(slow_position, "p_COM", {3, 1, 5}, accelerating(5)), "SampleRate", ostrana::data_type::dt_float64, 0.0);

    const pembrix::status status = evaluate(request());
    ASSERT_TRUE(status) << status.message("\n - ");
    // In the store's order of the segment groups (by name).
    EXPECT_EQ(reported(),
              (strings {"Negative or null value for the 'SampleRate' attribute in the dataset 'Backwards/T_SCS'",
                        "Wrong shape for the dataset 'BadPosition/p_COM'",
                        "Wrong shape for the dataset 'Flat/T_SCS'",
                        "Wrong shape for the dataset 'LeftThigh/T_SCS'",
                        "No 'SampleRate' attribute in the dataset 'NoRate/T_SCS'",
                        "Negative or null value for the 'SampleRate' attribute in the dataset 'SlowPosition/p_COM'",
                        "Negative or null value for the 'SampleRate' attribute in the dataset 'Stopped/T_SCS'"}));
    // Absent poses give a trace line and no entry among the reported problems above, unlike poses
    // that are present and unusable.
    EXPECT_EQ(traces(), strings {"trace: The child group 'PositionOnly' was scanned and no 'T_SCS' dataset was found."});
    EXPECT_EQ(written("Fine"), results);
    EXPECT_EQ(written("BadPosition"), (strings {"alpha_SCS", "omega_SCS"}));
    EXPECT_EQ(written("SlowPosition"), (strings {"alpha_SCS", "omega_SCS"}));
    // An empty list, not "(no group)": the destination group is made even for a segment that
    // yields nothing.
    for (const char* nothing : {"Backwards", "Flat", "LeftThigh", "NoRate", "PositionOnly", "Stopped"})
        EXPECT_EQ(written(nothing), strings {}) << nothing;
}

// NaN is neither negative nor zero, so it is not refused as the rates 0 and -100 are. It then
// spreads to every result, even the angular velocity of a pose that stands still.
TEST_F(BodyKinematics, ANaNSampleRateIsAcceptedAndGivesNaN)
{
    add_segment("Pelvis", still_poses(5), std::nan(""), accelerating(5), std::nan(""));
    ASSERT_TRUE(evaluate(request()));
    for (const std::string& name : results)
        for (const float value : read_set(result_group("Pelvis"), name))
            EXPECT_TRUE(std::isnan(value)) << name;
}

// Too few samples are no error: the results keep the length of their source and are filled with
// NaN.
TEST_F(BodyKinematics, ShortSegmentsGiveNaNAndThreeSamplesNeedTheCascade)
{
    add_segment("Two", still_poses(2), 100.0, accelerating(2));
    add_segment("Three", still_poses(3), 100.0, accelerating(3));
    ASSERT_TRUE(evaluate(request("Direct")));
    // A separate destination keeps the results of both methods side by side for the comparison
    // below.
    ASSERT_TRUE(evaluate(request("Cascade", "Cascaded")));
    for (const std::string& name : results)
    {
        EXPECT_EQ(dimensions("Two", name), (std::vector<std::int64_t> {3, 1, 2})) << name;
        for (const float value : read_set(result_group("Two"), name))
            EXPECT_TRUE(std::isnan(value)) << name;
        // The two second derivatives, where the methods differ on three samples.
        const bool second = name == "a_COM" || name == "alpha_SCS";
        // Checks both ways with "Direct": the second derivatives must be NaN and the first
        // derivatives must not be.
        for (const float value : read_set(result_group("Three"), name))
            EXPECT_EQ(std::isnan(value), second) << name;
        for (const float value : read_set(trial.retrieve_group("Cascaded/Segments/Three"), name))
            EXPECT_FALSE(std::isnan(value)) << name;
    }
}

// With the source as destination, results and inputs share one segment group, and both inputs must
// still be there afterwards. "T_SCS" comes first because capitals sort before small letters.
TEST_F(BodyKinematics, TheResultsMayGoBesideTheirSources)
{
    add_segment("Pelvis", still_poses(5), 100.0, accelerating(5));
    ASSERT_TRUE(evaluate(request("Direct", "In")));
    EXPECT_EQ(trial.retrieve_group("In/Segments/Pelvis").list_set_children_name(),
              (strings {"T_SCS", "a_COM", "alpha_SCS", "omega_SCS", "p_COM", "v_COM"}));
}

// The run makes the missing "Segments" group in the source as well as in the destination, and
// succeeds with nothing to compute.
TEST_F(BodyKinematics, ASourceWithoutSegmentsGetsAnEmptySegmentsGroup)
{
    trial.create_group("In");
    ASSERT_TRUE(evaluate(request()));
    EXPECT_TRUE(trial.exists_group("In/Segments"));
    EXPECT_EQ(trial.retrieve_group("In/Segments").list_group_children_name(), strings {});
    EXPECT_EQ(trial.retrieve_group("Out/Segments").list_group_children_name(), strings {});
}

TEST_F(BodyKinematics, RunLevelFailuresSayWhy)
{
    // Valid inputs, so that each failure below comes from the one changed setting.
    add_segment("Pelvis", still_poses(5), 100.0, accelerating(5));
    // A set occupying the destination's name makes it impossible to create a group there.
    write_set(trial, "Taken", {1}, {1.0f});
    // The pairs give the setting to override and the message expected. The method must match
    // exactly: neither a small first letter nor a trailing space is forgiven.
    const std::pair<json, std::string> cases[] = {
        {{{"SourceGroup", "Nowhere"}}, "Invalid source group"},
        {{{"FiniteDifferenceMethod", "direct"}}, "Invalid finite difference method. Only the methods \"Direct\" and \"Cascade\" are supported."},
        {{{"FiniteDifferenceMethod", "Direct "}}, "Invalid finite difference method. Only the methods \"Direct\" and \"Cascade\" are supported."},
        {{{"DestinationGroup", "Taken"}}, "Error to create the group 'Taken'"},
    };
    for (const auto& [changes, message] : cases)
    {
        SCOPED_TRACE(message);
        json configuration = request();
        configuration.update(changes);
        const pembrix::status status = evaluate(configuration);
        EXPECT_EQ(status.value(), 32);
        // The whole list is compared, so the cause must appear once, directly after the line
        // naming the callable.
        EXPECT_EQ(status.contextual_messages(),
                  (strings {"Failure(s) when evaluating callable 'classical-mechanics.body-kinematics@0.0.0':", message}));
    }
    // The method is checked after the destination groups were made.
    EXPECT_TRUE(trial.exists_group("Out/Segments"));
    // No group for "Pelvis" exists, so these failures came before any segment was given a
    // destination.
    EXPECT_EQ(trial.retrieve_group("Out/Segments").list_group_children_name(), strings {});
}

// Memory running out must end as a failed status with a message, not as an exception leaving the
// evaluation.
TEST_F(BodyKinematics, ASampleCountBeyondMemoryFailsWithAMessage)
{
    // Sets are chunked and filled on demand: one this long costs nothing until it is read.
    ostrana::data_group segment = trial.create_group("In/Segments/Pelvis");
    // The set claims 16 times 2^58 = 2^62 values. That count still fits a signed 64-bit integer,
    // but at 4 bytes each it makes 2^64 bytes, one more than an unsigned 64-bit size can express.
    write_scalar(write_set(segment, "T_SCS", {4, 4, std::int64_t {1} << 58}, {}), "SampleRate", ostrana::data_type::dt_float64, 100.0);
    const pembrix::status status = evaluate(request());
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(status.contextual_messages().back(), "Not enough memory to run the callable 'classical-mechanics.body-kinematics'");
}

} // namespace
