// The fill gap callable through the real host: interior gaps filled as numpy.interp fills them,
// the "FillGap*" attributes, sets with a bad rate skipped while the others are filled, and every
// refusal happening before anything is written.
#include "signal_fixtures.h"
#include "signal_plugin_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using nlohmann::json;
using signal_testing::doubles;
using signal_testing::floats;
using signal_testing::load_fixture;
using strings = std::vector<std::string>;
using testing::Contains;
using testing::ElementsAre;

// Stores sets in a trial, runs the fill gap callable on them through a JSON request, and reads
// back samples, attributes and log lines. Signals lie along the last axis, and NaN marks a missing
// sample. Tests of what is written call start_recording once their sets are stored, then compare
// written_sets with the sets the run should have touched. Refusals are judged as a whole: the
// message must match, and no sample or attribute may have changed.
const float nan = std::numeric_limits<float>::quiet_NaN();
const std::string missing_rate =
    "Missing attribute 'SampleRate' or null value to compute the maximum gap length for a set to fill";

// Names the unit under test for the base fixture and decodes the attributes a fill leaves behind.
// request takes current_unit unless a test passes another name, as the bad rate test does with
// legacy_unit.
class FillGapCallable : public signal_testing::SignalPlugin
{
protected:
    FillGapCallable()
    {
        current_unit = "zandok.signal.apply-set-fill-gap";
        legacy_unit = "signal.set-fill-gap";
    }

    // "FillGapSamplesFilled" as rows, and its dimensions.
    std::vector<std::vector<std::int64_t>> filled_rows(const std::string& path, std::vector<std::int64_t>& dimensions)
    {
        const ostrana::data_attribute attribute = trial.retrieve_set(path).retrieve_attribute("FillGapSamplesFilled");
        EXPECT_TRUE(attribute) << path;
        dimensions = attribute.shape().dimensions();
        std::vector<std::int64_t> flat;
        attribute.read_values(flat);
        std::vector<std::vector<std::int64_t>> rows;
        // The attribute is flat pairs of first sample and gap length: 1 1 3 1 becomes {1, 1}, {3,
        // 1}. Writing the bound as i + 1 < size keeps an empty attribute out of the loop, where
        // size - 1 would wrap around.
        for (std::size_t i = 0; i + 1 < flat.size(); i += 2)
            rows.push_back({flat[i], flat[i + 1]});
        return rows;
    }

    // True as soon as one of the four attributes exists, so a false result proves that the run
    // left none of them.
    bool has_fill_attributes(const std::string& path) const
    {
        const ostrana::data_set set = trial.retrieve_set(path);
        return set.exists_attribute("FillGapType") || set.exists_attribute("FillGapMaxGapLength") ||
               set.exists_attribute("FillGapMaxGapLengthHint") || set.exists_attribute("FillGapSamplesFilled");
    }
};

TEST_F(FillGapCallable, FillsGapsAsNumPyInterpDoes)
{
    run_fixture_cases(
        load_fixture("fill_gap.json")["cases"],
        [](ostrana::data_group& group, const json& entry) { make_fixture_sets(group, entry); },
        [&](const std::string& path, const json& set, const std::string& name) {
            signal_testing::expect_within_ulps(values_of(path), doubles(set["expected"]), 1, name);
            EXPECT_EQ(attribute_of<std::string>(path, "FillGapType"), "LinearInterpolation") << name;
            EXPECT_EQ(attribute_of<std::int64_t>(path, "FillGapMaxGapLength"), set["max_gap"].get<std::int64_t>())
                << name;
            EXPECT_EQ(attribute_of<double>(path, "FillGapMaxGapLengthHint"), set["hint"].get<double>()) << name;
            std::vector<std::int64_t> dimensions;
            const auto rows = filled_rows(path, dimensions);
            EXPECT_EQ(rows, (set["filled"].get<std::vector<std::vector<std::int64_t>>>())) << name;
            EXPECT_EQ(dimensions, (std::vector<std::int64_t>{static_cast<std::int64_t>(rows.size()), 2})) << name;
        });
}

