// The baseline of a float64 head of two samples: their middle rounded once to double, as exact
// arithmetic gives it, over the whole double range (subnormals lost by halving each sample first,
// largest values that overflow a sum).
#include "signal_fixtures.h"

#include <ostrana/signal/baseline.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

TEST(BaselineMedian, EvenHeadsOfDoublesAsExactArithmeticRoundsThem)
{
    const nlohmann::json cases = signal_testing::load_fixture("exact_medians.json")["cases"];
    ASSERT_FALSE(cases.empty());
    for (const auto& entry : cases)
    {
        const std::array<double, 2> values{entry["values"][0].get<double>(), entry["values"][1].get<double>()};
        const double expected = entry["median"].get<double>();
        // Either order: the head is sorted first.
        for (const std::array<double, 2> head : {values, std::array<double, 2>{values[1], values[0]}})
        {
            const double median = ostrana::signal::estimate_head(head.data(), head.size()).baseline;
            EXPECT_EQ(median, expected) << std::hexfloat << head[0] << " " << head[1] << ": " << median;
        }
    }
}

} // namespace
