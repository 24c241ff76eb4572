// The older "data-modifier.set-split": reference sets named as the labels are, channels chosen by
// (attribute, value) pairs, the destination group described even when the source has no labels.
#include "data_modifier_test_support.h"

namespace {

using namespace data_modifier_testing;

// Splits one labelled signal set into a reference set per channel and checks which channels were
// chosen. SetUp() writes the source with its label and filter attributes, split() runs the
// callable on it, and indices() reads back the RelativeSetIndex of each set made. That index is
// the position of the channel in the source, so the tests can compare plain lists of channel
// numbers. Sets already in a destination stay there, so runs that are to be compared need groups
// of their own.
class SetSplit : public DataModifierPlugin
{
protected:
    // "Signals" [1, 10, 4]: labels S0..S9, "Side" L/R alternating, "Kind" with only 5 values.
    void SetUp() override
    {
        DataModifierPlugin::SetUp();
        source = make_source(root, "Signals", 1, 10, 4);
        strings labels;
        strings sides;
        for (int j = 0; j < 10; ++j)
        {
            labels.push_back("S" + std::to_string(j));
            sides.push_back(j % 2 == 0 ? "L" : "R");
        }
        write_texts(source, "Labels", labels);
        write_texts(source, "Side", sides);
        // Five values for ten channels, deliberately short: the filter test needs an attribute
        // that does not reach every channel.
        write_texts(source, "Kind", {"emg", "force", "emg", "force", "emg"});
        write_scalar<float>(source, "SampleRate", 1000.0f);
    }

    pembrix::status split(json arguments)
    {
        // The argument is a copy, so it can be completed here. Assigning a key also turns the null
        // json of split({}) into an object. Callable and source are fixed, while a destination
        // given by the test is kept.
        arguments["callable_unit"] = set_split;
        arguments["SourceSet"] = "Signals";
        if (!arguments.contains("DestinationGroup"))
            arguments["DestinationGroup"] = "Split";
        return evaluate(arguments);
    }

    // Sets of a group in the order their index says they were requested (names are unique here).
    std::vector<std::uint64_t> indices(const std::string& group)
    {
        std::vector<std::uint64_t> found;
        const ostrana::data_group g = root.retrieve_group(group);
        for (const std::string& name : g.list_set_children_name())
            found.push_back(read_scalar<std::uint64_t>(g.retrieve_set(name), "RelativeSetIndex"));
        // Sets are listed by name, so the numbers are sorted before comparing. A channel split
        // twice under different names would still show, as a repeated number.
        std::sort(found.begin(), found.end());
        return found;
    }

    ostrana::data_set source;
};

using indices_list = std::vector<std::uint64_t>;

TEST_F(SetSplit, MakesReferenceSetsWithoutDisplayNames)
{
    ASSERT_TRUE(split({}));
    const ostrana::data_set s3 = root.retrieve_set("Split/S3");
    EXPECT_EQ(s3.type(), ostrana::dt_float32_ref);
    EXPECT_EQ(extents(s3), (std::vector<std::int64_t>{1, 1, 4}));
    // Label S3 belongs to channel 3, so the set must read back that channel's 4 samples and no
    // others.
    EXPECT_EQ(read_all(s3), block_values(1, 3, 1, 4));
    EXPECT_FALSE(s3.exists_attribute("DisplayName"));
    EXPECT_EQ(read_scalar<float>(s3, "SampleRate"), 1000.0f);
    EXPECT_EQ(indices("Split"), (indices_list{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(SetSplit, FilterPairsChooseChannelsByAttributeValue)
{
    // No filter keeps every channel, whereas a pair naming an absent attribute keeps none and the
    // run still succeeds. In the last case "force" gives 1 and 3, and "L" gives 0, 2 and 4.
    const std::pair<strings, indices_list> cases[] = {
        {{"Side", "R"}, {1, 3, 5, 7, 9}},
        {{}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {{"Missing", "R"}, {}},
        // The 5 values of "Kind" limit this pair and every later one to the first 5 channels.
        {{"Kind", "force", "Side", "L"}, {0, 1, 2, 3, 4}},
    };
    int run = 0;
    for (const auto& [filter, expected] : cases)
    {
        // A group for each case, or the sets of one filter would be counted with those of the
        // next.
        const std::string group = "Split" + std::to_string(run++);
        ASSERT_TRUE(split({{"Filter", filter}, {"DestinationGroup", group}}));
        EXPECT_EQ(indices(group), expected) << group;
    }
}

TEST_F(SetSplit, AChannelMatchingTwoPairsIsRequestedTwiceUnderItsOwnName)
{
    // S0 matches both pairs; its second request finds the name taken and makes nothing.
    ASSERT_TRUE(split({{"Filter", strings{"Labels", "S0", "Side", "L"}}, {"DestinationGroup", "Twice"}}));
    // Index 0 appears once; a second set for S0 under another name would have added another 0.
    EXPECT_EQ(indices("Twice"), (indices_list{0, 2, 4, 6, 8}));
    EXPECT_TRUE(logged("warning").empty()) << "no other name is tried and nothing is said";
}

TEST_F(SetSplit, AnOddFilterIsRefused)
{
    const pembrix::status status = split({{"Filter", strings{"Side"}}});
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(messages(status), strings{"A filter must have a multiple of two elements to be valid"});
    EXPECT_FALSE(root.exists_group("Split"));
}

TEST_F(SetSplit, WithoutLabelsOnlyTheDestinationGroupIsDescribed)
{
    // The source has no "Names" attribute, so there is nothing to split. The single-element
    // attribute list and the zero stride do not make the run fail here.
    const pembrix::status status = split({{"SourceLabels", "Names"},
                                          {"ExtraGroupAttributes", strings{"DeviceType", "ADC"}},
                                          {"SourceAttributesSplit", strings{"odd"}},
                                          {"Stride", 0}});
    ASSERT_TRUE(status) << status.message("\n - ");
    const ostrana::data_group group = root.retrieve_group("Split");
    EXPECT_TRUE(group.list_set_children_name().empty());
    // The sample count is the last extent of the source, 4.
    EXPECT_EQ(read_scalar<std::uint64_t>(group, "NumSamples"), 4u);
    EXPECT_EQ(read_scalar<float>(group, "SampleRate"), 1000.0f);
    EXPECT_EQ(read_scalar<std::string>(group, "DeviceType"), "ADC");
}

TEST_F(SetSplit, RepeatedLabelsKeepTheFirstSet)
{
    ostrana::data_set twice = make_source(root, "Twice", 1, 3, 2);
    // Channels 0 and 2 share a label. The set A keeps index 0, so the later channel neither
    // replaces it nor gets a set of its own.
    write_texts(twice, "Labels", {"A", "B", "A"});
    ASSERT_TRUE(evaluate({{"callable_unit", set_split}, {"SourceSet", "Twice"}, {"DestinationGroup", "Out"}}));
    const ostrana::data_group out = root.retrieve_group("Out");
    EXPECT_EQ(out.list_set_children_name(), (strings{"A", "B"}));
    EXPECT_EQ(read_scalar<std::uint64_t>(out.retrieve_set("A"), "RelativeSetIndex"), 0u);
    EXPECT_TRUE(logged("warning").empty());
}

} // namespace
