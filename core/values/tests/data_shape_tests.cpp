// Shapes: element counts, partial and unknown-rank rules, comparison, text and JSON forms.
#include <ostrana/data_shape.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using ostrana::data_shape;
using dims_t = std::vector<std::int64_t>;

namespace {

struct shape_case
{
    data_shape shape;
    int num_dimensions;
    std::int64_t num_elements;
    bool partial;
    bool unknown_rank;
    const char* text;
};

void expect_shape(const shape_case& c)
{
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.shape.num_dimensions(), c.num_dimensions);
    EXPECT_EQ(c.shape.rank(), c.num_dimensions);
    EXPECT_EQ(c.shape.num_elements(), c.num_elements);
    EXPECT_EQ(c.shape.is_partial(), c.partial);
    EXPECT_EQ(c.shape.has_unknown_rank(), c.unknown_rank);
    EXPECT_EQ(to_string(c.shape), c.text);
}

} // namespace

TEST(DataShape, CountsFlagsAndText)
{
    const shape_case cases[] = {
        {data_shape(), 0, 1, false, false, "[]"},
        {data_shape(false), 0, 1, false, false, "[]"},
        {data_shape(true), -1, -1, true, true, "?"},
        {data_shape{2, 3}, 2, 6, false, false, "[2,3]"},
        {data_shape({6}), 1, 6, false, false, "[6]"},
        {data_shape{2, 0, 5}, 3, 0, false, false, "[2,0,5]"},
        {data_shape{4, -1}, 2, -1, true, false, "[4,?]"},
        {data_shape{3, -1, 4}, 3, -1, true, false, "[3,?,4]"},
        {data_shape{-7}, 1, -1, true, false, "[?]"},
        {data_shape(dims_t{2, 3}, true), -1, -1, true, true, "?"},
        {data_shape(dims_t{}, false), 0, 1, false, false, "[]"},
    };
    for (const auto& c : cases)
        expect_shape(c);
}

// A count that 64 bits cannot hold is unknown, as for an unknown extent: every reader that
// sizes a buffer from it then refuses instead of reading a wrapped-around count.
TEST(DataShape, CountsBeyondSixtyFourBitsAreUnknown)
{
    constexpr std::int64_t p31 = std::int64_t{1} << 31;
    constexpr std::int64_t p40 = std::int64_t{1} << 40;
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const shape_case cases[] = {
        {data_shape{p40, p40}, 2, -1, true, false, "[1099511627776,1099511627776]"},
        {data_shape{p31, p31 * 2}, 2, -1, true, false, "[2147483648,4294967296]"},
        {data_shape{max, 2}, 2, -1, true, false, "[9223372036854775807,2]"},
        {data_shape{2, 2, max / 2}, 3, -1, true, false, "[2,2,4611686018427387903]"},
        // The largest counts that fit, and a zero extent after an overflowing product.
        {data_shape{p31, p31}, 2, p31 * p31, false, false, "[2147483648,2147483648]"},
        {data_shape{max, 1}, 2, max, false, false, "[9223372036854775807,1]"},
        {data_shape{max, 2, 0}, 3, 0, false, false, "[9223372036854775807,2,0]"},
    };
    for (const auto& c : cases)
        expect_shape(c);

    data_shape shape{2, 3};
    shape.set_dimension(0, p40);
    shape.set_dimension(1, p40);
    EXPECT_EQ(shape.num_elements(), -1);
    EXPECT_TRUE(shape.is_partial());
    EXPECT_NE(shape, shape);
    shape.set_dimension(1, 3);
    EXPECT_EQ(shape.num_elements(), 3 * p40);
    EXPECT_FALSE(shape.is_partial());
}

TEST(DataShape, UnknownRankKeepsItsDims)
{
    data_shape shape(dims_t{2, 3}, true);
    EXPECT_EQ(shape.dimension(1), 3);
    EXPECT_EQ(shape.dimensions(), (dims_t{2, 3}));
    EXPECT_EQ(shape.num_dimensions(), data_shape::unknown_rank);
    EXPECT_NE(shape, (data_shape{2, 3}));
}

TEST(DataShape, DimensionOutOfRangeIsUnknown)
{
    data_shape shape{2, 3};
    EXPECT_EQ(shape.dimension(0), 2);
    EXPECT_EQ(shape.dimension(-1), data_shape::unknown_dim);
    EXPECT_EQ(shape.dimension(2), data_shape::unknown_dim);
}

TEST(DataShape, SetDimensionKeepsCountAndFlagsConsistent)
{
    data_shape shape{4, -1};
    shape.set_dimension(1, 3);
    EXPECT_FALSE(shape.is_partial());
    EXPECT_EQ(shape.num_elements(), 12);
    EXPECT_EQ(shape, (data_shape{4, 3}));

    shape.set_dimension(2, 7);
    shape.set_dimension(-1, 7);
    EXPECT_EQ(shape.dimensions(), (dims_t{4, 3}));
    EXPECT_EQ(shape.num_elements(), 12);

    shape.set_dimension(0, -1);
    EXPECT_TRUE(shape.is_partial());
    EXPECT_EQ(shape.num_elements(), -1);

    data_shape unknown(dims_t{2, 3}, true);
    unknown.set_dimension(0, 5);
    EXPECT_EQ(unknown.dimension(0), 5);
    EXPECT_TRUE(unknown.is_partial());
    EXPECT_EQ(unknown.num_elements(), -1);
}

TEST(DataShape, WritesThroughDataLeaveTheCountAlone)
{
    data_shape shape{2, 3};
    shape.data()[1] = 5;
    EXPECT_EQ(shape.dimension(1), 5);
    EXPECT_EQ(shape.num_elements(), 6);
}