TEST_F(FillGapCallable, SignalsWithoutAGapToFill)
{
    // Short has two runs of valid samples around a gap of 2, over the limit of 1. OneRun's first
    // signal has the single run 1 2 after an edge NaN, and its second has no run, so neither has
    // two ends to join.
    make_set("Short", {1, 4}, {1, nan, nan, 4});
    make_set("OneRun", {2, 3}, {nan, 1, 2, nan, nan, nan});
    ostrana_testing::start_recording();
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Short", "OneRun"}}, {"MaxGapLength", 1}})));
    // The signal with two runs is written back unchanged; those with fewer are not written.
    EXPECT_EQ(written_sets(), (strings{"/Trial/Short"}));
    const std::vector<float> short_values = values_of("Short");
    EXPECT_EQ(short_values[0], 1.0f);
    EXPECT_TRUE(std::isnan(short_values[1]) && std::isnan(short_values[2]));
    for (const char* path : {"Short", "OneRun"})
    {
        // The attributes are made even when no gap was filled: FillGapSamplesFilled then has 0
        // rows but keeps its 2 columns.
        std::vector<std::int64_t> dimensions;
        EXPECT_TRUE(filled_rows(path, dimensions).empty()) << path;
        EXPECT_EQ(dimensions, (std::vector<std::int64_t>{0, 2})) << path;
        EXPECT_EQ(attribute_of<std::int64_t>(path, "FillGapMaxGapLength"), 1) << path;
    }
}

TEST_F(FillGapCallable, TheHintIsOnlyRecordedWhenALengthIsGiven)
{
    // No rate is stored and 1.5 lies outside the hint's range, yet the run succeeds because the
    // given length of 3 settles the limit by itself. The gaps of 3 and 2 samples both fit, and
    // their lines, 0 to 4 and 4 to 7, rise by 1 a sample.
    make_set("Signal", {1, 8}, {0, nan, nan, nan, 4, nan, nan, 7}, std::nullopt);
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Signal"}}, {"MaxGapLength", 3}, {"HintMaxGapLength", 1.5}})));
    EXPECT_EQ(values_of("Signal"), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(attribute_of<std::int64_t>("Signal", "FillGapMaxGapLength"), 3);
    EXPECT_EQ(attribute_of<double>("Signal", "FillGapMaxGapLengthHint"), 1.5);
}

TEST_F(FillGapCallable, SetsWithABadRateAreSkippedWhenTheHintIsUsed)
{
    // The same gap of 2 samples goes into six sets, so the rate alone decides what happens to
    // each. For F the limit is 0.1 x 20 = 2, just enough; the other rates are absent, zero,
    // negative, NaN or infinite and give no usable limit.
    const std::vector<float> gapped{0, nan, nan, 3};
    make_set("Rates/A_NoRate", {1, 4}, gapped, std::nullopt);
    make_set("Rates/B_Zero", {1, 4}, gapped, 0.0f);
    make_set("Rates/C_Negative", {1, 4}, gapped, -100.0f);
    make_set("Rates/D_NaN", {1, 4}, gapped, nan);
    make_set("Rates/E_Infinite", {1, 4}, gapped, std::numeric_limits<float>::infinity());
    make_set("Rates/F_Good", {1, 4}, gapped, 20.0f);
    const pembrix::status status =
        evaluate(request({{"SourceGroup", "Rates"}, {"HintMaxGapLength", 0.1}}, legacy_unit));
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_EQ(values_of("Rates/F_Good"), (std::vector<float>{0, 1, 2, 3}));
    EXPECT_EQ(attribute_of<std::int64_t>("Rates/F_Good", "FillGapMaxGapLength"), 2);
    EXPECT_EQ(attribute_of<double>("Rates/F_Good", "FillGapMaxGapLengthHint"), 0.1);
    for (const char* path : {"Rates/A_NoRate", "Rates/B_Zero", "Rates/C_Negative", "Rates/D_NaN", "Rates/E_Infinite"})
    {
        const std::vector<float> values = values_of(path);
        EXPECT_TRUE(std::isnan(values[1]) && std::isnan(values[2])) << path;
        EXPECT_FALSE(has_fill_attributes(path)) << path;
    }
    // One message per skipped set, reported with the run's messages.
    const strings lines = unit_log.messages();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "error:  - " + missing_rate), 5);
}

TEST_F(FillGapCallable, EmptySetsAreLeftAsTheyAre)
{
    // Three signals of no samples, and no signals of five samples. Unlike OneRun above, which gets
    // its attributes though nothing is written, a set without elements receives no attributes
    // either.
    make_set("NoSamples", {3, 0}, {});
    make_set("NoSignals", {0, 5}, {});
    ostrana_testing::start_recording();
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"NoSamples", "NoSignals"}}, {"MaxGapLength", -1}})));
    EXPECT_TRUE(written_sets().empty());
    EXPECT_FALSE(has_fill_attributes("NoSamples"));
    EXPECT_FALSE(has_fill_attributes("NoSignals"));
}

