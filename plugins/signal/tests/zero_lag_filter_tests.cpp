// Zero-lag filtering against scipy.signal.filtfilt (odd extension of 3 (n - 1) samples), run by
// run between NaN gaps, and the NaN layout around the filtered runs.
#include "signal_fixtures.h"

#include <ostrana/signal/design_cache.h>
#include <ostrana/signal/zero_lag_filter.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

using namespace ostrana::signal;
using signal_testing::bandform_named;
using signal_testing::bits;
using signal_testing::doubles;
using signal_testing::expect_float_precision;
using signal_testing::floats;
using signal_testing::load_fixture;

// A quiet NaN with its sign bit set. quiet_NaN() usually gives 0x7FC00000, so comparing bit
// patterns tells a NaN the filter wrote from one it left in place, which isnan cannot do.
constexpr std::uint32_t written_nan_bits = 0xFFC00000u;
const float nan = std::numeric_limits<float>::quiet_NaN();

// The design takes the denominator a first and the numerator b second. Both are vectors of
// doubles, so swapping them would still compile and build a different filter.
zero_lag_filter filter_of(const nlohmann::json& entry)
{
    return zero_lag_filter(butterworth_design{doubles(entry["a"]), doubles(entry["b"])});
}

TEST(ZeroLagFilter, RunsEqualSciPysFiltfilt)
{
    const nlohmann::json fixture = load_fixture("zero_lag_runs.json");
    // Without cases the loop below would check nothing and the test would pass.
    ASSERT_FALSE(fixture["cases"].empty());
    for (const auto& entry : fixture["cases"])
    {
        const std::string name = entry["name"].get<std::string>();
        std::vector<float> values = floats(entry["input"]);
        filter_workspace workspace;
        // Filtering works in place: values goes in as the input and is the result afterwards.
        filter_of(entry).filter_signal(values.data(), values.size(), workspace);
        // The reference is in double while the results were stored as float32, so they can agree
        // only to float precision.
        expect_float_precision(values, doubles(entry["expected"]), name);
    }
}

// Every form at orders up to 64, wide and narrow bands, in double: SciPy's sosfiltfilt of its own
// sections, or those sections in 40-digit arithmetic where SciPy strays (wide band stops). A
// cascade that lets its intermediate signals swell loses every digit here (a wide band pass of
// order 64 gave values of 1e12 where the reference stays below 2).
TEST(ZeroLagFilter, EveryFormAtEveryOrderAndBandEqualsTheReference)
{
    const nlohmann::json fixture = load_fixture("butterworth_orders.json");
    // The count is pinned so that a fixture cut short fails here instead of quietly testing fewer
    // designs.
    ASSERT_EQ(fixture["cases"].size(), 40u);
    const auto rate = fixture["rate"].get<float>();
    const std::vector<double> input = doubles(fixture["input"]);
    for (const auto& entry : fixture["cases"])
    {
        // The reference's name goes into the message because a mismatch reads differently against
        // SciPy's own output than against the 40-digit one.
        const std::string name = entry["name"].get<std::string>() + " (" + entry["reference"].get<std::string>() + ")";
        const filter_parameters parameters{entry["cutoff"].get<double>(), entry["order"].get<std::int32_t>(),
                                           entry["band_width"].get<double>(),
                                           bandform_named(entry["bandform"].get<std::string>())};
        const zero_lag_filter filter = make_filter(parameters, rate);
        // Checked before filtering: a design refused as unstable or without a steady state would
        // make the comparison below meaningless.
        ASSERT_EQ(filter.condition(), filter_condition::usable) << name;
        const std::vector<double> expected = doubles(entry["expected"]);
        const std::vector<double> actual = filter.filtfilt(input);
        // Must stop the test on failure, since the loop below indexes expected by the size of
        // actual.
        ASSERT_EQ(actual.size(), expected.size()) << name;
        // Relative for large outputs, absolute for small ones: a scale of 50 allows 5e-8, while a
        // scale of 0.001 still allows 1e-9. The floor of 1.0 keeps the tolerance from shrinking
        // towards zero where a design lets little of the input through.
        const double tolerance = 1e-9 * std::max(1.0, signal_testing::scale_of(expected));
        // The differences are gathered into one figure so that a bad design gives one message, not
        // one per sample.
        double worst = 0.0;
        for (std::size_t i = 0; i < actual.size(); ++i)
            worst = std::max(worst, std::abs(actual[i] - expected[i]));
        EXPECT_LE(worst, tolerance) << name;
    }
}