TEST(DataShape, Equality)
{
    const data_shape partial{4, -1};
    const struct
    {
        data_shape a;
        data_shape b;
        bool equal;
    } cases[] = {
        {data_shape{2, 3}, data_shape{2, 3}, true},
        {data_shape{2, 3}, data_shape{3, 2}, false},
        {data_shape({6}), data_shape{2, 3}, false},
        {data_shape(), data_shape(), true},
        {data_shape(), data_shape({1}), false},
        {data_shape(true), data_shape(true), false},
        {data_shape(dims_t{2, 3}, true), data_shape{2, 3}, false},
        {partial, partial, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(to_string(c.a) + " vs " + to_string(c.b));
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(DataShape, CopiesAreIndependentAndMovesTakeOver)
{
    data_shape original{2, -1};
    data_shape copy = original;
    copy.set_dimension(1, 4);
    EXPECT_TRUE(original.is_partial());
    EXPECT_EQ(copy.num_elements(), 8);

    data_shape assigned;
    assigned = copy;
    EXPECT_EQ(assigned, copy);
    data_shape& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned, (data_shape{2, 4}));

    data_shape moved = std::move(copy);
    EXPECT_EQ(moved, (data_shape{2, 4}));
    copy = original; // a moved-from shape may be assigned to
    EXPECT_EQ(copy.dimensions(), (dims_t{2, -1}));
    data_shape target(true);
    target = std::move(moved);
    EXPECT_EQ(target.num_elements(), 8);
}

TEST(DataShape, WritesJson)
{
    EXPECT_EQ(nlohmann::json(data_shape{2, 3}).dump(), R"({"dimensions":[2,3],"unknownRank":false})");
    EXPECT_EQ(nlohmann::json(data_shape(true)).dump(), R"({"dimensions":[],"unknownRank":true})");
    EXPECT_EQ(nlohmann::json(data_shape(dims_t{5, -1}, true)).dump(), R"({"dimensions":[5,-1],"unknownRank":true})");
}

TEST(DataShape, ReadsJson)
{
    const struct
    {
        const char* json;
        dims_t dims;
        bool unknown_rank;
    } cases[] = {
        {R"({"dimensions":[2,3],"unknownRank":false})", {2, 3}, false},
        {R"({"dimensions":[2,3]})", {2, 3}, true},
        {R"({})", {}, true},
        {R"({"unknownRank":false})", {}, false},
        {R"({"unknownRank":false,"dimensions":[-1,4],"other":1})", {-1, 4}, false},
        {R"({"dimensions":[2.9,-3.7],"unknownRank":false})", {2, -3}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.json);
        const auto shape = nlohmann::json::parse(c.json).get<data_shape>();
        EXPECT_EQ(shape.dimensions(), c.dims);
        EXPECT_EQ(shape.has_unknown_rank(), c.unknown_rank);
    }
    const data_shape round = nlohmann::json(data_shape{7, 1, 2}).get<data_shape>();
    EXPECT_EQ(round, (data_shape{7, 1, 2}));
}

TEST(DataShape, RefusesMalformedJsonAndKeepsTheTarget)
{
    const struct
    {
        const char* json;
        int id;
        const char* text;
    } cases[] = {
        {R"([2,3])", 306, "cannot use value() with array"},
        {R"("shape")", 306, "cannot use value() with string"},
        {R"({"dimensions":"2"})", 302, "type must be array, but is string"},
        {R"({"dimensions":[2,"3"]})", 302, "type must be number, but is string"},
        {R"({"dimensions":[true]})", 302, "type must be number, but is boolean"},
        {R"({"dimensions":[2],"unknownRank":0})", 302, "type must be boolean, but is number"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.json);
        data_shape target{9};
        try
        {
            from_json(nlohmann::json::parse(c.json), target);
            ADD_FAILURE() << "no error raised";
        }
        catch (const nlohmann::json::type_error& e)
        {
            EXPECT_EQ(e.id, c.id);
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
        EXPECT_EQ(target, data_shape({9}));
    }
}

// A dimension that a signed 64-bit integer cannot hold is refused, never wrapped or converted out
// of range; the target stays as it was.
TEST(DataShape, RefusesDimensionsBeyondSixtyFourBits)
{
    const nlohmann::json cases[] = {
        nlohmann::json::parse(R"({"dimensions":[1e30],"unknownRank":false})"),
        nlohmann::json::parse(R"({"dimensions":[2,-1e30],"unknownRank":false})"),
        nlohmann::json::parse(R"({"dimensions":[18446744073709551615],"unknownRank":false})"),
        nlohmann::json::parse(R"({"dimensions":[9223372036854775808]})"),
        nlohmann::json::parse(R"({"dimensions":[9.3e18],"unknownRank":false})"),
        {{"dimensions", {std::numeric_limits<double>::infinity()}}, {"unknownRank", false}},
        {{"dimensions", {std::numeric_limits<double>::quiet_NaN()}}, {"unknownRank", false}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dump());
        data_shape target{9};
        EXPECT_THROW(from_json(c, target), nlohmann::json::out_of_range);
        EXPECT_EQ(target, data_shape({9}));
    }
    // The extremes a signed 64-bit integer holds still read.
    const auto edge = nlohmann::json::parse(R"({"dimensions":[9223372036854775807,-9223372036854775808,-9.2e18],"unknownRank":false})")
                          .get<data_shape>();
    EXPECT_EQ(edge.dimensions(), (dims_t{INT64_MAX, INT64_MIN, -9200000000000000000}));
}
