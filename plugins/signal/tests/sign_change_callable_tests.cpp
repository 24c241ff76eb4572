// The rectify and opposite callables through the real host: values as numpy.abs and
// numpy.negative give them, whole sets or chosen components, what each refuses or skips, and sets
// selected more than once changed once.
#include "signal_fixtures.h"
#include "signal_plugin_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using nlohmann::json;
using signal_testing::doubles;
using signal_testing::load_fixture;
using strings = std::vector<std::string>;
using testing::Contains;

const float nan = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

class RectifyCallable : public signal_testing::SignalPlugin
{
protected:
    RectifyCallable()
    {
        current_unit = "zandok.signal.apply-set-rectify";
        legacy_unit = "signal.set-rectify";
    }
};

class OppositeCallable : public signal_testing::SignalPlugin
{
protected:
    OppositeCallable()
    {
        current_unit = "zandok.signal.apply-set-opposite";
        legacy_unit = "signal.set-opposite";
    }
};

TEST_F(RectifyCallable, ValuesBecomeTheirMagnitudesAsNumPyAbsGivesThem)
{
    run_fixture_cases(
        load_fixture("rectify.json")["cases"],
        [](ostrana::data_group& group, const json& entry) { make_fixture_sets(group, entry); },
        [&](const std::string& path, const json& set, const std::string& name) {
            const std::vector<float> values = values_of(path);
            signal_testing::expect_same_values(values, doubles(set["expected"]), name + " " + path);
            for (float value : values)
                EXPECT_FALSE(std::signbit(value)) << name << " " << path;
        });
}

TEST_F(RectifyCallable, SetsOfAnyRateAboveZeroOrNaNAreRectifiedWithoutAWarning)
{
    const std::vector<float> values{-1, 2, -infinity, nan};
    make_set("Analogs/NaN", {4}, values, nan);
    make_set("Analogs/Infinite", {4}, values, infinity);
    make_set("Analogs/Tiny", {4}, values, std::numeric_limits<float>::denorm_min());
    ASSERT_TRUE(evaluate(request({{"SourceGroup", "Analogs"}})));
    for (const char* path : {"Analogs/NaN", "Analogs/Infinite", "Analogs/Tiny"})
    {
        const std::vector<float> rectified = values_of(path);
        EXPECT_EQ(rectified[0], 1.0f) << path;
        EXPECT_EQ(rectified[1], 2.0f) << path;
        EXPECT_EQ(rectified[2], infinity) << path;
        EXPECT_TRUE(std::isnan(rectified[3])) << path;
    }
    for (const std::string& line : core_log.messages())
        EXPECT_THAT(line, testing::Not(testing::StartsWith("warning:"))) << line;
}

TEST_F(RectifyCallable, ASetWithoutARateAboveZeroRefusesTheRunBeforeAnyWrite)
{
    const std::vector<float> values{-1, -2, -3};
    const std::string message =
        "At least one data set has no 'SampleRate' attribute or its value is less than or equal to 0";
    make_set("Good", {3}, values);
    make_set("Missing", {3}, values, std::nullopt);
    make_set("Zero", {3}, values, 0.0f);
    make_set("Negative", {3}, values, -1.0f);
    make_set("MinusInfinity", {3}, values, -infinity);
    ostrana_testing::start_recording();
    for (const char* refused : {"Missing", "Zero", "Negative", "MinusInfinity"})
        expect_refused({{"SourceSets", {"Good", refused}}}, message);
    EXPECT_TRUE(written_sets().empty());
    EXPECT_EQ(values_of("Good"), values);
}

TEST_F(RectifyCallable, ATextSetRefusesTheRunBeforeAnyWrite)
{
    const std::vector<float> values{-1, -2, -3};
    make_set("Good", {3}, values);
    make_typed_set<std::string>("Labels", {3}, {"a", "b", "c"});
    ostrana_testing::start_recording();
    expect_refused({{"SourceSets", {"Good", "Labels"}}}, "The data set 'Labels' holds texts and cannot be rectified");
    EXPECT_TRUE(written_sets().empty());
    EXPECT_EQ(values_of("Good"), values);
}