// Checks the layout around the runs, not the filtered numbers: each sample is classed by its place
// relative to the first and last kept run, then compared bit for bit with either the written NaN
// or the input.
TEST(ZeroLagFilter, NaNsBeforeTheFirstAndAfterTheLastRunAreWrittenOthersKept)
{
    const nlohmann::json fixture = load_fixture("zero_lag_runs.json");
    for (const auto& entry : fixture["cases"])
    {
        const std::string name = entry["name"].get<std::string>();
        const std::vector<float> input = floats(entry["input"]);
        // A copy is filtered because the untouched input is needed below, both to find the runs
        // and to compare the kept NaNs.
        std::vector<float> values = input;
        filter_workspace workspace;
        const zero_lag_filter filter = filter_of(entry);
        filter.filter_signal(values.data(), values.size(), workspace);

        run_table expected_runs;
        // Each fixture entry is a pair of start and length, not start and end.
        for (const auto& run : entry["kept_runs"])
            expected_runs.push_back({run[0].get<std::int64_t>(), run[1].get<std::int64_t>()});
        // The minimum run comes from the filter under test, so the same input can have other runs
        // under a longer filter.
        EXPECT_EQ(find_valid_runs(input.data(), input.size(), filter.minimum_run()), expected_runs) << name;
        // With no run long enough there is no first or last run to measure from: front() and
        // back() below would be undefined on the empty table, and the signal has to come back bit
        // for bit, its NaNs included.
        if (expected_runs.empty())
        {
            for (std::size_t i = 0; i < input.size(); ++i)
                EXPECT_EQ(bits(values[i]), bits(input[i])) << name << " at " << i;
            continue;
        }
        // head is the first filtered sample and tail is one past the last. Runs {4, 4} and {10, 3}
        // give head 4 and tail 10 + 3 = 13.
        const auto head = static_cast<std::size_t>(expected_runs.front().start);
        const auto tail = static_cast<std::size_t>(expected_runs.back().start + expected_runs.back().length);
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            // This covers numbers as well as NaNs: a run too short to filter that lies before head
            // or from tail on is overwritten with NaN, unlike a short run between two long ones.
            if (i < head || i >= tail)
            {
                EXPECT_EQ(bits(values[i]), written_nan_bits) << name << " at " << i;
            }
            else if (std::isnan(input[i]))
            {
                // Bits are compared because a NaN is unequal even to itself, and because the NaN
                // must be the input's own, not a rewritten one.
                EXPECT_EQ(bits(values[i]), bits(input[i])) << name << " at " << i;
            }
        }
    }
}

// The counterpart of the layout test for numbers: a run too short to filter, enclosed by filtered
// ones, is neither filtered nor turned into NaN.
TEST(ZeroLagFilter, AShortRunBetweenLongOnesKeepsItsValues)
{
    const nlohmann::json fixture = load_fixture("zero_lag_runs.json");
    for (const auto& entry : fixture["cases"])
    {
        // One named case is wanted. The return after its check means that FAIL is reached just
        // when no entry has this name, so renaming it in the fixture cannot turn the test into an
        // empty pass.
        if (entry["name"] != "short run between two long ones")
            continue;
        std::vector<float> values = floats(entry["input"]);
        filter_workspace workspace;
        filter_of(entry).filter_signal(values.data(), values.size(), workspace);
        // Input: 40 values, NaN, 4 5 6, NaN, NaN, 30 values.
        EXPECT_THAT(std::vector<float>(values.begin() + 41, values.begin() + 44), testing::ElementsAre(4.0f, 5.0f, 6.0f));
        return;
    }
    FAIL() << "case missing from the fixture";
}

TEST(ZeroLagFilter, FindsRunsOfAtLeastTheMinimumLength)
{
    // The NaNs at 0, 3, 8 and 9 leave three runs, as start and length: {1, 2}, {4, 4} and {10, 3}.
    // The last ends with the array, with no NaN to close it.
    const std::vector<float> values{nan, 1, 2, nan, 3, 4, 5, 6, nan, nan, 7, 8, 9};
    // The minimum is inclusive: the run of exactly 3 stays and the run of 2 goes.
    EXPECT_EQ(find_valid_runs(values.data(), values.size(), 3), (run_table{{4, 4}, {10, 3}}));
    EXPECT_EQ(find_valid_runs(values.data(), values.size(), 1), (run_table{{1, 2}, {4, 4}, {10, 3}}));
    // The longest run has 4 values, so a minimum of 5 leaves none.
    EXPECT_TRUE(find_valid_runs(values.data(), values.size(), 5).empty());
    EXPECT_TRUE(find_valid_runs(values.data(), 0, 1).empty());
    const std::vector<float> infinite{1, std::numeric_limits<float>::infinity(), 2};
    // Only NaN splits a run. An infinity counts as a value, so the three samples stay together.
    EXPECT_EQ(find_valid_runs(infinite.data(), infinite.size(), 3), (run_table{{0, 3}}));
}

