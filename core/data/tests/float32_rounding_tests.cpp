// float64 values that reach float32, by every road the store moves values on (set writes and
// reads, through region references, attributes): each becomes the nearest float32, so that the
// values within half a unit in the last place of FLT_MAX stay finite.
#include "data_test_support.h"

#include <ostrana/data_store.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace ostrana;
using data_testing::store_test;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// FLT_MAX plus half a unit in the last place: 2^128 - 2^103, the first magnitude that rounds to
// an infinity.
const double halfway_to_infinity = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);

struct rounding_case
{
    double value;
    float expected;
};

// The expected float32 values follow IEEE 754 rounding to nearest, ties to even.
const std::vector<rounding_case>& rounding_cases()
{
    static const std::vector<rounding_case> cases = {
        {3.4028235e38, FLT_MAX},
        {-3.4028235e38, -FLT_MAX},
        {static_cast<double>(FLT_MAX), FLT_MAX},
        {std::nextafter(halfway_to_infinity, 0.0), FLT_MAX},
        {-std::nextafter(halfway_to_infinity, 0.0), -FLT_MAX},
        {halfway_to_infinity, std::numeric_limits<float>::infinity()},
        {-halfway_to_infinity, -std::numeric_limits<float>::infinity()},
        {1e39, std::numeric_limits<float>::infinity()},
        {-DBL_MAX, -std::numeric_limits<float>::infinity()},
        {infinity, std::numeric_limits<float>::infinity()},
        {-infinity, -std::numeric_limits<float>::infinity()},
        {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()},
        // 1 + 2^-24 lies halfway between 1 and the next float32: the even one wins.
        {1.0 + std::ldexp(1.0, -24), 1.0f},
        {0.1, 0.1f},
        {-0.0, -0.0f},
    };
    return cases;
}

std::vector<double> given_values()
{
    std::vector<double> values;
    for (const rounding_case& c : rounding_cases())
        values.push_back(c.value);
    return values;
}

// Bit patterns, every NaN as one: a NaN is no value, whatever its payload.
std::vector<std::uint32_t> bits_of(const std::vector<float>& values)
{
    std::vector<std::uint32_t> bits;
    for (const float value : values)
    {
        std::uint32_t b = 0;
        std::memcpy(&b, &value, sizeof b);
        bits.push_back(std::isnan(value) ? 0x7FC00000u : b);
    }
    return bits;
}

std::vector<std::uint32_t> expected_bits()
{
    std::vector<float> expected;
    for (const rounding_case& c : rounding_cases())
        expected.push_back(c.expected);
    return bits_of(expected);
}

data_shape flat_shape(std::size_t count)
{
    return data_shape{static_cast<std::int64_t>(count)};
}

// One road from float64 values to float32 ones: the float32 values it ends with.
struct road
{
    const char* name;
    std::function<std::vector<float>(data_group&, const std::vector<double>&)> narrow;
};

std::vector<float> float32_values(const data_set& set)
{
    std::vector<float> values;
    set.select(set.shape(false), false).read_values(values);
    return values;
}

// The values written as float64 to a set of the element type, read back as float32.
std::vector<float> through_set(data_group& root, const std::vector<double>& values, data_type stored)
{
    data_set set = root.create_set("values", flat_shape(values.size()), stored);
    set.select(set.shape(false), false).write(values.data());
    return float32_values(set);
}

// The same through an attribute.
std::vector<float> through_attribute(data_group& root, const std::vector<double>& values, data_type stored)
{
    root.create_attribute("values", flat_shape(values.size()), stored).write_values(values);
    std::vector<float> read;
    root.retrieve_attribute("values").read_values(read);
    return read;
}

const road roads[] = {
    {"float64 values written to a float32 set",
     [](data_group& root, const std::vector<double>& values) { return through_set(root, values, dt_float32); }},
    {"a float64 set read as float32 values",
     [](data_group& root, const std::vector<double>& values) { return through_set(root, values, dt_float64); }},
    {"float64 values written through a reference to a float32 set",
     [](data_group& root, const std::vector<double>& values) {
         data_set target = root.create_set("singles", flat_shape(values.size()), dt_float32);
         data_set references = root.create_set("references", target.select(target.shape(false), false));
         references.select(references.shape(true), true).write(values.data());
         return float32_values(target);
     }},
    {"a float64 set read through a reference as float32 values",
     [](data_group& root, const std::vector<double>& values) {
         data_set target = root.create_set("doubles", flat_shape(values.size()), dt_float64);
         target.select(target.shape(false), false).write(values.data());
         data_set references = root.create_set("references", target.select(target.shape(false), false));
         std::vector<float> read;
         references.select(references.shape(true), true).read_values(read);
         return read;
     }},
    {"float64 values written to a float32 attribute",
     [](data_group& root, const std::vector<double>& values) { return through_attribute(root, values, dt_float32); }},
    {"a float64 attribute read as float32 values",
     [](data_group& root, const std::vector<double>& values) { return through_attribute(root, values, dt_float64); }},
};

using Float32Rounding = store_test;

} // namespace

TEST_F(Float32Rounding, EveryRoadRoundsToTheNearestFloat32)
{
    for (const road& r : roads)
    {
        SCOPED_TRACE(r.name);
        data_store store;
        data_group root = store.root();
        const std::vector<float> narrowed = r.narrow(root, given_values());
        EXPECT_EQ(bits_of(narrowed), expected_bits());
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(Float32Rounding, AScalarAttributeRoundsAsWell)
{
    data_store store;
    data_attribute attribute = store.root().create_attribute("rate", data_shape(false), dt_float32);
    attribute.write<double>(3.4028235e38);
    std::vector<float> read;
    attribute.read_values(read);
    EXPECT_EQ(read, std::vector<float>{FLT_MAX});
    EXPECT_TRUE(errors().empty());
}

TEST_F(Float32Rounding, OtherConversionsKeepTheirOwnRules)
{
    // Beyond its range a float64 written to an int32 set is clamped, and the same value written
    // to a float64 set is kept whole.
    data_store store;
    data_group root = store.root();
    const std::vector<double> values = {3.4028235e38, -1e300, 2.5, -2.5};
    data_set integers = root.create_set("integers", data_shape{4}, dt_int32);
    integers.select(data_shape{4}, false).write(values.data());
    std::vector<std::int32_t> read;
    integers.select(data_shape{4}, false).read_values(read);
    EXPECT_EQ(read, (std::vector<std::int32_t>{std::numeric_limits<std::int32_t>::max(),
                                               std::numeric_limits<std::int32_t>::min(), 2, -2}));
    data_set doubles = root.create_set("doubles", data_shape{4}, dt_float64);
    doubles.select(data_shape{4}, false).write(values.data());
    std::vector<double> kept;
    doubles.select(data_shape{4}, false).read_values(kept);
    EXPECT_EQ(kept, values);
    EXPECT_TRUE(errors().empty());
}
