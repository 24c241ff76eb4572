// Merge keys as YAML 1.1 defines them: "<<" lends a map the entries of one map or of a sequence
// of maps; the map's own keys win, then the earlier maps of the sequence. Merged entries follow
// the map's own. Anything else given to "<<" is refused where it stands. The entries expected
// are those of the YAML 1.1 merge type (and agree with PyYAML).
#include "yaml_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using yaml_testing::describe;
using yaml_testing::parse;
using yaml_testing::refusal;

namespace {

struct merge_case
{
    std::string_view document;
    std::string_view key;   // the root entry looked at
    std::string_view read;  // as yaml_testing::describe writes it
};

void PrintTo(const merge_case& c, std::ostream* os)
{
    *os << testing::PrintToString(std::string(c.document));
}

class MergeKeys : public ::testing::TestWithParam<merge_case>
{
};

TEST_P(MergeKeys, AreApplied)
{
    EXPECT_EQ(describe(parse(GetParam().document)[GetParam().key]), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(Merges, MergeKeys, ::testing::Values(
    merge_case{"b: &b {x: 1, y: 2}\nc: {<<: *b, y: 3, z: 4}\n", "c", "{y=3,z=4,x=1}"},
    merge_case{"b: &b {x: 1, y: 2}\nc:\n  y: 3\n  <<: *b\n", "c", "{y=3,x=1}"},
    merge_case{"a: &a {x: 1}\nb: &b {x: 2, y: 2}\nc: {<<: [*a, *b], z: 3}\n", "c", "{z=3,x=1,y=2}"},
    merge_case{"c: {<<: [{x: 1}, {x: 2, y: 2}]}\n", "c", "{x=1,y=2}"},
    merge_case{"a: &a {x: 1}\nc:\n  <<: *a\n  x: 2\n", "c", "{x=2}"},
    merge_case{"c: {<<: {<<: {x: 1}, y: 2}, z: 3}\n", "c", "{z=3,y=2,x=1}"},
    merge_case{"a: &a {x: {deep: [1, 2]}}\nc: {<<: *a}\n", "c", "{x={deep=[1,2]}}"},
    merge_case{"a: &a [{x: 1}]\nc: {<<: *a}\n", "c", "{x=1}"},
    merge_case{"a: &a {x: 1}\nc: {!!merge <<: *a}\n", "c", "{x=1}"},
    merge_case{"a: &a {x: 1}\nc:\n  ? <<\n  : *a\n", "c", "{x=1}"},
    merge_case{"c: {<<: {}, y: 1}\n", "c", "{y=1}"},
    merge_case{"c: {<<: []}\n", "c", "{}"}));

// The maps merged from stay as written, and a copy of a merged map holds what was merged.
INSTANTIATE_TEST_SUITE_P(Sources, MergeKeys, ::testing::Values(
    merge_case{"b: &b {x: 1}\nc: {<<: *b, x: 2}\nd: *b\n", "d", "{x=1}"},
    merge_case{"c: {<<: &m {x: 1}, y: 2}\nd: *m\n", "d", "{x=1}"},
    merge_case{"a: &a {<<: {x: 1}, y: 2}\nb: *a\n", "b", "{y=2,x=1}"}));

// A quoted or otherwise tagged "<<" is an ordinary key.
INSTANTIATE_TEST_SUITE_P(OrdinaryKeys, MergeKeys, ::testing::Values(
    merge_case{"c: {'<<': {x: 1}}\n", "c", "{<<={x=1}}"},
    merge_case{"c: {\"<<\": 1, <<: {x: 2}}\n", "c", "{<<=1,x=2}"},
    merge_case{"a: &a {x: 1}\nc: {!!str <<: *a}\n", "c", "{<<={x=1}}"},
    merge_case{"c: [<<, {a: <<}]\n", "c", "[<<,{a=<<}]"}));

struct refused_merge
{
    std::string_view document;
    std::string_view message;
};

void PrintTo(const refused_merge& c, std::ostream* os)
{
    *os << testing::PrintToString(std::string(c.document));
}

class RefusedMergeKeys : public ::testing::TestWithParam<refused_merge>
{
};

TEST_P(RefusedMergeKeys, AreRefusedWhereTheyStand)
{
    EXPECT_EQ(refusal(GetParam().document), GetParam().message);
}

// Positions counted by hand: a value is refused where it is written, a value left out where
// its merge key is.
INSTANTIATE_TEST_SUITE_P(Values, RefusedMergeKeys, ::testing::Values(
    refused_merge{"c: {<<: 1}\n", "file:1:9 (8B): the merge key '<<' takes a map or a sequence of maps"},
    refused_merge{"c:\n  <<:\nd: 1\n", "file:2:3 (5B): the merge key '<<' takes a map or a sequence of maps"},
    refused_merge{"c: {<<: ~}\n", "file:1:9 (8B): the merge key '<<' takes a map or a sequence of maps"},
    refused_merge{"a: &a x\nc: {<<: *a}\n", "file:2:9 (16B): the merge key '<<' takes a map or a sequence of maps"},
    refused_merge{"c: {<<: [1]}\n", "file:1:10 (9B): a sequence given to the merge key '<<' may hold maps only"},
    refused_merge{"c: {<<: [{x: 1}, [{y: 2}]]}\n",
                  "file:1:18 (17B): a sequence given to the merge key '<<' may hold maps only"},
    refused_merge{"a: &a [{x: 1}, 1]\nc: {<<: *a}\n",
                  "file:2:9 (26B): a sequence given to the merge key '<<' may hold maps only"},
    refused_merge{"a: &a x\nc:\n  <<:\n    - *a\n",
                  "file:4:7 (23B): a sequence given to the merge key '<<' may hold maps only"}));

INSTANTIATE_TEST_SUITE_P(Keys, RefusedMergeKeys, ::testing::Values(
    refused_merge{"c: {<<: {a: 1}, <<: {b: 2}}\n", "file:1:17 (16B): the key '<<' appears twice in this map"},
    refused_merge{"c: {<<: {x: 1}, y: 1, y: 2}\n", "file:1:23 (22B): the key 'y' appears twice in this map"},
    refused_merge{"a: &k <<\nc: {*k : {x: 1}}\n",
                  "file:2:5 (13B): an alias cannot stand for the key '<<': write the merge key itself"},
    refused_merge{"c: &c {<<: {x: 1}, y: *c}\n",
                  "file:1:23 (22B): an alias inside a map cannot copy that map's merge key '<<'"}));

// Merged entries are copies, counted against the bound on what aliases copy (16 times the text's
// size, here about 1 MB): fifteen merges of a 64 kB map copy it fifteen times as aliases and
// fifteen times more into the maps, where the aliases alone stay within the bound.
TEST(MergeKeys, MergedEntriesCountAgainstTheAliasBound)
{
    const auto merges = [](int count) {
        std::string text = "base: &base {notes: " + std::string(64 * 1024, 'x') + "}\nsteps:\n";
        for (int i = 0; i < count; ++i)
            text += "  - {<<: *base}\n";
        return text;
    };
    const std::string message = refusal(merges(15));
    EXPECT_TRUE(message.starts_with("file:")) << message;
    EXPECT_NE(message.find("aliases expand to more than"), std::string::npos) << message;

    EXPECT_EQ(parse(merges(4))["steps"][3]["notes"].size(), 1u);
}

} // namespace
