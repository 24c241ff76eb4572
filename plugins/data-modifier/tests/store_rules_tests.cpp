// The rules of the copying and NaN-generating callables that need no store: how paths are
// compared and cut, how element counts are checked, how the NaN set and attribute lists are checked and
// which extents a metric type gives.
#include "extents.h"
#include "nan_specs.h"
#include "store_paths.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ostrana::data_modifier;
using strings = std::vector<std::string>;
using extents_list = std::vector<std::int64_t>;

// A path is cut at slashes only, so "A.B" stays one name. A lone dot is dropped, but ".." is kept
// as an ordinary name and does not lead upwards. The root has no components, whether written as
// "", "." or "/".
TEST(StorePaths, ComponentsLeaveOutEmptyPiecesAndDots)
{
    const std::pair<const char*, strings> cases[] = {
        {"", {}},           {".", {}},           {"/", {}},         {"A", {"A"}},
        {"A/B", {"A", "B"}}, {"/A//B/", {"A", "B"}}, {"./A/./B", {"A", "B"}}, {"A.B/..", {"A.B", ".."}},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(path_components(path), expected) << path;
}

// The comparison goes component by component, so "AB" is not inside "A" although its text begins
// with it. A path lies inside itself, and everything lies inside the root. Spelling does not
// count: "./A//B/" is inside "A/".
TEST(StorePaths, InsideComparesWholeNames)
{
    const struct
    {
        const char* inner;
        const char* outer;
        bool inside;
    } cases[] = {
        {"A", "A", true},       {"A/B", "A", true},   {"A/B/C", "A/B", true}, {"./A//B/", "A/", true},
        {"X", ".", true},       {"X", "", true},      {"AB", "A", false},     {"A", "A/B", false},
        {"B/A", "A", false},    {"A/BC", "A/B", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lies_inside(c.inner, c.outer), c.inside) << c.inner << " in " << c.outer;
}

// Below the root, given as an empty path, the child's name stands alone without a leading slash.
TEST(StorePaths, ChildPathsJoinWithASlashBelowAGroup)
{
    EXPECT_EQ(child_path("Trials/A", "Reductions"), "Trials/A/Reductions");
    EXPECT_EQ(child_path("", "Copy"), "Copy");
}

// Without a slash there is nothing to cut, and the whole text is both parent and name: "Rate"
// gives "Rate" twice. A trailing slash gives an empty name, which a caller must be ready for.
TEST(StorePaths, AnAttributePathIsCutAtItsLastSlash)
{
    const struct
    {
        const char* path;
        const char* parent;
        const char* name;
    } cases[] = {
        {"Trial/Angle/Scale", "Trial/Angle", "Scale"},
        {"Trial/Rate", "Trial", "Rate"},
        {"Rate", "Rate", "Rate"},
        {"Trial/", "Trial", ""},
    };
    for (const auto& c : cases)
    {
        const attribute_path cut = split_attribute_path(c.path);
        EXPECT_EQ(cut.parent, c.parent) << c.path;
        EXPECT_EQ(cut.name, c.name) << c.path;
    }
}

// A count is given only when a float vector could hold that many elements. A negative extent
// refuses the list even beside a zero, as in {0, -1}, whereas a zero makes the count 0 even after
// factors that overflow, as in {big, 2, 0}. No extents at all give 1, the empty product.
TEST(Extents, ElementCountsAreCheckedBeforeAnyBufferIsSized)
{
    // The limit comes from the library instead of a written number, so the cases at the limit and
    // one above it fit the platform.
    const std::uint64_t most = std::vector<float>().max_size();
    ASSERT_EQ(largest_buffer_size(), most);
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    const struct
    {
        extents_list extents;
        std::optional<std::uint64_t> count;
    } cases[] = {
        {{}, 1},
        {{3, 1, 100}, 300},
        {{4, 0, big}, 0},
        {{big, 2, 0}, 0},
        {{3, -1}, std::nullopt},
        {{0, -1}, std::nullopt},
        {{big, 2}, std::nullopt},
        {{std::int64_t{1} << 62, 8}, std::nullopt},
        {{static_cast<std::int64_t>(most)}, most},
        {{static_cast<std::int64_t>(most) + 1}, std::nullopt},
        {{std::int64_t{1} << 31, std::int64_t{1} << 31}, std::nullopt},
    };
    // Two cases catch careless arithmetic: 2^62 times 8 is 2^65, which wraps to 0 in 64 bits and
    // would pass for an empty set, and 2^31 times 2^31 is 2^62, which does not wrap but is more
    // floats than a vector can hold.
    for (const auto& c : cases)
        EXPECT_EQ(element_count(c.extents), c.count) << format_extents(c.extents);
    EXPECT_TRUE(has_negative_extent(extents_list{2, -1}));
    EXPECT_FALSE(has_negative_extent(extents_list{2, 0}));
    EXPECT_EQ(format_extents(extents_list{3, -1, 100}), "(3, -1, 100)");
    EXPECT_EQ(format_extents(extents_list{}), "()");
}

// Each name takes as many entries of the flat extents list as its count says: counts {2, 1} over
// {3, -1, 5} give the first name (3, -1) and the second (5). An extent of -1 stands for the sample
// count, but a count may not be -1. With no names, extents left over are ignored.
TEST(NanSpecs, ListsAreCheckedInOrder)
{
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    const struct
    {
        std::size_t names;
        extents_list counts;
        extents_list extents;
        nan_spec_problem problem;
    } cases[] = {
        {0, {}, {}, nan_spec_problem::none},
        {0, {}, {1, 2}, nan_spec_problem::none},
        {2, {2, 1}, {3, -1, 5}, nan_spec_problem::none},
        {2, {0, 1}, {4}, nan_spec_problem::none},
        {1, {}, {}, nan_spec_problem::counts_and_names_differ},
        {1, {1, 1}, {1, 1}, nan_spec_problem::counts_and_names_differ},
        {2, {-1, 2}, {4}, nan_spec_problem::count_stands_for_samples},
        {1, {-1}, {}, nan_spec_problem::count_stands_for_samples},
        {1, {2}, {1, 2, 3}, nan_spec_problem::counts_and_extents_differ},
        {2, {big, 2}, {1}, nan_spec_problem::counts_and_extents_differ},
        {3, {big, big, 3}, {1}, nan_spec_problem::counts_and_extents_differ},
        {1, {2}, {4, -2}, nan_spec_problem::below_minus_one},
        {2, {-3, 4}, {1}, nan_spec_problem::below_minus_one},
    };
    // The counts must be judged before their sum is used: {-1, 2} and {-3, 4} both add up to 1,
    // the length of their extents. The sum must not wrap either: big + big + 3 is 2^64 + 1, which
    // would come out as 1 in 64 bits and seem to match.
    for (const auto& c : cases)
        EXPECT_EQ(check_nan_specs(c.names, c.counts, c.extents), c.problem)
            << c.names << " names, counts " << format_extents(c.counts) << ", extents " << format_extents(c.extents);
}

// Every -1 is replaced, not just the first, and the other extents keep their values.
TEST(NanSpecs, SampleExtentsAreReplaced)
{
    extents_list extents = {3, -1, 5, -1};
    EXPECT_TRUE(uses_sample_count(extents));
    replace_sample_extents(extents, 100);
    EXPECT_EQ(extents, (extents_list{3, 100, 5, 100}));
    EXPECT_FALSE(uses_sample_count(extents));
}

// The bits are compared because a NaN is unequal even to itself, and an ordinary NaN test would
// not see the sign.
TEST(NanSpecs, TheStoredNaNHasItsSignBitSet)
{
    EXPECT_EQ(std::bit_cast<std::uint32_t>(stored_nan()), 0xFFC00000u);
}

// A finite number is kept when rounding leaves it finite, so 3.4028235e38, slightly above the
// largest float, becomes that largest float. Infinities and NaN pass through, being what the
// caller asked for; a finite number that would turn into infinity is refused.
TEST(NanSpecs, FillNumbersTakeTheNearestFloat32)
{
    const float largest = std::numeric_limits<float>::max();
    const float infinity = std::numeric_limits<float>::infinity();
    // FLT_MAX plus half a unit in the last place, 2^128 - 2^103: the first magnitude that no
    // finite float32 keeps.
    const double halfway = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    const struct
    {
        double number;
        float fill;
    } kept[] = {
        {2.5, 2.5f},
        {0.1, 0.1f},
        {3.4028235e38, largest},
        {-3.4028235e38, -largest},
        {static_cast<double>(largest), largest},
        {std::nextafter(halfway, 0.0), largest},
        {-std::nextafter(halfway, 0.0), -largest},
        {std::numeric_limits<double>::infinity(), infinity},
        {-std::numeric_limits<double>::infinity(), -infinity},
    };
    for (const auto& c : kept)
    {
        SCOPED_TRACE(c.number);
        const std::optional<float> fill = fill_value(c.number);
        ASSERT_TRUE(fill.has_value());
        EXPECT_EQ(*fill, c.fill);
    }
    // NaN stands apart from the table, whose equality check it could never pass.
    ASSERT_TRUE(fill_value(std::nan("")).has_value());
    EXPECT_TRUE(std::isnan(*fill_value(std::nan(""))));
    for (const double refused : {halfway, -halfway, 1e39, -1e300, std::numeric_limits<double>::max()})
        EXPECT_FALSE(fill_value(refused).has_value()) << refused;
}

// A known type fixes both extents and ignores the components given: "affinity" with {2} is still 4
// by 4. Otherwise the components are used, with 1 for each one missing, so {6} gives 6 by 1; a
// given 0 is kept. Case does not matter, but the whole name must match: "positions" gives 1 by 1,
// not the 3 by 1 of "Position".
TEST(NanSpecs, TheMetricTypeGivesTheFirstTwoExtents)
{
    const struct
    {
        const char* type;
        extents_list components;
        std::int64_t first;
        std::int64_t second;
    } cases[] = {
        {"analog", {7, 7}, 1, 1},  {"ANALOG", {}, 1, 1},       {"Position", {}, 3, 1}, {"affinity", {2}, 4, 4},
        {"(none)", {}, 1, 1},      {"(none)", {6}, 6, 1},      {"moment", {2, 3}, 2, 3}, {"positions", {}, 1, 1},
        {" analog", {}, 1, 1},     {"", {5, 0}, 5, 0},
    };
    for (const auto& c : cases)
    {
        const metric_components extents = metric_extents(c.type, c.components);
        EXPECT_EQ(extents.first, c.first) << c.type;
        EXPECT_EQ(extents.second, c.second) << c.type;
    }
}

} // namespace
