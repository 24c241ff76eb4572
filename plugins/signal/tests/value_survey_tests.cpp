// Clearing values by the filter's amplification: values far inside their type pass without being
// filtered, values near its limits do not (the caller filters those to tell).
#include <ostrana/signal/design_cache.h>
#include <ostrana/signal/value_survey.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using namespace ostrana::signal;

const zero_lag_filter& low_pass()
{
    static const zero_lag_filter filter = make_filter({6.0, 4, 0.0, bandform::low_pass}, 100.0f);
    return filter;
}

template <typename T>
bool fits(const std::vector<T>& values, const zero_lag_filter& filter = low_pass())
{
    value_survey<T> survey(filter);
    // Two slabs, as a caller reading a set in pieces gives them.
    const std::size_t half = values.size() / 2;
    survey.add(values.data(), half);
    survey.add(values.data() + half, values.size() - half);
    return survey.fits();
}

TEST(ValueSurvey, FloatingPointValuesPassFarBelowTheLargestOne)
{
    const double amplification = low_pass().amplification();
    const float largest = std::numeric_limits<float>::max();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(fits<float>({1.0f, -2.0f, nan, infinity, -infinity, 3.0f}));
    EXPECT_TRUE(fits<float>({static_cast<float>(largest / amplification / 2.0), 0.0f}));
    EXPECT_FALSE(fits<float>({0.0f, -static_cast<float>(largest / amplification * 1.01)}));
    EXPECT_FALSE(fits<float>({3e38f, -3e38f}));
    EXPECT_TRUE(fits<double>({1e300, -1e300, 3e38}));
    EXPECT_FALSE(fits<double>({1e308, 0.0}));
}

TEST(ValueSurvey, IntegersPassWhenTheirSpreadStaysInsideTheType)
{
    const double amplification = low_pass().amplification();
    ASSERT_LT(amplification, 10.0);
    EXPECT_TRUE(fits<std::uint8_t>({100, 105, 110, 104}));
    // 110 and a spread of 10: past 127 once amplified.
    EXPECT_FALSE(fits<std::int8_t>({100, 105, 110, 104}));
    EXPECT_FALSE(fits<std::int16_t>({-20000, 20000}));
    EXPECT_TRUE(fits<std::int16_t>({-100, 100}));
    // A constant comes back exactly, even at the type's limits.
    EXPECT_TRUE(fits<std::int64_t>(std::vector<std::int64_t>(4, std::numeric_limits<std::int64_t>::max())));
    EXPECT_TRUE(fits<std::uint64_t>(std::vector<std::uint64_t>(4, std::numeric_limits<std::uint64_t>::max())));
    EXPECT_TRUE(fits<std::int32_t>({}));
    // A high pass gives the differences back around 0: unsigned values cannot hold them.
    const zero_lag_filter high_pass = make_filter({6.0, 4, 0.0, bandform::high_pass}, 100.0f);
    EXPECT_FALSE(fits<std::uint16_t>({1000, 1010}, high_pass));
    EXPECT_TRUE(fits<std::int16_t>({1000, 1010}, high_pass));
}

} // namespace
