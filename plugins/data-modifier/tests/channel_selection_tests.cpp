// The channel rules on their own: which channels a label filter selects, which attributes are
// split, which labels can name a set, where channel blocks end and how names are made distinct.
#include "channel_selection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ostrana::data_modifier;
using indices = std::vector<std::uint64_t>;
using strings = std::vector<std::string>;

// The result is the smaller of the axis extent and the number of labels, with a negative extent
// counting as no channels. Converted to unsigned without that rule, -1 would become a huge number
// and all 5 labels would count as usable.
TEST(ChannelSelection, UsableChannelsAreCoveredByBothTheAxisAndTheLabels)
{
    EXPECT_EQ(usable_channels(9, 3), 3u);
    EXPECT_EQ(usable_channels(2, 5), 2u);
    EXPECT_EQ(usable_channels(0, 5), 0u);
    EXPECT_EQ(usable_channels(-1, 5), 0u) << "extents that differ between references are reported as -1";
}

// The filter is walked label by label, and each label adds every usable channel that carries it,
// in ascending order. {"B", "A"} gives 1, then 0 and 2. {"A", "A"} gives 0, 2 twice, as repeats
// are kept. {"C"} with 3 usable channels gives nothing, because C sits at index 3. An empty filter
// selects every usable channel, and the comparison is case-sensitive.
TEST(ChannelSelection, LabelFiltersSelectInFilterOrder)
{
    const strings labels = {"A", "B", "A", "C"};
    const struct
    {
        strings filter;
        std::uint64_t usable;
        indices expected;
    } cases[] = {
        {{}, 4, {0, 1, 2, 3}},
        {{}, 2, {0, 1}},
        {{"B", "A"}, 4, {1, 0, 2}},
        {{"A", "A"}, 4, {0, 2, 0, 2}},
        {{"Z"}, 4, {}},
        {{"C"}, 3, {}},
        {{"a"}, 4, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(channels_by_labels(labels, c.usable, c.filter), c.expected) << ::testing::PrintToString(c.filter);
}

TEST(ChannelSelection, MatchingValuesAppendWithinTheUsableChannels)
{
    // The 7 already in the list shows that matches are appended and earlier entries kept. Index 3
    // also holds "x" but lies outside the 3 usable channels.
    indices channels = {7};
    append_matching_channels(channels, {"x", "y", "x", "x"}, 3, "x");
    EXPECT_EQ(channels, (indices{7, 0, 2}));
    // A list of values shorter than the usable count is read only to its own end, and channel 0 is
    // added again although it is already present.
    append_matching_channels(channels, {"x"}, 3, "x");
    EXPECT_EQ(channels, (indices{7, 0, 2, 0}));
}

// The flat list is read as pairs of source and destination name. Units goes to Unit, and its later
// pair with Other is ignored. Missing is dropped because the predicate does not know it. Types has
// an empty destination and so keeps its own name.
TEST(ChannelSelection, AttributeSplitKeepsTheFirstPairOfASourceThatExists)
{
    const std::set<std::string> present = {"Units", "Types", "Scale"};
    const auto has = [&](const std::string& name) { return present.contains(name); };
    const attribute_split_map map =
        make_attribute_split_map({"Units", "Unit", "Missing", "Gone", "Types", "", "Units", "Other", "Scale", "Scale"},
                                 has);
    EXPECT_EQ(map, (attribute_split_map{{"Scale", "Scale"}, {"Types", "Types"}, {"Units", "Unit"}}));
}

// Only the empty text, a lone "." and anything holding a '/' are refused. Names that merely look
// odd, such as ".." or a single space, are accepted.
TEST(ChannelSelection, ALabelNamesASetWhenItIsOneLinkName)
{
    for (const std::string label : {"LASI", "L.ASI", "..", " ", "A_1"})
        EXPECT_TRUE(names_a_set(label)) << label;
    for (const std::string label : {"", ".", "L/ASI", "/", "LASI/"})
        EXPECT_FALSE(names_a_set(label)) << label;
}

TEST(ChannelSelection, BlocksEndAtStrideTimesChannelPlusLength)
{
    // The arguments are channel, stride and length: the offset is 2 * 3 = 6 and the exclusive end
    // 6 + 3 = 9.
    const std::optional<channel_block> block = block_of(2, 3, 3);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->offset, 6u);
    EXPECT_EQ(block->end, 9u);
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    // 2 * most does not fit in 64 bits. In the next case 1 * most still fits, and adding the
    // length of 1 is what overflows. Both give no block instead of a wrapped, small offset or end.
    EXPECT_FALSE(block_of(2, most, 1)) << "the offset overflows";
    EXPECT_FALSE(block_of(1, most, 1)) << "the end overflows";

    // The last argument is the extent to stay within. Blocks of 3 end at 3, 6 and 9, and an end
    // equal to the extent fits. With length 4 they end at 4, 7 and 10, so channel 2 is reported.
    EXPECT_EQ(first_block_past_end({0, 1, 2}, 3, 3, 9), std::nullopt);
    EXPECT_EQ(first_block_past_end({0, 1, 2}, 3, 4, 9), std::optional<std::uint64_t>(2));
    // The result is the channel number, not its position in the list: channel 2 comes first here
    // and its block ends at 4, past 3.
    EXPECT_EQ(first_block_past_end({2, 0}, 1, 2, 3), std::optional<std::uint64_t>(2));
    // Channel 1 starts at the largest 64-bit value, so its end overflows. Such a block counts as
    // past the end.
    EXPECT_EQ(first_block_past_end({0, 1}, most, 1, 9), std::optional<std::uint64_t>(1));
    EXPECT_EQ(first_block_past_end({0, 3}, 1, 0, 3), std::nullopt) << "an empty block at the end fits";
    EXPECT_EQ(first_block_past_end({}, 1, 1, 0), std::nullopt);
}

// The plain label is tried first, then label_1, label_2 and so on, and each refused candidate goes
// to the clash callback. The chosen names are not added to the taken ones here, so each call is
// judged against the same set.
TEST(ChannelSelection, DistinctNamesNumberTheLabelItself)
{
    std::set<std::string> taken = {"A", "A_1", "B"};
    strings clashes;
    const auto is_taken = [&](const std::string& name) { return taken.contains(name); };
    const auto clash = [&](const std::string& name) { clashes.push_back(name); };
    EXPECT_EQ(distinct_name("C", is_taken, clash), "C");
    EXPECT_EQ(distinct_name("A", is_taken, clash), "A_2");
    EXPECT_EQ(distinct_name("B", is_taken, clash), "B_1");
    EXPECT_EQ(clashes, (strings{"A", "A_1", "B"}));
    taken = {"A_1", "A_1_1"};
    EXPECT_EQ(distinct_name("A_1", is_taken, clash), "A_1_2") << "never a suffix on a previous candidate";
}

// A distinct_names object remembers for each label where it stopped, so many channels with one
// label do not probe every number from the start. The second A finds A_2 taken, then A_3, and gets
// A_4. Its refused count is 4, because A and A_1 are counted although they were not probed again.
TEST(ChannelSelection, DistinctNamesOfARunResumeWhereTheirLabelStopped)
{
    std::set<std::string> taken = {"A", "A_1", "A_3"};
    std::uint64_t probes = 0;
    strings clashes;
    const auto is_taken = [&](const std::string& name) {
        ++probes;
        return taken.contains(name);
    };
    const auto clash = [&](const std::string& name) { clashes.push_back(name); };
    // The lambda plays the part of making the set: it marks the chosen name as taken. The last
    // argument limits how many refused names are passed to the clash callback.
    const auto make = [&](distinct_names& names, const std::string& label, std::uint64_t told) {
        const distinct_names::chosen chosen = names.name(label, is_taken, clash, told);
        taken.insert(chosen.name);
        return std::pair{chosen.name, chosen.refused};
    };

    distinct_names names;
    using made = std::pair<std::string, std::uint64_t>;
    EXPECT_EQ(make(names, "A", 10), (made{"A_2", 2}));
    EXPECT_EQ(make(names, "A", 10), (made{"A_4", 4}));
    EXPECT_EQ(make(names, "B", 10), (made{"B", 0}));
    EXPECT_EQ(clashes, (strings{"A", "A_1", "A", "A_1", "A_2", "A_3"})) << "as distinct_name tells them";
    EXPECT_EQ(probes, 7u) << "A, A_1, A_2; then A_2 again, A_3, A_4; then B";

    // A label of many channels: each resumes at the name its previous channel took, and only the
    // first refused names are told.
    taken.clear();
    clashes.clear();
    probes = 0;
    distinct_names many;
    // Channel k finds M_(k-1) taken and M_k free: two probes for each channel but the first, 1999
    // in all. The names told are none for k = 0, one for k = 1, two for k = 2 and three for each
    // of the other 997, which makes 2994.
    for (std::uint64_t k = 0; k < 1000; ++k)
        EXPECT_EQ(make(many, "M", 3), (made{k == 0 ? "M" : "M_" + std::to_string(k), k}));
    EXPECT_EQ(probes, 1u + 2u * 999u);
    EXPECT_EQ(clashes.size(), 1u + 2u + 3u * 997u);
}

// Resuming at the last chosen name itself, not at the number after it, is what makes this work.
// Starting one further would give A_2 and leave a gap.
TEST(ChannelSelection, ANameNotMadeAfterAllIsOfferedAgain)
{
    std::set<std::string> taken = {"A"};
    const auto is_taken = [&](const std::string& name) { return taken.contains(name); };
    const auto ignore = [](const std::string&) {};
    distinct_names names;
    EXPECT_EQ(names.name("A", is_taken, ignore, 3).name, "A_1");
    // The set could not be made: A_1 is still free, and the next channel of A takes it.
    EXPECT_EQ(names.name("A", is_taken, ignore, 3).name, "A_1");
}

} // namespace