// Starting transients would show here as a bend at the ends. An odd extension of a constant is
// that constant (2 * 7.25 - 7.25 = 7.25), and a filter started in its steady state then has
// nothing to settle.
TEST(ZeroLagFilter, AConstantSignalComesBackUnchanged)
{
    // These forms pass frequency 0 with gain 1. A high pass or a band pass would take the constant
    // to 0 instead.
    const filter_parameters cases[] = {
        {6.0, 4, 0.0, bandform::low_pass},
        {6.0, 8, 0.0, bandform::low_pass},
        {50.0, 4, 10.0, bandform::band_stop},
    };
    for (const filter_parameters& parameters : cases)
    {
        const zero_lag_filter filter = make_filter(parameters, 200.0f);
        std::vector<float> values(100, 7.25f);
        filter_workspace workspace;
        filter.filter_signal(values.data(), values.size(), workspace);
        for (float value : values)
            EXPECT_NEAR(value, 7.25f, 1e-5f) << "order " << parameters.order;
    }
}

TEST(ZeroLagFilter, TheShortestRunIsFilteredOneShorterIsNot)
{
    const zero_lag_filter filter = make_filter({6.0, 4, 0.0, bandform::low_pass}, 100.0f);
    // The taps set the shortest run: 3 * 3 - 1 = 8. Both are asserted first, since the arrays
    // below are sized to sit on either side of that limit.
    ASSERT_EQ(filter.taps(), 3u);
    ASSERT_EQ(filter.minimum_run(), 8);
    std::vector<float> eight{1, 5, 2, 8, 3, 9, 4, 7};
    const std::vector<float> original = eight;
    filter_workspace workspace;
    filter.filter_signal(eight.data(), eight.size(), workspace);
    EXPECT_NE(eight, original);
    // Taken from original, because eight now holds filtered values. The workspace is used again
    // for a shorter signal, so what the first call left in it must not matter.
    std::vector<float> seven(original.begin(), original.end() - 1);
    filter.filter_signal(seven.data(), seven.size(), workspace);
    EXPECT_EQ(seven, std::vector<float>(original.begin(), original.end() - 1));
}

TEST(ZeroLagFilter, SignalsAlongAnInnerAxisFilterAsContiguousOnes)
{
    const zero_lag_filter filter = make_filter({10.0, 4, 0.0, bandform::low_pass}, 100.0f);
    std::vector<float> contiguous(50);
    for (std::size_t i = 0; i < contiguous.size(); ++i)
        contiguous[i] = static_cast<float>(std::sin(0.3 * static_cast<double>(i)) + 0.01 * static_cast<double>(i % 7));
    // The gap splits the signal into runs of 20 and 29 values, both long enough to filter, so the
    // stride must hold in finding the runs as well as in filtering them.
    contiguous[20] = nan;
    // The lanes beside the signal hold -1, so a write that ignores the stride shows up in the
    // checks below.
    std::vector<float> interleaved(contiguous.size() * 3, -1.0f);
    for (std::size_t i = 0; i < contiguous.size(); ++i)
        interleaved[3 * i + 1] = contiguous[i];

    filter_workspace workspace;
    filter.filter_signal(contiguous.data(), contiguous.size(), workspace);
    // The pointer starts at the signal's own first value, and the count is the signal's 50
    // samples, not the 150 elements of the buffer.
    filter.filter_signal(interleaved.data() + 1, contiguous.size(), workspace, 3);
    for (std::size_t i = 0; i < contiguous.size(); ++i)
    {
        // Comparing bits demands identical results, not close ones, and lets the NaN at 20 match.
        EXPECT_EQ(bits(interleaved[3 * i + 1]), bits(contiguous[i])) << i;
        EXPECT_EQ(interleaved[3 * i], -1.0f);
        EXPECT_EQ(interleaved[3 * i + 2], -1.0f);
    }
}

