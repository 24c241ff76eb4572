// The baseline offset callable through the real host: every signal less the median of its first
// samples as numpy.median gives it, the signal-to-noise ratios it logs, and refusals that leave
// every set unchanged.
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
using testing::ElementsAre;

// Names the callable's current and legacy identifiers in its constructor and reads the logged
// ratios back from the captured core log, so one test can check both the values a run wrote and
// the lines it logged.
class BaselineOffsetCallable : public signal_testing::SignalPlugin
{
protected:
    BaselineOffsetCallable()
    {
        current_unit = "zandok.signal.apply-set-baseline-offset";
        legacy_unit = "signal.set-baseline-offset";
    }

    // Keeps the messages that start with the ratio's prefix, in the order they were logged. It
    // does not clear the log, so a second call also returns the lines of earlier runs in the same
    // test.
    strings signal_to_noise_lines() const
    {
        strings lines;
        for (const std::string& line : core_log.messages())
            if (line.starts_with("trace: Computed SNR: "))
                lines.push_back(line);
        return lines;
    }
};

TEST_F(BaselineOffsetCallable, SubtractsTheMedianOfTheFirstSamples)
{
    // The first callback fills a group from a fixture entry before the run; the second compares
    // each set read back with the entry's expected values.
    run_fixture_cases(
        load_fixture("baseline_offset.json")["cases"],
        [](ostrana::data_group& group, const json& entry) { make_fixture_sets(group, entry, true); },
        [&](const std::string& path, const json& set, const std::string& name) {
            signal_testing::expect_same_values(values_of(path), doubles(set["expected"]), name + " " + path);
        });
}

TEST_F(BaselineOffsetCallable, LogsOneSignalToNoiseRatioPerSignal)
{
    // The squares of the seven values sum to 224; less 34 * 34 / 7 that leaves 58.857, over 6 it
    // is 9.8095, and its root is 3.1320. So 4.8571 / 3.1320 gives 1.5508.
    make_set("Seven", {1, 7}, {4, 9, 1, 7, 3, 8, 2});
    make_set("Single", {1, 1}, {2.5f});
    make_set("Table", {3, 4}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Seven", "Single"}}})));
    // Mean 34 / 7 over the sample deviation of the seven values; a single sample over 0.
    EXPECT_THAT(signal_to_noise_lines(), ElementsAre("trace: Computed SNR: 1.550804", "trace: Computed SNR: inf"));
    // Along axis 0 the four signals are the columns 1 5 9, 2 6 10, 3 7 11 and 4 8 12, with medians
    // 5 to 8, so each row is shifted to -4, 0 or 4.
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Table"}}, {"Axis", 0}})));
    // Two lines remain from the first run and the four columns add four.
    EXPECT_EQ(signal_to_noise_lines().size(), 6u);
    EXPECT_EQ(values_of("Table"), (std::vector<float>{-4, -4, -4, -4, 0, 0, 0, 0, 4, 4, 4, 4}));
}

TEST_F(BaselineOffsetCallable, TheRateIsNotRead)
{
    make_set("NoRate", {1, 3}, {5, 6, 7}, std::nullopt);
    make_set("NaNRate", {1, 3}, {5, 6, 7}, std::numeric_limits<float>::quiet_NaN());
    make_set("ZeroRate", {1, 3}, {5, 6, 7}, 0.0f);
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"NoRate", "NaNRate", "ZeroRate"}}})));
    for (const char* path : {"NoRate", "NaNRate", "ZeroRate"})
        EXPECT_EQ(values_of(path), (std::vector<float>{-1, 0, 1})) << path;
}

TEST_F(BaselineOffsetCallable, EmptySetsAreLeftAsTheyAre)
{
    // Three signals without samples, then no signals of five samples: either zero in the shape
    // leaves no values, and neither set is written.
    make_set("NoSamples", {3, 0}, {});
    make_set("NoSignals", {0, 5}, {});
    make_set("Some", {1, 2}, {1, 3});
    ostrana_testing::start_recording();
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"NoSamples", "NoSignals", "Some"}}})));
    EXPECT_EQ(written_sets(), (strings{"/Trial/Some"}));
    EXPECT_EQ(values_of("Some"), (std::vector<float>{-1, 1}));
}

TEST_F(BaselineOffsetCallable, ASetSelectedSeveralTimesIsProcessedOnce)
{
    // The baseline comes from the first ten samples: 1 to 10 give 5.5, where all twelve would give
    // 6.5. The second signal's first ten, once sorted, have 4 and 8 in the middle, which gives 6.
    make_set("Analogs/A", {2, 12}, floats(json{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0.5, 0.25, 0.125, 2, 4, 8, 16,
                                               32, 64, 128, 256, 512}));
    ostrana_testing::start_recording();
    // Both paths name one set. Subtracting the baseline a second time would subtract 0 and leave
    // the values alike, so only the count of writes shows that the set was processed once.
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Analogs/A", "Analogs//A"}}, {"SourceGroup", "Analogs"}})));
    EXPECT_EQ(written_sets(), (strings{"/Trial/Analogs/A", "/Trial/Analogs/A"})); // one write per signal
    const std::vector<float> values = values_of("Analogs/A");
    EXPECT_EQ(values[0], -4.5f);
    EXPECT_EQ(values[12], 0.5f - 6.0f);
}

TEST_F(BaselineOffsetCallable, AnAxisOutOfRangeLeavesEverySetUnchanged)
{
    const std::vector<float> values{1, 2, 3, 4, 5, 6};
    make_set("A", {1, 2, 3}, values);
    make_set("B", {2, 3}, values);
    const std::string axis_message = "At least one set cannot be processed because the axis to use is out of range "
                                     "(i.e the number dimensions of the set is lower than the axis required)";
    ostrana_testing::start_recording();
    // Axes count from 0, so axis 2 exists in A but not in B. A comes first and could be processed,
    // yet it must stay as it was because B cannot.
    expect_refused({{"SourceSets", {"A", "B"}}, {"Axis", 2}}, axis_message);
    expect_refused({{"SourceSets", {"A"}}, {"Axis", 3}}, axis_message);
    EXPECT_TRUE(written_sets().empty());
    EXPECT_EQ(values_of("A"), values);
}

// A text set could not be read: its "Unable to read data" was logged and the run succeeded.
TEST_F(BaselineOffsetCallable, ATextSetRefusesTheRunUnchanged)
{
    const std::vector<float> values{1, 2, 3, 4, 5, 6};
    make_set("A", {2, 3}, values);
    make_typed_set<std::string>("Labels", {6}, {"a", "b", "c", "d", "e", "f"});
    ostrana_testing::start_recording();
    expect_refused({{"SourceSets", {"A", "Labels"}}}, "The data set 'Labels' holds texts and cannot be processed");
    EXPECT_TRUE(written_sets().empty());
    EXPECT_EQ(values_of("A"), values);
}

} // namespace
