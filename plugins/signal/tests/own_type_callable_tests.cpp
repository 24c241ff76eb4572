// The in-place callables that keep a set's values in its own element type (rectify, downsample,
// baseline offset, fill gap): integers exact, float64 in double, what does not fit refused before
// any set changes; and every in-place callable refusing a set it cannot write (booleans) with the
// other checks, before the first set changes.
#include "signal_plugin_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using nlohmann::json;

const float nan = std::numeric_limits<float>::quiet_NaN();
const double nan64 = std::numeric_limits<double>::quiet_NaN();

class OwnTypeCallables : public signal_testing::SignalPlugin
{
protected:
    template <typename T>
    void expect_values(const std::string& path, const std::vector<T>& expected)
    {
        EXPECT_EQ(typed_values_of<T>(path), expected) << path;
    }
};

// Values travelled through float32 and went back in the set's type: an int32 2147483647 came back
// as -2147483648 (an absolute value below 0), 16777217 as 16777216, a float64 DBL_MAX as inf and
// -0.1 as 0.10000000149011612.
TEST_F(OwnTypeCallables, RectifyKeepsIntegersAndFloat64Exact)
{
    make_typed_set<std::int32_t>("Wide", {4}, {2147483647, -16777217, 0, -5});
    make_typed_set<std::int64_t>("Widest", {2}, {-9007199254740993LL, 9223372036854775807LL});
    make_typed_set<std::int8_t>("Small", {3}, {-127, 127, -1});
    make_typed_set<std::uint16_t>("Counts", {2}, {65535, 7});
    make_typed_set<double>("Precise", {4}, {DBL_MAX, -0.1, -DBL_MAX, -0.0});
    make_set("Single", {3}, {-1.5f, 2.0f, -3.25f});
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Wide", "Widest", "Small", "Counts", "Precise", "Single"}}},
                                 "zandok.signal.apply-set-rectify")));
    expect_values<std::int32_t>("Wide", {2147483647, 16777217, 0, 5});
    expect_values<std::int64_t>("Widest", {9007199254740993LL, 9223372036854775807LL});
    expect_values<std::int8_t>("Small", {127, 127, 1});
    expect_values<std::uint16_t>("Counts", {65535, 7});
    expect_values<double>("Precise", {DBL_MAX, 0.1, DBL_MAX, 0.0});
    EXPECT_FALSE(std::signbit(typed_values_of<double>("Precise")[3]));
    EXPECT_EQ(values_of("Single"), (std::vector<float>{1.5f, 2.0f, 3.25f}));
}

TEST_F(OwnTypeCallables, RectifyRefusesTheSmallestSignedIntegerBeforeAnySetChanges)
{
    make_set("Good", {2}, {-1.0f, 1.0f});
    make_typed_set<std::int32_t>("Lowest", {3}, {5, std::numeric_limits<std::int32_t>::min(), -7});
    ostrana_testing::start_recording();
    current_unit = "zandok.signal.apply-set-rectify";
    expect_refused({{"SourceSets", {"Good", "Lowest"}}},
                   "The data set 'Lowest' holds the value -2147483648, whose absolute value does not fit its int32 "
                   "values, and cannot be rectified");
    EXPECT_TRUE(written_sets().empty());
    EXPECT_EQ(values_of("Good"), (std::vector<float>{-1.0f, 1.0f}));
}

// Downsampling only keeps samples, yet they came back through float32: -2147483648 and inf.
TEST_F(OwnTypeCallables, DownsampleKeepsSamplesAsTheyWere)
{
    make_set("Hint", {1}, {0.0f}, 50.0f);
    make_typed_set<std::int32_t>("Wide", {1, 1, 6}, {2147483647, 1, 16777217, 2, -2147483647, 3});
    make_typed_set<std::uint64_t>("Counts", {2, 4}, {18446744073709551615ULL, 0, 9007199254740993ULL, 0, 1, 2, 3, 4});
    make_typed_set<double>("Precise", {4}, {DBL_MAX, 0.0, -0.1, 0.0});
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Wide", "Counts", "Precise"}}, {"HintSet", "Hint"}},
                                 "zandok.signal.apply-set-downsample")));
    expect_values<std::int32_t>("Wide", {2147483647, 16777217, -2147483647});
    expect_values<std::uint64_t>("Counts", {18446744073709551615ULL, 9007199254740993ULL, 1, 3});
    expect_values<double>("Precise", {DBL_MAX, -0.1});
    EXPECT_EQ(shape_of("Counts"), (std::vector<std::int64_t>{2, 2}));
}