TEST(ZeroLagFilter, DoubleFiltfiltEqualsSciPys)
{
    const nlohmann::json fixture = load_fixture("zero_lag_runs.json");
    for (const auto& entry : fixture["cases"])
    {
        // The plain filtfilt is handed x as a single signal, so the cases used are those with one
        // kept run that starts at the first sample.
        if (entry["kept_runs"].size() != 1 || entry["kept_runs"][0][0] != 0)
            continue;
        const std::vector<double> x = doubles(entry["input"]);
        const std::vector<double> expected = doubles(entry["expected"]);
        // Here the numerator b comes first, the reverse of the order in butterworth_design.
        const std::vector<double> y = filtfilt(doubles(entry["b"]), doubles(entry["a"]), x);
        ASSERT_EQ(y.size(), expected.size());
        for (std::size_t i = 0; i < y.size(); ++i)
            EXPECT_NEAR(y[i], expected[i], 1e-12 * signal_testing::scale_of(expected)) << entry["name"] << " at " << i;
    }
}

// With one tap the extension is 3 * (1 - 1) = 0 samples and the shortest run 3 * 1 - 1 = 2. The
// run of 3 is therefore filtered, by a filter that multiplies by 1.
TEST(ZeroLagFilter, DesignOrderZeroLeavesTheRunUnchanged)
{
    const zero_lag_filter filter(butterworth_design{{1.0}, {1.0}});
    EXPECT_EQ(filter.minimum_run(), 2);
    std::vector<float> values{nan, 1.5f, -2.0f, 3.0f, nan};
    filter_workspace workspace;
    filter.filter_signal(values.data(), values.size(), workspace);
    // The run counts as filtered although its numbers stay the same, so the NaNs around it are
    // still replaced by the written pattern.
    EXPECT_EQ(bits(values[0]), written_nan_bits);
    EXPECT_THAT(std::vector<float>(values.begin() + 1, values.begin() + 4), testing::ElementsAre(1.5f, -2.0f, 3.0f));
    EXPECT_EQ(bits(values[4]), written_nan_bits);
}

TEST(ZeroLagFilter, LfilterStartsFromTheGivenStateAndLeavesTheFinalOne)
{
    // y[m] = 0.5 x[m] + 0.5 x[m-1] + 0.25 y[m-1], state one value.
    std::vector<double> z{1.0};
    // The denominator's -0.25 becomes +0.25 once moved to the other side of the equation. By
    // numbers: y[0] = 1 + 1 = 2, the state becomes 1 + 0.5 = 1.5, and y[1] = 2 + 1.5 = 3.5.
    const std::vector<double> y = lfilter({0.5, 0.5}, {1.0, -0.25}, {2.0, 4.0}, z);
    ASSERT_EQ(y.size(), 2u);
    EXPECT_DOUBLE_EQ(y[0], 0.5 * 2.0 + 1.0);
    EXPECT_DOUBLE_EQ(y[1], 0.5 * 4.0 + (0.5 * 2.0 + 0.25 * y[0]));
    // The caller's z is overwritten with the state after the last sample, 2 + 0.25 * 3.5 = 2.875,
    // from which a following block could go on.
    EXPECT_DOUBLE_EQ(z[0], 0.5 * 4.0 + 0.25 * y[1]);
}

TEST(ZeroLagFilter, LfilterWithAZeroLeadingDenominatorPassesTheDataThrough)
{
    std::vector<double> z{0.0};
    // Capturing must begin before the call, and reading the captured text ends it. The message is
    // compared whole, with its line break.
    testing::internal::CaptureStderr();
    const std::vector<double> y = lfilter({1.0, 1.0}, {0.0, 1.0}, {1.0, 2.0, 3.0}, z);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Impossible to filter the signal, the first element of the denominator is equal to 0.\n");
    EXPECT_EQ(y, (std::vector<double>{1.0, 2.0, 3.0}));
}

// A transfer function runs as it is given, as filtfilt runs it: only a zero leading coefficient
// keeps it from running.
TEST(ZeroLagFilter, ATransferFunctionIsRefusedOnlyForAZeroLeadingCoefficient)
{
    // b, a as butterworth_design holds them: {a, b}.
    EXPECT_EQ(zero_lag_filter(butterworth_design{{1.0, -0.5}, {0.5, 0.5}}).condition(), filter_condition::usable);
    // The constructor still gives an object here; the refusal is read from its condition.
    EXPECT_EQ(zero_lag_filter(butterworth_design{{0.0, 1.0}, {1.0, 1.0}}).condition(),
              filter_condition::zero_leading_denominator);
}

