// Doubles to whole numbers of the integer element types: the nearest one, halves to the even
// neighbour as numpy.rint rounds, exactly at every magnitude, and none where the type ends.
#include <ostrana/signal/whole_numbers.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

using ostrana::signal::nearest_integer;
using ostrana::signal::nearest_whole_number;
using ostrana::signal::whole_number_as;

struct rounding
{
    double value;
    std::int64_t nearest;
};

TEST(WholeNumbers, TheNearestWholeNumberTakesHalvesToTheEvenNeighbour)
{
    // numpy.rint of each value.
    const rounding cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {-126.63, -127},
        {126.5, 126},
        {0.49999999999999994, 0}, // floor(value + 0.5) gives 1
        {-0.49999999999999994, 0},
        {-1e-300, 0},
        {4503599627370495.5, 4503599627370496}, // the last doubles with a half
        {4503599627370496.0 + 1.0, 4503599627370497},
        {-9007199254740993.0, -9007199254740992}, // no double between: the value is 2^53
    };
    for (const rounding& tried : cases)
    {
        const std::optional<__int128> whole = nearest_whole_number(tried.value);
        ASSERT_TRUE(whole) << tried.value;
        EXPECT_EQ(static_cast<std::int64_t>(*whole), tried.nearest) << tried.value;
    }
}

TEST(WholeNumbers, ValuesBeyond64BitsStayExact)
{
    // No printer for 128-bit values: compared as booleans.
    EXPECT_TRUE(nearest_whole_number(0x1p64) == static_cast<__int128>(1) << 64);
    EXPECT_TRUE(nearest_whole_number(-0x1p100) == -(static_cast<__int128>(1) << 100));
    EXPECT_TRUE(nearest_whole_number(0x1.fffffffffffffp125) == static_cast<__int128>(0x1fffffffffffffLL) << 73);
    EXPECT_FALSE(nearest_whole_number(0x1p126));
    EXPECT_FALSE(nearest_whole_number(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(nearest_whole_number(-std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(nearest_whole_number(std::numeric_limits<double>::quiet_NaN()));
}

TEST(WholeNumbers, ATypeHoldsOnlyItsOwnRange)
{
    EXPECT_EQ(nearest_integer<std::int8_t>(127.4), std::int8_t{127});
    EXPECT_FALSE(nearest_integer<std::int8_t>(127.5)); // 128
    EXPECT_EQ(nearest_integer<std::int8_t>(-128.5), std::int8_t{-128});
    EXPECT_FALSE(nearest_integer<std::int8_t>(-128.51));
    EXPECT_FALSE(nearest_integer<std::int8_t>(-136.8));
    EXPECT_EQ(nearest_integer<std::uint8_t>(-0.5), std::uint8_t{0});
    EXPECT_FALSE(nearest_integer<std::uint8_t>(-0.6));
    EXPECT_EQ(nearest_integer<std::uint16_t>(65535.2), std::uint16_t{65535});
    EXPECT_EQ(nearest_integer<std::int32_t>(2147483646.6), std::int32_t{2147483647});
    EXPECT_FALSE(nearest_integer<std::int32_t>(2147483647.5));
    EXPECT_EQ(nearest_integer<std::uint32_t>(4294967295.0), std::uint32_t{4294967295u});
    // 2^63 is the first double past the largest int64, and a uint64.
    EXPECT_FALSE(nearest_integer<std::int64_t>(0x1p63));
    EXPECT_EQ(nearest_integer<std::int64_t>(-0x1p63), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(nearest_integer<std::uint64_t>(0x1p63), std::uint64_t{1} << 63);
    EXPECT_FALSE(nearest_integer<std::uint64_t>(0x1p64));
    EXPECT_EQ(whole_number_as<std::uint64_t>((static_cast<__int128>(1) << 64) - 1),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(whole_number_as<std::int64_t>(static_cast<__int128>(std::numeric_limits<std::int64_t>::max()) + 1));
    EXPECT_FALSE(nearest_integer<std::int16_t>(std::numeric_limits<double>::quiet_NaN()));
}

} // namespace
