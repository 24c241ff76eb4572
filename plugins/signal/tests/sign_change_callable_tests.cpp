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

// Runs the rectify and opposite callables on sets made in a trial, then checks the values left in
// the sets, the log lines and the list of sets written. Where writes matter, recording starts
// after the sets are made and before the first request, so the list holds the callable's writes
// and not the set-up's. Refusals are tried with a good set listed first, which must keep its
// values: the checks on the whole selection have to come before the first write.
const float nan = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

// The constructor gives the base fixture both names of the unit under test, so that the same tests
// can address either one.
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
            // Zero and minus zero compare equal, so the sign bit is checked apart from the values.
            // The check takes in NaN as well, whose sign bit must also be cleared.
            for (float value : values)
                EXPECT_FALSE(std::signbit(value)) << name << " " << path;
        });
}

// A NaN rate passes because the refusal is for rates less than or equal to 0, a comparison that is
// false for NaN. The smallest denormal shows that the limit is zero itself, with no tolerance
// above it.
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
        // NaN is unequal to itself, so an equality check could not pass here.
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
    // No rate at all, which is refused with the same message as a rate of zero or below.
    make_set("Missing", {3}, values, std::nullopt);
    make_set("Zero", {3}, values, 0.0f);
    make_set("Negative", {3}, values, -1.0f);
    make_set("MinusInfinity", {3}, values, -infinity);
    ostrana_testing::start_recording();
    // Each refused set is paired with the good one, listed first: a run that handled its sets one
    // at a time would have written the good set before it met the other. The recording spans the
    // four runs, so the one check after the loop covers them all.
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

// Two ways of selecting nothing to change: a group without sets, and a set whose extents 3 and 0
// multiply to no values. Both are successes, not refusals, and neither leads to a write.
TEST_F(RectifyCallable, AnEmptySelectionSucceedsWithoutReading)
{
    trial.create_group("Empty");
    make_set("NoValues", {3, 0}, {});
    ostrana_testing::start_recording();
    EXPECT_TRUE(evaluate(request({{"SourceGroup", "Empty"}})));
    EXPECT_TRUE(evaluate(request({{"SourceSets", {"NoValues"}}})));
    EXPECT_TRUE(written_sets().empty());
}

// The set is reached three times: by its path, by another spelling of that path and through its
// group. Rectifying twice gives the same values as rectifying once, so only the list of writes can
// show that the set was handled once.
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
                // The sign of a NaN is left out of the comparison. For the other values the sign
                // bit is what tells the opposite of 0, which is -0, from 0 itself.
                if (!std::isnan(expected[i]))
                {
                    EXPECT_EQ(std::signbit(values[i]), std::signbit(expected[i])) << name << " at " << i;
                }
            }
        });
}

// With shape 3, 1, 4 and axis 0, component 0 is the first four values, and valid components run
// from 0 to 2. A component of -1 does not count from the end: it is skipped like 5, with the same
// wording, while the valid component of the same request is still inverted.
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
    // Axes of a set of rank 3 run from 0 to 2, so axis 3 skips the whole set and the run still
    // succeeds.
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Markers/LASI"}}, {"Axis", 3}, {"Components", {0}}})));
    EXPECT_THAT(core_log.messages(),
                Contains("warning: set-opposite : given axis 3 exceeds or equals data set shape size of 3"));
    // The first value is still -1 from the first request; a second inversion would have brought it
    // back to 1.
    EXPECT_EQ(values_of("Markers/LASI")[0], -1.0f);
}

// An axis given without components selects none of them, and no warning is logged. It differs from
// a request with neither axis nor components, which inverts the whole set.
TEST_F(OppositeCallable, NoComponentChangesNothing)
{
    make_set("Markers/LASI", {3, 1, 4}, std::vector<float>(12, 1.0f));
    ostrana_testing::start_recording();
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Markers/LASI"}}, {"Axis", 0}})));
    EXPECT_TRUE(written_sets().empty());
    for (const std::string& line : core_log.messages())
        EXPECT_THAT(line, testing::Not(testing::StartsWith("warning:"))) << line;
}

// Negating twice restores the values, so a set handled once for each of its spellings could end up
// unchanged and still look like a success. One set is named three ways and is also in the group;
// the other is reached through the group alone, and each must be written once. The request goes to
// the legacy unit, which has to merge the selections too.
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
        // The opposite of 0 is minus zero, which equals 0 in a comparison, hence the look at the
        // sign bit.
        EXPECT_TRUE(std::signbit(result[2])) << path;
    }
}