// A cascade of sections is checked in full: each section's poles strictly inside the unit circle
// (a NaN denominator is not), then finite numerators and steady states.
TEST(ZeroLagFilter, ACascadeOfSectionsTellsWhetherItCanRun)
{
    const double nan_coefficient = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The poles are a complex pair with product 0.1, so their magnitude is about 0.32, well inside
    // the unit circle.
    const second_order_section stable{{0.25, 0.5, 0.25}, {1.0, -0.5, 0.1}};
    // The section under test comes second, behind a stable one, so a check that looked at the
    // first section alone would call every cascade here usable.
    const auto condition_of = [&](const second_order_section& second) {
        return zero_lag_filter(butterworth_sections{{stable, second}, 5}).condition();
    };
    EXPECT_EQ(condition_of(stable), filter_condition::usable);
    // The poles are 2 and 0.5, with sum 2.5 and product 1.
    EXPECT_EQ(condition_of({{1.0, 0.0, 0.0}, {1.0, -2.5, 1.0}}), filter_condition::unstable);
    // Two poles on z = 1, one on z = -1, one at 1.25 beside one at 0.2.
    EXPECT_EQ(condition_of({{1.0, 0.0, 0.0}, {1.0, -2.0, 1.0}}), filter_condition::unstable);
    // The numerator has a zero on z = -1 too, which would cancel the pole on paper. The section is
    // refused all the same: the poles are judged by the denominator alone.
    EXPECT_EQ(condition_of({{1.0, 1.0, 0.0}, {1.0, 1.0, 0.0}}), filter_condition::unstable);
    // The product of the poles is 0.25, so looking at the last coefficient alone would miss the
    // one outside the circle.
    EXPECT_EQ(condition_of({{1.0, 0.0, 0.0}, {1.0, -1.45, 0.25}}), filter_condition::unstable);
    EXPECT_EQ(condition_of({{1.0, 0.0, 0.0}, {1.0, nan_coefficient, 0.0}}), filter_condition::unstable);
    // The poles are those of the stable section, so the numerator is what decides here and the
    // answer differs from unstable.
    EXPECT_EQ(condition_of({{nan_coefficient, 0.0, 0.0}, {1.0, -0.5, 0.1}}), filter_condition::no_steady_state);
    EXPECT_EQ(condition_of({{0.25, infinity, 0.25}, {1.0, -0.5, 0.1}}), filter_condition::no_steady_state);
}

TEST(ZeroLagFilter, FiniteValuesThatComeOutInfiniteAreReported)
{
    const zero_lag_filter filter = make_filter({6.0, 4, 0.0, bandform::low_pass}, 100.0f);
    filter_workspace workspace;
    std::vector<float> ordinary{1, 5, 2, 8, 3, 9, 4, 7, 1, 2};
    EXPECT_TRUE(filter.filter_signal(ordinary.data(), ordinary.size(), workspace).finite);
    // A step close to the largest float, about 3.403e38. The filter overshoots a step by some 2
    // percent of its height above zero, which takes 3.4e38 to about 3.48e38: finite in double,
    // infinite once stored as float32.
    std::vector<float> huge(40);
    for (std::size_t i = 0; i < huge.size(); ++i)
        huge[i] = i < 20 ? 3.4e38f : -3.4e38f;
    EXPECT_FALSE(filter.filter_signal(huge.data(), huge.size(), workspace).finite);
    // An infinity already there spreads through its run: nothing new is reported.
    std::vector<float> infinite{1, 5, 2, std::numeric_limits<float>::infinity(), 3, 9, 4, 7, 1, 2};
    EXPECT_TRUE(filter.filter_signal(infinite.data(), infinite.size(), workspace).finite);
}

