// Means of every numeric element type rounded once to float32: whole-number quotients as exact
// arithmetic rounds them (exact_references.py), and what NaN, infinite and missing samples give.
#include "signal_fixtures.h"

#include <ostrana/signal/typed_means.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using ostrana::signal::float32_mean;

// Parses an optional minus sign and decimal digits into 128 bits, wider than the 64-bit integer
// getters of the JSON library. Digits are subtracted from a running negative value and the sign is
// settled at the end: "-12" goes 0, -1, -12 and is returned as it is, while "12" takes the same
// path and is negated. Characters are not checked, so the text must hold nothing else; an empty
// text gives 0.
__int128 whole_number(const std::string& text)
{
    const bool negative = !text.empty() && text[0] == '-';
    __int128 value = 0;
    for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i)
        value = value * 10 - (text[i] - '0'); // negative side: -2^127 has no positive twin
    return negative ? value : -value;
}

TEST(TypedMeans, QuotientsRoundAsExactArithmeticDoes)
{
    const nlohmann::json quotients = signal_testing::load_fixture("exact_means.json")["quotients"];
    // With no entries the loop below would check nothing and still pass.
    ASSERT_FALSE(quotients.empty());
    for (const auto& entry : quotients)
    {
        // The sum is kept as text because a JSON number beyond 64 bits would be read as a double
        // and lose its low digits.
        const std::string sum = entry["sum"].get<std::string>();
        const auto count = entry["count"].get<std::uint64_t>();
        const auto expected = static_cast<float>(entry["quotient"].get<double>());
        EXPECT_EQ(ostrana::signal::float32_quotient(whole_number(sum), count), expected) << sum << " / " << count;
    }
}

TEST(TypedMeans, WholeNumbersOfEveryWidth)
{
    // The sum is -1, hence -0.5. Rounding each sample to floating point first would turn them into
    // -2^63 and 2^63, which cancel to 0.
    const std::vector<std::int64_t> extremes{std::numeric_limits<std::int64_t>::min(),
                                             std::numeric_limits<std::int64_t>::max()};
    EXPECT_EQ(float32_mean(extremes.data(), extremes.size()), -0.5f);
    // The sum needs more than 64 bits. The mean, 2^64 - 1, has more significant bits than a
    // float32 holds and rounds up to 2^64.
    const std::vector<std::uint64_t> largest(3, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(float32_mean(largest.data(), largest.size()), 0x1p64f);
    const std::vector<std::int8_t> bytes{-128, 127, 127};
    EXPECT_EQ(float32_mean(bytes.data(), bytes.size()), 42.0f);
    const std::vector<std::uint32_t> words{4294967295u, 4294967295u, 1u};
    // 8589934591 / 3 = 2863311530.33..., whose nearest float32 is 2863311616.
    EXPECT_EQ(float32_mean(words.data(), words.size()), 2863311616.0f);
}

TEST(TypedMeans, NaNInfinitiesAndNoSample)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> positive{1.0, inf, -DBL_MAX};
    // The infinity must win although the finite samples alone exceed the double range: an overflow
    // to +infinity added to -infinity would give NaN.
    const std::vector<double> negative{-inf, 1.0, DBL_MAX, DBL_MAX};
    const std::vector<double> both{inf, 1.0, -inf};
    // A NaN sample outweighs an infinite one.
    const std::vector<double> with_nan{1.0, nan, inf};
    EXPECT_EQ(float32_mean(positive.data(), positive.size()), std::numeric_limits<float>::infinity());
    EXPECT_EQ(float32_mean(negative.data(), negative.size()), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(float32_mean(both.data(), both.size())));
    EXPECT_TRUE(std::isnan(float32_mean(with_nan.data(), with_nan.size())));
    // The cast picks the element type, as a bare nullptr has none. A count of zero gives NaN for
    // whole numbers too.
    EXPECT_TRUE(std::isnan(float32_mean(static_cast<const double*>(nullptr), 0)));
    EXPECT_TRUE(std::isnan(float32_mean(static_cast<const std::int16_t*>(nullptr), 0)));
    // Finite means beyond the float32 range round to an infinity.
    const std::vector<double> large{1e300, 3e300};
    EXPECT_EQ(float32_mean(large.data(), large.size()), std::numeric_limits<float>::infinity());
}

// Partial sums beyond the double range are taken exactly: the ones here cancel but for 6 and -1.
TEST(TypedMeans, SumsBeyondTheDoubleRange)
{
    // A plain double sum becomes infinite at the second sample and stays so, whatever is
    // subtracted later.
    std::vector<double> values(100, DBL_MAX);
    values.insert(values.end(), 100, -DBL_MAX);
    values.push_back(6.0);
    values.push_back(-1.0);
    // 5 / 202, rounded once from double.
    EXPECT_EQ(float32_mean(values.data(), values.size()), static_cast<float>(5.0 / 202.0));
    // What is left after cancelling, about 1e-320, is far below the smallest float32, so the mean
    // rounds to 0.
    const std::vector<double> subnormal{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, 5e-324, 1e-320};
    EXPECT_EQ(float32_mean(subnormal.data(), subnormal.size()), 0.0f);
    // The mean is DBL_MAX, finite as a double but too large for float32.
    const std::vector<double> large{DBL_MAX, DBL_MAX, DBL_MAX};
    EXPECT_EQ(float32_mean(large.data(), large.size()), std::numeric_limits<float>::infinity());
}

} // namespace