// Values travelled as float32 and went back clamped into the set's type: a uint16 set of
// 0 1200 2048 4095 became all 0, int16 -32768 became 32767, and the run succeeded.
TEST_F(OppositeCallable, SetsWhoseValuesHaveNoOppositeInTheirTypeRefuseTheRunUnchanged)
{
    const std::vector<float> good{1, -2, 3};
    make_set("Good", {3}, good);
    make_typed_set<std::uint16_t>("Counts", {4}, {0, 1200, 2048, 4095});
    make_typed_set<std::uint8_t>("Bytes", {2}, {0, 255});
    // Zero is its own opposite and would fit, yet the set is refused: for unsigned types the
    // element type decides, not the values.
    make_typed_set<std::uint8_t>("Zeros", {2}, {0, 0});
    // For signed types the values decide: int16 runs from -32768 to 32767, so 5 and 7 have
    // opposites and -32768 has none. That one value refuses the whole run, and the message quotes
    // it.
    make_typed_set<std::int16_t>("Lowest", {3}, {5, -32768, 7});
    make_typed_set<std::int64_t>("Lowest64", {2}, {std::numeric_limits<std::int64_t>::min(), 1});
    make_typed_set<bool>("Flags", {2}, {true, false});
    make_typed_set<std::string>("Labels", {2}, {"a", "b"});
    const struct
    {
        const char* set;
        std::string message;
    } cases[] = {
        {"Counts", "The data set 'Counts' holds unsigned integers (uint16), whose opposites do not fit them, and "
                   "cannot be inverted"},
        {"Bytes", "The data set 'Bytes' holds unsigned integers (uint8), whose opposites do not fit them, and cannot "
                  "be inverted"},
        {"Zeros", "The data set 'Zeros' holds unsigned integers (uint8), whose opposites do not fit them, and cannot "
                  "be inverted"},
        {"Lowest", "The data set 'Lowest' holds the value -32768, whose opposite does not fit its int16 values, and "
                   "cannot be inverted"},
        {"Lowest64", "The data set 'Lowest64' holds the value -9223372036854775808, whose opposite does not fit its "
                     "int64 values, and cannot be inverted"},
        {"Flags", "The data set 'Flags' holds booleans, which have no opposite, and cannot be inverted"},
        {"Labels", "The data set 'Labels' holds texts and cannot be inverted"},
    };
    ostrana_testing::start_recording();
    for (const auto& refused : cases)
        expect_refused({{"SourceSets", {"Good", refused.set}}}, refused.message);
    EXPECT_TRUE(written_sets().empty());
    EXPECT_EQ(values_of("Good"), good);
    // Read back in the sets' own types, so that no conversion can hide a changed value.
    EXPECT_EQ(typed_values_of<std::uint16_t>("Counts"), (std::vector<std::uint16_t>{0, 1200, 2048, 4095}));
    EXPECT_EQ(typed_values_of<std::uint8_t>("Bytes"), (std::vector<std::uint8_t>{0, 255}));
    EXPECT_EQ(typed_values_of<std::int16_t>("Lowest"), (std::vector<std::int16_t>{5, -32768, 7}));
    EXPECT_EQ(typed_values_of<bool>("Flags"), (std::vector<bool>{true, false}));
}

// Negation happens in the set's own type: exact for every signed integer and for float64 values
// that float32 cannot hold. The smallest value outside the components inverted does not matter.
TEST_F(OppositeCallable, SignedIntegerAndFloat64SetsAreInvertedExactly)
{
    // Component 0 of axis 0 is the first row, -32767 and 32767, which both have opposites in
    // int16. The second row, with -32768, must come back as it was.
    make_typed_set<std::int16_t>("Small", {2, 2}, {-32767, 32767, 0, -32768});
    // 16777217 is 2^24 + 1, the first whole number that float32 cannot hold; a detour through
    // float32 would return -16777216.
    make_typed_set<std::int32_t>("Wide", {3}, {16777217, -2147483647, 0});
    // 9007199254740993 is 2^53 + 1, which a double cannot hold either, so int64 values cannot be
    // negated by way of float64.
    make_typed_set<std::int64_t>("Widest", {2}, {9007199254740993LL, -5});
    make_typed_set<double>("Precise", {2}, {0.1, -1e300});
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Small"}}, {"Axis", 0}, {"Components", {0}}})));
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Wide", "Widest", "Precise"}}})));
    EXPECT_EQ(typed_values_of<std::int16_t>("Small"), (std::vector<std::int16_t>{32767, -32767, 0, -32768}));
    EXPECT_EQ(typed_values_of<std::int32_t>("Wide"), (std::vector<std::int32_t>{-16777217, 2147483647, 0}));
    EXPECT_EQ(typed_values_of<std::int64_t>("Widest"), (std::vector<std::int64_t>{-9007199254740993LL, 5}));
    EXPECT_EQ(typed_values_of<double>("Precise"), (std::vector<double>{-0.1, 1e300}));
}

// A set of references is inverted in the set it refers to, the rest of which is left alone.
TEST_F(OppositeCallable, ASetOfReferencesInvertsTheValuesItRefersTo)
{
    make_typed_set<std::int16_t>("Points", {2, 3}, {1, 2, 3, -32768, 5, 6});
    // The region is offsets 0, 0 and counts 1, 3: the first row of the points. The -32768 in the
    // second row lies outside it and so does not refuse the run, though it would if the points
    // were selected themselves.
    make_slice("Markers/First", "Points", {0, 0, 1, 3});
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Markers/First"}}})));
    EXPECT_EQ(typed_values_of<std::int16_t>("Points"), (std::vector<std::int16_t>{-1, -2, -3, -32768, 5, 6}));
}

} // namespace