// The float64 path runs the same filter without the rounding to float32: it meets SciPy's double
// result to double precision.
TEST(ZeroLagFilter, Float64SignalsKeepDoublePrecision)
{
    const nlohmann::json fixture = load_fixture("zero_lag_runs.json");
    for (const auto& entry : fixture["cases"])
    {
        const std::string name = entry["name"].get<std::string>();
        std::vector<double> values = doubles(entry["input"]);
        const std::vector<double> input = values;
        const std::vector<double> expected = doubles(entry["expected"]);
        filter_workspace workspace;
        const signal_filtering done = filter_of(entry).filter_signal(values.data(), values.size(), workspace);
        // changed tells whether a run was long enough to be filtered, so it must agree with the
        // fixture's list of kept runs.
        EXPECT_EQ(done.changed, !entry["kept_runs"].empty()) << name;
        EXPECT_TRUE(done.finite) << name;
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            // Three outcomes: a number expected must be met closely; a number that became NaN must
            // carry the written pattern, the double counterpart of written_nan_bits; a NaN that
            // was already there need only still be one.
            if (!std::isnan(expected[i]))
                EXPECT_NEAR(values[i], expected[i], 1e-12 * signal_testing::scale_of(expected)) << name << " at " << i;
            else if (!std::isnan(input[i]))
                EXPECT_EQ(std::bit_cast<std::uint64_t>(values[i]), 0xFFF8000000000000u) << name << " at " << i;
            else
                EXPECT_TRUE(std::isnan(values[i])) << name << " at " << i;
        }
    }
}

// Integer signals: results rounded to the nearest whole number when the type holds them all,
// left as they were otherwise; a constant comes back exactly, even beyond 2^53.
TEST(ZeroLagFilter, IntegerSignalsTakeTheNearestWholeNumbersOrStayAsTheyWere)
{
    const zero_lag_filter low_pass = make_filter({6.0, 4, 0.0, bandform::low_pass}, 100.0f);
    filter_workspace workspace;

    // 2^63 - 1 has no double of its own: it converts to 2^63, one past the type's end. Getting it
    // back exactly means the constant cannot simply have been rounded from a double result.
    std::vector<std::int64_t> constant(20, std::numeric_limits<std::int64_t>::max());
    integer_signal_filtering done = low_pass.filter_integer_signal(constant.data(), constant.size(), workspace);
    // changed reports that the signal was filtered, not that its values differ: they are equal
    // here.
    EXPECT_TRUE(done.changed);
    EXPECT_TRUE(done.fits);
    EXPECT_EQ(constant, std::vector<std::int64_t>(20, std::numeric_limits<std::int64_t>::max()));

    // A step from -127 to 127 overshoots both by about 3: int8 cannot hold it, int16 can.
    std::vector<std::int8_t> step(40, std::int8_t{-127});
    std::fill(step.begin() + 20, step.end(), std::int8_t{127});
    // Kept for comparison: when one result does not fit, none is written, not even those that
    // would.
    const std::vector<std::int8_t> step_before = step;
    done = low_pass.filter_integer_signal(step.data(), step.size(), workspace);
    EXPECT_FALSE(done.changed);
    EXPECT_FALSE(done.fits);
    // unfit holds a result that the type could not take. It is empty otherwise, so it must be
    // checked before it is read.
    ASSERT_TRUE(done.unfit);
    EXPECT_TRUE(*done.unfit < -128 || *done.unfit > 127);
    EXPECT_EQ(step, step_before);
    // The same values in a wider type, so the element type is all that separates this success from
    // the refusal above.
    std::vector<std::int16_t> wide(step.begin(), step.end());
    done = low_pass.filter_integer_signal(wide.data(), wide.size(), workspace);
    EXPECT_TRUE(done.changed);
    EXPECT_TRUE(done.fits);
    // A value below -128 shows that the overshoot itself was stored, not clipped to the range of
    // the input.
    EXPECT_TRUE(std::any_of(wide.begin(), wide.end(), [](std::int16_t value) { return value < -128; }));

    // Shorter than 3 n - 1 = 8 values: not filtered.
    std::vector<std::uint32_t> seven{4294967295u, 0, 16777217, 1, 2, 3, 4};
    done = low_pass.filter_integer_signal(seven.data(), seven.size(), workspace);
    // Too short to filter is not a failure to fit: changed is false while fits stays true.
    EXPECT_FALSE(done.changed);
    EXPECT_TRUE(done.fits);
    // 4294967295 and 16777217 (2^24 + 1) have no exact float32, so a round trip through float
    // would show even without filtering.
    EXPECT_EQ(seven, (std::vector<std::uint32_t>{4294967295u, 0, 16777217, 1, 2, 3, 4}));
}

