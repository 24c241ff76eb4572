// Gap filling on single signals: which gaps are filled, the straight lines that fill them, the
// limits derived from a rate, and the interpolator's two bracket searches.
#include "signal_fixtures.h"

#include <ostrana/signal/gap_filling.h>
#include <ostrana/signal/interp1_linear.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using namespace ostrana::signal;
using gaps = std::vector<filled_gap>;
using values = std::vector<float>;

// Calls the signal library directly on plain vectors, where NaN marks a missing sample. fill_gaps
// takes one signal in place, replaces the interior gaps within its limit by straight lines,
// appends a start and a length per filled gap, and returns whether the signal is to be written
// back. max_gap_from_hint and Interp1Linear are then checked by themselves, the latter on long,
// descending, repeated and too short tables.
const float nan = std::numeric_limits<float>::quiet_NaN();

// NaN-aware equality of whole signals.
void expect_same(const values& actual, const values& expected)
{
    // A size mismatch has to stop here, before the loop reads past the end of the shorter signal.
    // NaN differs from itself under EXPECT_EQ, so it needs its own branch.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << i;
        else
            EXPECT_EQ(actual[i], expected[i]) << i;
    }
}

// One signal with its limit and outcome. A max_gap of -1 sets no limit, filled holds start and
// length pairs, and written is the value fill_gaps returns: true with at least two runs of valid
// samples, even if no gap was short enough.
struct gap_case
{
    const char* name;
    values input;
    std::int64_t max_gap;
    values expected;
    gaps filled;
    bool written;
};

TEST(GapFilling, InteriorGapsUpToTheLimit)
{
    // In "several gaps" the limit is 3: sample 1 becomes 3, halfway from 2 to 4; samples 4 to 6
    // become 3 2 1 on the way from 4 to 0; the four NaN from sample 8 are too many and stay.
    const gap_case cases[] = {
        {"two samples", {1, nan, nan, 4}, 2, {1, 2, 3, 4}, {{1, 2}}, true},
        {"longer than the limit", {1, nan, nan, 4}, 1, {1, nan, nan, 4}, {}, true},
        {"edges stay", {nan, 1, nan, 3, nan}, 1, {nan, 1, 2, 3, nan}, {{2, 1}}, true},
        {"no limit", {0, nan, nan, nan, nan, nan, nan, nan, nan, 9}, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {{1, 8}}, true},
        {"several gaps", {2, nan, 4, 4, nan, nan, nan, 0, nan, nan, nan, nan, 5}, 3,
         {2, 3, 4, 4, 3, 2, 1, 0, nan, nan, nan, nan, 5}, {{1, 1}, {4, 3}}, true},
        {"one run", {nan, 1, 2, 3, nan}, -1, {nan, 1, 2, 3, nan}, {}, false},
        {"all NaN", {nan, nan, nan}, -1, {nan, nan, nan}, {}, false},
        {"empty", {}, -1, {}, {}, false},
        {"infinite samples are valid", {1, nan, std::numeric_limits<float>::infinity()}, 1,
         {1, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()}, {{1, 1}}, true},
    };
    for (const gap_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        values signal = c.input;
        // The entry put in first must survive the call, since fill_gaps appends to the list it is
        // given; it is removed again before the comparison.
        gaps filled{{99, 99}};
        EXPECT_EQ(fill_gaps(signal.data(), signal.size(), c.max_gap, filled), c.written);
        expect_same(signal, c.expected);
        filled.erase(filled.begin());
        EXPECT_EQ(filled, c.filled);
    }
}

// Lines between float64 neighbours against exact arithmetic: within a few units in the last place
// of the larger neighbour (the line's three roundings), and never beyond the two neighbours. Between
// neighbours of opposite sign near the largest double, b - a overflowed and the gap became -inf.
TEST(GapFilling, DoubleLinesAcrossTheWholeRange)
{
    const nlohmann::json cases = signal_testing::load_fixture("exact_lines.json")["cases"];
    // An empty fixture would otherwise pass without testing a single line.
    ASSERT_FALSE(cases.empty());
    for (const auto& entry : cases)
    {
        const double left = entry["left"].get<double>();
        const double right = entry["right"].get<double>();
        const std::vector<double> expected = entry["filled"].get<std::vector<double>>();
        std::vector<double> signal{left};
        signal.insert(signal.end(), expected.size(), std::numeric_limits<double>::quiet_NaN());
        signal.push_back(right);
        gaps filled;
        ASSERT_TRUE(fill_gaps(signal.data(), signal.size(), -1, filled));
        const double scale = std::max(std::abs(left), std::abs(right));
        // Four times the distance from the larger magnitude to the next double towards zero.
        // Stepping towards zero keeps the result finite at the largest double. For 3.0 the
        // distance is 2^-51 and the tolerance 2^-49.
        const double tolerance = 4 * (scale - std::nextafter(scale, 0.0));
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            const double value = signal[i + 1];
            SCOPED_TRACE(testing::Message() << std::hexfloat << left << " to " << right << ", sample " << i + 1);
            EXPECT_TRUE(std::isfinite(value)) << value;
            EXPECT_NEAR(value, expected[i], tolerance);
            EXPECT_LE(value, std::max(left, right));
            EXPECT_GE(value, std::min(left, right));
        }
    }
}