// A uint8 10 20 30 (median 20) came back as 0 0 10, the -10 clipped silently; an int32
// 2147483647 0 0 0 (median 0) as -2147483648.
TEST_F(OwnTypeCallables, BaselineOffsetIsExactInIntegersAndDoubleInFloat64)
{
    make_typed_set<std::int32_t>("Wide", {4}, {2147483647, 0, 0, 0});
    make_typed_set<std::int16_t>("Even", {1, 2, 4}, {4, 8, 6, 2, -3, 5, -1, 9});
    make_typed_set<std::uint8_t>("Bytes", {3}, {10, 30, 10});
    make_typed_set<double>("Precise", {3}, {0.3, 0.1, 0.2});
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Wide", "Even", "Bytes", "Precise"}}},
                                 "zandok.signal.apply-set-baseline-offset")));
    expect_values<std::int32_t>("Wide", {2147483647, 0, 0, 0});
    // Medians 5 and 2: the two signals of 4 samples along the last axis.
    expect_values<std::int16_t>("Even", {-1, 3, 1, -3, -5, 3, -3, 7});
    expect_values<std::uint8_t>("Bytes", {0, 20, 0});
    expect_values<double>("Precise", {0.3 - 0.2, 0.1 - 0.2, 0.0});
}

TEST_F(OwnTypeCallables, BaselineOffsetRefusesIntegerResultsTheTypeCannotHoldBeforeAnySetChanges)
{
    make_set("Good", {3}, {4.0f, 5.0f, 6.0f});
    make_typed_set<std::uint8_t>("Bytes", {3}, {10, 20, 30});
    make_typed_set<std::int16_t>("Halves", {2}, {1, 2});
    make_typed_set<std::int64_t>("Widest", {3}, {-9223372036854775807LL - 1, 1, 2});
    const struct
    {
        const char* set;
        std::string message;
    } cases[] = {
        {"Bytes", "The data set 'Bytes' cannot be processed: its sample 10 less its baseline 20 is not a whole number "
                  "that its uint8 values can hold"},
        {"Halves", "The data set 'Halves' cannot be processed: its sample 1 less its baseline 1.5 is not a whole "
                   "number that its int16 values can hold"},
        {"Widest", "The data set 'Widest' cannot be processed: its sample -9223372036854775808 less its baseline 1 is "
                   "not a whole number that its int64 values can hold"},
    };
    current_unit = "zandok.signal.apply-set-baseline-offset";
    ostrana_testing::start_recording();
    for (const auto& refused : cases)
        expect_refused({{"SourceSets", {"Good", refused.set}}}, refused.message);
    EXPECT_TRUE(written_sets().empty());
    EXPECT_EQ(values_of("Good"), (std::vector<float>{4.0f, 5.0f, 6.0f}));
    expect_values<std::uint8_t>("Bytes", {10, 20, 30});
}

// A float32 3e38 less its baseline -3e38 became inf (and a float64 1.5e308 less -1.5e308 too),
// with success; the integer path already refused the like.
TEST_F(OwnTypeCallables, BaselineOffsetRefusesFloatResultsBeyondTheTypeBeforeAnySetChanges)
{
    make_set("Good", {3}, {4.0f, 5.0f, 6.0f});
    make_set("Single", {1, 3}, {-3e38f, 3e38f, -3e38f});
    make_typed_set<double>("Precise", {1, 3}, {-1.5e308, 1.5e308, -1.5e308});
    // Infinite samples and baselines are the data's own: they give infinities as numpy does.
    make_typed_set<double>("Infinite", {2, 3},
                           {-1.5e308, std::numeric_limits<double>::infinity(), -1.5e308, 1.0, 2.0, 3.0});
    const struct
    {
        const char* set;
        std::string message;
    } cases[] = {
        {"Single", "The data set 'Single' cannot be processed: its sample 3e+38 less its baseline -3e+38 is beyond "
                   "the range of its float32 values"},
        {"Precise", "The data set 'Precise' cannot be processed: its sample 1.5e+308 less its baseline -1.5e+308 is "
                    "beyond the range of its float64 values"},
    };
    current_unit = "zandok.signal.apply-set-baseline-offset";
    ostrana_testing::start_recording();
    for (const auto& refused : cases)
        expect_refused({{"SourceSets", {"Good", refused.set}}}, refused.message);
    EXPECT_TRUE(written_sets().empty());
    EXPECT_EQ(values_of("Good"), (std::vector<float>{4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(values_of("Single"), (std::vector<float>{-3e38f, 3e38f, -3e38f}));
    expect_values<double>("Precise", {-1.5e308, 1.5e308, -1.5e308});

    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Infinite"}}})));
    expect_values<double>("Infinite", {0.0, std::numeric_limits<double>::infinity(), 0.0, -1.0, 0.0, 1.0});
}

// The median of two float64 values: 0.5 x 5e-324 is 0, so [5e-324, 5e-324] kept its samples; and
// (a + b) / 2, which numpy.median computes, overflows for the largest values.
TEST_F(OwnTypeCallables, BaselineOffsetTakesTheMiddleOfTwoDoublesWithoutLoss)
{
    make_typed_set<double>("Tiny", {2}, {5e-324, 5e-324});
    make_typed_set<double>("Tinier", {4}, {5e-324, 0.0, 1.5e-323, 1e-323});
    make_typed_set<double>("Largest", {2}, {DBL_MAX, DBL_MAX});
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Tiny", "Tinier", "Largest"}}},
                                 "zandok.signal.apply-set-baseline-offset")));
    expect_values<double>("Tiny", {0.0, 0.0});
    // Middle of 5e-324 and 1e-323: 7.5e-324, which rounds to the even 1e-323.
    expect_values<double>("Tinier", {-5e-324, -1e-323, 5e-324, 0.0});
    expect_values<double>("Largest", {0.0, 0.0});
}