// Every third value of an interleaved integer signal, as a set's inner axis gives them.
TEST(ZeroLagFilter, IntegerSignalsAlongAnInnerAxisFilterAsContiguousOnes)
{
    const zero_lag_filter filter = make_filter({10.0, 4, 0.0, bandform::low_pass}, 100.0f);
    std::vector<std::int32_t> contiguous(50);
    // The 7 added to every fifth value puts sharp steps on the smooth sine, so the filter has
    // something to take away.
    for (std::size_t i = 0; i < contiguous.size(); ++i)
        contiguous[i] = static_cast<std::int32_t>(1000.0 * std::sin(0.3 * static_cast<double>(i))) + 7 * (i % 5 == 0);
    std::vector<std::int32_t> interleaved(contiguous.size() * 3, -1);
    for (std::size_t i = 0; i < contiguous.size(); ++i)
        interleaved[3 * i + 1] = contiguous[i];
    filter_workspace workspace;
    filter.filter_integer_signal(contiguous.data(), contiguous.size(), workspace);
    filter.filter_integer_signal(interleaved.data() + 1, contiguous.size(), workspace, 3);
    for (std::size_t i = 0; i < contiguous.size(); ++i)
    {
        // Both calls see the same numbers and round to whole ones, so exact equality is expected.
        EXPECT_EQ(interleaved[3 * i + 1], contiguous[i]) << i;
        EXPECT_EQ(interleaved[3 * i], -1);
        EXPECT_EQ(interleaved[3 * i + 2], -1);
    }
}

// The amplification bounds every value that filtering gives, steps and noise included, relative to
// the largest input magnitude; a constant comes back whole or not at all.
TEST(ZeroLagFilter, TheAmplificationBoundsWhatFilteringGives)
{
    const struct
    {
        filter_parameters parameters;
        float rate;
        // What a constant input is multiplied by: 1 for the forms that pass frequency 0, 0 for
        // those that remove it.
        int gain;
    } designs[] = {
        {{6.0, 4, 0.0, bandform::low_pass}, 100.0f, 1},
        {{6.0, 16, 0.0, bandform::low_pass}, 1000.0f, 1},
        {{10.0, 4, 0.0, bandform::high_pass}, 1000.0f, 0},
        {{50.0, 8, 20.0, bandform::band_pass}, 1000.0f, 0},
        {{50.0, 4, 10.0, bandform::band_stop}, 1000.0f, 1},
    };
    // A fixed seed gives the same noise on each run, so a failing trial can be repeated.
    std::mt19937 generator(85);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (const auto& design : designs)
    {
        const zero_lag_filter filter = make_filter(design.parameters, design.rate);
        const std::string name = "order " + std::to_string(design.parameters.order) + ", form " +
                                 std::to_string(static_cast<int>(design.parameters.form));
        // An infinite amplification would make the bound below true for anything, so it must be
        // ruled out first.
        ASSERT_TRUE(std::isfinite(filter.amplification())) << name;
        EXPECT_GE(filter.amplification(), 2.0) << name;
        // The gain is optional: it must be present before it is read on the next line.
        ASSERT_TRUE(filter.whole_constant_gain()) << name;
        EXPECT_TRUE(*filter.whole_constant_gain() == design.gain) << name;
        // Even trials are noise, odd ones a step in the middle of height trial + 1: trial 3 goes
        // from -4 to 4. The step heights vary because the bound has to scale with the input.
        for (int trial = 0; trial < 20; ++trial)
        {
            std::vector<double> x(300);
            for (std::size_t i = 0; i < x.size(); ++i)
                x[i] = trial % 2 == 0 ? normal(generator) : (i < 150 ? -1.0 : 1.0) * (trial + 1);
            // The bound is relative, so the input's largest magnitude is measured for each trial,
            // 4 for the step of trial 3.
            double largest = 0.0;
            for (double value : x)
                largest = std::max(largest, std::abs(value));
            for (double value : filter.filtfilt(x))
                ASSERT_LE(std::abs(value), filter.amplification() * largest) << name << ", trial " << trial;
        }
    }
    // Poles on the unit circle: the response never dies away.
    const zero_lag_filter ringing(butterworth_sections{{{{1.0, 0.0, 0.0}, {1.0, 0.0, 1.0}}}, 3});
    // The denominator z^2 + 1 has its poles at i and -i, both of magnitude 1. The amplification
    // answers with infinity, so no finite input except zero can be cleared by it.
    EXPECT_TRUE(std::isinf(ringing.amplification()));
}

} // namespace