TEST_F(RectifyCallable, AnEmptySelectionSucceedsWithoutReading)
{
    trial.create_group("Empty");
    make_set("NoValues", {3, 0}, {});
    ostrana_testing::start_recording();
    EXPECT_TRUE(evaluate(request({{"SourceGroup", "Empty"}})));
    EXPECT_TRUE(evaluate(request({{"SourceSets", {"NoValues"}}})));
    EXPECT_TRUE(written_sets().empty());
}

TEST_F(RectifyCallable, ASetSelectedSeveralTimesIsWrittenOnce)
{
    make_set("Analogs/A", {2, 2}, {-1, 2, -3, 4});
    ostrana_testing::start_recording();
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Analogs/A", "Analogs/./A"}}, {"SourceGroup", "Analogs"}})));
    EXPECT_EQ(written_sets(), (strings{"/Trial/Analogs/A"}));
    EXPECT_EQ(values_of("Analogs/A"), (std::vector<float>{1, 2, 3, 4}));
}

TEST_F(OppositeCallable, ValuesChangeSignAsNumPyNegativeChangesThem)
{
    run_fixture_cases(
        load_fixture("opposite.json")["cases"],
        [](ostrana::data_group& group, const json& entry) { make_fixture_sets(group, entry); },
        [&](const std::string& path, const json& set, const std::string& name) {
            const std::vector<float> values = values_of(path);
            const std::vector<double> expected = doubles(set["expected"]);
            signal_testing::expect_same_values(values, expected, name + " " + path);
            for (std::size_t i = 0; i < values.size(); ++i)
            {
                if (!std::isnan(expected[i]))
                {
                    EXPECT_EQ(std::signbit(values[i]), std::signbit(expected[i])) << name << " at " << i;
                }
            }
        });
}

TEST_F(OppositeCallable, AxesAndComponentsOutOfRangeAreSkippedWithAWarning)
{
    std::vector<float> values(3 * 4);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i + 1);
    make_set("Markers/LASI", {3, 1, 4}, values);
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Markers/LASI"}}, {"Axis", 0}, {"Components", {0, 5, -1}}})));
    EXPECT_EQ(values_of("Markers/LASI"), (std::vector<float>{-1, -2, -3, -4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_THAT(core_log.messages(), Contains("warning: set-opposite : component 5 exceeds or equals 3, which is the "
                                              "number of components for the given axis 0"));
    EXPECT_THAT(core_log.messages(), Contains("warning: set-opposite : component -1 exceeds or equals 3, which is "
                                              "the number of components for the given axis 0"));
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Markers/LASI"}}, {"Axis", 3}, {"Components", {0}}})));
    EXPECT_THAT(core_log.messages(),
                Contains("warning: set-opposite : given axis 3 exceeds or equals data set shape size of 3"));
    EXPECT_EQ(values_of("Markers/LASI")[0], -1.0f);
}

TEST_F(OppositeCallable, NoComponentChangesNothing)
{
    make_set("Markers/LASI", {3, 1, 4}, std::vector<float>(12, 1.0f));
    ostrana_testing::start_recording();
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Markers/LASI"}}, {"Axis", 0}})));
    EXPECT_TRUE(written_sets().empty());
    for (const std::string& line : core_log.messages())
        EXPECT_THAT(line, testing::Not(testing::StartsWith("warning:"))) << line;
}

TEST_F(OppositeCallable, ASetSelectedSeveralTimesIsNegatedOnce)
{
    const std::vector<float> values{1, -2, 0, nan, 5, -6};
    make_set("Markers/LASI", {2, 3}, values);
    make_set("Markers/RASI", {2, 3}, values);
    ostrana_testing::start_recording();
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Markers/LASI", "Markers//LASI", "./Markers/LASI"}},
                                  {"SourceGroup", "Markers"}},
                                 legacy_unit)));
    EXPECT_EQ(written_sets(), (strings{"/Trial/Markers/LASI", "/Trial/Markers/RASI"}));
    for (const char* path : {"Markers/LASI", "Markers/RASI"})
    {
        const std::vector<float> result = values_of(path);
        signal_testing::expect_same_values(result, {-1, 2, -0.0, std::nan(""), -5, 6}, path);
        EXPECT_TRUE(std::signbit(result[2])) << path;
    }
}

} // namespace