TEST(GapFilling, LimitsFromARate)
{
    // Rate times hint, rounded up: 0.5 x 0.01 is 0.005 and still allows 1 sample. The largest
    // float times 1.0 is far beyond int64, so the result stops at the type's maximum, where a
    // plain conversion would be undefined.
    EXPECT_EQ(max_gap_from_hint(100.0f, 0.05), 5);
    // 100 x 0.07 is 7.000000000000001 in double.
    EXPECT_EQ(max_gap_from_hint(100.0f, 0.07), 8);
    EXPECT_EQ(max_gap_from_hint(2000.0f, 0.1), 200);
    EXPECT_EQ(max_gap_from_hint(0.5f, 0.01), 1);
    EXPECT_EQ(max_gap_from_hint(std::numeric_limits<float>::max(), 1.0), std::numeric_limits<std::int64_t>::max());
}

TEST(GapFilling, LinesStayExactFarIntoLongSignals)
{
    // Beyond 2^24 float32 no longer holds every index: 16777217 would read as 16777216.
    const std::vector<double> abscissae{16777216.0, 16777219.0};
    const std::vector<float> ordinates{0.0f, 3.0f};
    Interp1Linear<std::vector<double>, std::vector<float>> line(abscissae, ordinates);
    EXPECT_EQ(line.value_at(16777217.0), 1.0f);
    EXPECT_EQ(line.value_at(16777218.0), 2.0f);
}

TEST(GapFilling, BothBracketSearchesAgree)
{
    std::mt19937 generator(42);
    std::vector<double> abscissae;
    double x = 0.0;
    for (int i = 0; i < 300; ++i)
    {
        // Steps of 1 to 5 keep the abscissae strictly ascending, so no bracket has zero width, and
        // the fixed seed gives the same table on each run.
        x += 1.0 + static_cast<double>(generator() % 5);
        abscissae.push_back(x);
    }
    const std::vector<float> ordinates(abscissae.size(), 0.0f);
    Interp1Linear<std::vector<double>, std::vector<float>> bisecting(abscissae, ordinates);
    Interp1Linear<std::vector<double>, std::vector<float>> hunting(abscissae, ordinates);
    std::uniform_real_distribution<double> anywhere(-10.0, x + 10.0);
    for (int q = 0; q < 2000; ++q)
    {
        // Runs of close queries, as within a gap, between jumps anywhere.
        const double query = q % 7 == 0 ? anywhere(generator) : anywhere(generator) * 0.001 + abscissae[q % 300];
        const std::int64_t expected = bisecting.bracket_by_bisection(query);
        EXPECT_EQ(hunting.bracket_from_last(query), expected) << query;
        // A bracket is named by its left index, so 300 abscissae give 0 to 298, and queries beyond
        // either end must still land in that range. Within the table the bracket is closed on the
        // left and open on the right.
        EXPECT_LE(0, expected);
        EXPECT_LE(expected, 298);
        if (query >= abscissae[1] && query < abscissae[299])
        {
            EXPECT_LE(abscissae[static_cast<std::size_t>(expected)], query);
            EXPECT_LT(query, abscissae[static_cast<std::size_t>(expected) + 1]);
        }
    }
}

TEST(GapFilling, DescendingTablesAndRepeatedAbscissae)
{
    const std::vector<double> descending{10.0, 8.0, 4.0, 0.0};
    const std::vector<float> heights{1.0f, 2.0f, 4.0f, 6.0f};
    Interp1Linear<std::vector<double>, std::vector<float>> line(descending, heights);
    EXPECT_EQ(line.value_at(9.0), 1.5f);
    EXPECT_EQ(line.value_at(6.0), 3.0f);
    EXPECT_EQ(line.value_at(2.0), 5.0f);
    EXPECT_EQ(line.bracket_from_last(9.0), 0);

    // The bracket from 1.0 to 1.0 has no width. For 1.5 the line must start at the second 1.0: (5
    // + 6) / 2 = 5.5, where the first would give (1 + 6) / 2 = 3.5.
    const std::vector<double> repeated{0.0, 1.0, 1.0, 2.0};
    const std::vector<float> steps{0.0f, 1.0f, 5.0f, 6.0f};
    Interp1Linear<std::vector<double>, std::vector<float>> step_line(repeated, steps);
    EXPECT_EQ(step_line.value_at(1.5), 5.5f);

    // One point makes no bracket, so the value is NaN even at the point's own abscissa.
    const std::vector<double> single{3.0};
    const std::vector<float> one{7.0f};
    Interp1Linear<std::vector<double>, std::vector<float>> too_short(single, one);
    EXPECT_TRUE(std::isnan(too_short.value_at(3.0)));
}

} // namespace