TEST_F(FillGapCallable, ASetSelectedSeveralTimesIsFilledOnce)
{
    // The set is reached three ways: by name, by the same path with a leading ./, and through its
    // group. Its signals are 0 NaN 2 NaN 4 and 10 NaN NaN 40 NaN; the last NaN has no right
    // neighbour, so no row lists it.
    make_set("Markers/LASI", {2, 5}, {0, nan, 2, nan, 4, 10, nan, nan, 40, nan});
    ostrana_testing::start_recording();
    ASSERT_TRUE(evaluate(request(
        {{"SourceSets", {"Markers/LASI", "./Markers/LASI"}}, {"SourceGroup", "Markers"}, {"MaxGapLength", 2}})));
    EXPECT_EQ(written_sets(), (strings{"/Trial/Markers/LASI", "/Trial/Markers/LASI"})); // one write per signal
    std::vector<std::int64_t> dimensions;
    // Rows follow the order of the signals, but sample numbers restart in each one: {1, 2} is the
    // gap at sample 1 of the second signal, stored at flat positions 6 and 7, where 10 to 40 in
    // three steps gives 20 and 30.
    EXPECT_EQ(filled_rows("Markers/LASI", dimensions),
              (std::vector<std::vector<std::int64_t>>{{1, 1}, {3, 1}, {1, 2}}));
    const std::vector<float> values = values_of("Markers/LASI");
    EXPECT_EQ(values[6], 20.0f);
    EXPECT_EQ(values[7], 30.0f);
}

TEST_F(FillGapCallable, RefusalsLeaveEverySetUnchanged)
{
    const std::vector<float> gapped{0, nan, 2};
    make_set("A", {1, 3}, gapped);
    make_set("B", {3}, gapped);
    const std::string axis_message = "At least one set cannot be processed because the axis to use is out of range "
                                     "(i.e the number dimensions of the set is lower than the axis required)";
    const std::string range_message = "Value out of range. The hint to compute the maximum gap length based on the "
                                      "'SampleRate' property must be in the range ]0, 1]";
    // A length of 0 and a hint of 0.0 count as not given, hence the first message and not the
    // range one. The range is open at 0 and closed at 1, and NaN falls outside it.
    const std::pair<json, std::string> cases[] = {
        {{{"SourceSets", {"A"}}}, "No information related to the maximum gap length found"},
        {{{"SourceSets", {"A"}}, {"MaxGapLength", 0}, {"HintMaxGapLength", 0.0}},
         "No information related to the maximum gap length found"},
        {{{"SourceSets", {"A"}}, {"HintMaxGapLength", 1.5}}, range_message},
        {{{"SourceSets", {"A"}}, {"HintMaxGapLength", -0.5}}, range_message},
        {{{"SourceSets", {"A"}}, {"HintMaxGapLength", std::numeric_limits<double>::quiet_NaN()}}, range_message},
        // B, rank 1, has no dimension 1: A, listed first, is not filled either.
        {{{"SourceSets", {"A", "B"}}, {"MaxGapLength", 2}, {"Axis", 1}}, axis_message},
        {{{"SourceSets", {"A", "Nowhere"}}, {"MaxGapLength", 2}}, "No data set 'Nowhere' found"},
    };
    ostrana_testing::start_recording();
    for (const auto& [configuration, message] : cases)
        expect_refused(configuration, message);
    EXPECT_TRUE(written_sets().empty());
    EXPECT_TRUE(recorded_sets("create_attribute").empty());
    EXPECT_FALSE(has_fill_attributes("A"));
    EXPECT_TRUE(std::isnan(values_of("A")[1]));
}

// A text set could not be read, yet it received attributes claiming that no gap was filled.
TEST_F(FillGapCallable, ATextSetRefusesTheRunUnchanged)
{
    // A comes first and its gap of 1 fits the limit of 2, so a check made set by set would have
    // filled it before Labels was reached.
    const std::vector<float> gapped{0, nan, 2};
    make_set("A", {1, 3}, gapped);
    make_typed_set<std::string>("Labels", {3}, {"a", "", "c"});
    ostrana_testing::start_recording();
    expect_refused({{"SourceSets", {"A", "Labels"}}, {"MaxGapLength", 2}},
                   "The data set 'Labels' holds texts and cannot be filled");
    EXPECT_TRUE(written_sets().empty());
    EXPECT_FALSE(has_fill_attributes("A"));
    EXPECT_FALSE(has_fill_attributes("Labels"));
    EXPECT_EQ(typed_values_of<std::string>("Labels"), (std::vector<std::string>{"a", "", "c"}));
}

} // namespace