// Between neighbours of opposite sign near the largest double, b - a overflowed: 1.6e308 and
// -1.6e308 were joined by -inf where the line passes through 0.
TEST_F(OwnTypeCallables, FillGapJoinsTheLargestDoublesWithoutOverflow)
{
    make_typed_set<double>("Wide", {2, 3}, {1.6e308, nan64, -1.6e308, -DBL_MAX, nan64, DBL_MAX});
    make_typed_set<double>("Long", {5}, {-1.6e308, nan64, nan64, nan64, 1.6e308});
    ASSERT_TRUE(evaluate(
        request({{"SourceSets", {"Wide", "Long"}}, {"MaxGapLength", 3}}, "zandok.signal.apply-set-fill-gap")));
    expect_values<double>("Wide", {1.6e308, 0.0, -1.6e308, -DBL_MAX, 0.0, DBL_MAX});
    // The line's roundings cost a unit in the last place of its ends at most; its middle is exact.
    const std::vector<double> long_values = typed_values_of<double>("Long");
    const std::vector<double> exact{-1.6e308, -0.8e308, 0.0, 0.8e308, 1.6e308};
    ASSERT_EQ(long_values.size(), exact.size());
    for (std::size_t i = 0; i < exact.size(); ++i)
        EXPECT_NEAR(long_values[i], exact[i], 1.6e308 - std::nextafter(1.6e308, 0.0)) << i;
    EXPECT_EQ(long_values[2], 0.0);
}

// Every sample of a float64 set around its gaps came back through float32: 0.3 as
// 0.30000001192092896, DBL_MAX as inf.
TEST_F(OwnTypeCallables, FillGapFillsFloat64InDoubleAndLeavesIntegersAlone)
{
    make_typed_set<double>("Precise", {1, 1, 6}, {0.3, nan64, 0.5, DBL_MAX, nan64, DBL_MAX});
    make_typed_set<std::int32_t>("Wide", {3}, {2147483647, 16777217, -3});
    ASSERT_TRUE(evaluate(
        request({{"SourceSets", {"Precise", "Wide"}}, {"MaxGapLength", 5}}, "zandok.signal.apply-set-fill-gap")));
    const double middle = 0.5 * (0.5 - 0.3) + 0.3;
    expect_values<double>("Precise", {0.3, middle, 0.5, DBL_MAX, DBL_MAX, DBL_MAX});
    expect_values<std::int32_t>("Wide", {2147483647, 16777217, -3});
    EXPECT_EQ(attribute_of<std::string>("Wide", "FillGapType"), "LinearInterpolation");
}

// A boolean set among the selected ones failed the run only when its turn came to be written,
// after the sets before it had changed (downsample had also shrunk them and relabelled their
// rates).
TEST_F(OwnTypeCallables, EveryInPlaceCallableRefusesABooleanSetBeforeAnySetChanges)
{
    const std::vector<float> y{-1.0f, -1.0f, nan, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    make_set("y", {1, 1, 12}, y);
    make_typed_set<bool>("b", {1, 1, 12}, std::vector<bool>(12, true));
    make_set("Hint", {1}, {0.0f}, 50.0f);
    const struct
    {
        const char* unit;
        json configuration;
        const char* action;
    } cases[] = {
        {"zandok.signal.apply-set-rectify", json::object(), "rectified"},
        {"zandok.signal.apply-set-baseline-offset", json::object(), "processed"},
        {"zandok.signal.apply-set-downsample", {{"HintSet", "Hint"}}, "downsampled"},
        {"zandok.signal.apply-set-fill-gap", {{"MaxGapLength", 3}}, "filled"},
        {"zandok.signal.apply-set-butterworth", {{"CutoffFrequency", 10.0}, {"Order", 2}}, "filtered"},
    };
    ostrana_testing::start_recording();
    for (const auto& refused : cases)
    {
        json configuration = refused.configuration;
        configuration["SourceSets"] = {"y", "b"};
        current_unit = refused.unit;
        expect_refused(configuration, std::string("The data set 'b' holds booleans and cannot be ") + refused.action);
    }
    EXPECT_TRUE(written_sets().empty());
    EXPECT_EQ(shape_of("y"), (std::vector<std::int64_t>{1, 1, 12}));
    EXPECT_EQ(attribute_of<float>("y", "SampleRate"), 100.0f);
    const std::vector<float> now = values_of("y");
    ASSERT_EQ(now.size(), y.size());
    for (std::size_t i = 0; i < y.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(now[i]), std::bit_cast<std::uint32_t>(y[i])) << i;
}

} // namespace
