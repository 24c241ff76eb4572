// Behaviour that split-set, slice-set and the older set-split share: channel blocks, the
// attributes copied and split onto the channel sets and written on the destination group, the
// refusals before anything is written, and labels that cannot name a set.
#include "data_modifier_test_support.h"

namespace {

using namespace data_modifier_testing;

// Each test runs once for every callable named at the end of the file, so an expectation here must
// hold for all three unless it branches on GetParam().
class EveryChannelSplit : public DataModifierPlugin, public ::testing::WithParamInterface<const char*>
{
protected:
    static constexpr std::int64_t components = 3;
    static constexpr std::int64_t samples = 6;

    // [3, channels, 6] with labels, units, sample rate and start time.
    ostrana::data_set make_labelled_source(std::int64_t channels, const strings& labels,
                                           const std::string& path = "Source")
    {
        ostrana::data_set source = make_source(root, path, components, channels, samples);
        write_texts(source, "Labels", labels);
        // There is one unit per label, not per channel, so Units stays as long as Labels when a
        // test makes the two counts differ. The text carries the index, which shows the element a
        // channel set received.
        strings units;
        for (std::size_t i = 0; i < labels.size(); ++i)
            units.push_back("unit" + std::to_string(i));
        write_texts(source, "Units", units);
        // The sample rate is float32 and the start time float64, so that the tests can check that
        // each copy keeps its source's element type.
        write_scalar<float>(source, "SampleRate", 100.0f);
        write_scalar<double>(source, "StartTime", 0.25);
        return source;
    }

    // Defaults are filled in only for absent keys. A test that passes an empty "SourceSet" or
    // "DestinationGroup" therefore gets that empty text through to the callable.
    pembrix::status split(json arguments)
    {
        arguments["callable_unit"] = GetParam();
        if (!arguments.contains("SourceSet"))
            arguments["SourceSet"] = "Source";
        if (!arguments.contains("DestinationGroup"))
            arguments["DestinationGroup"] = "Channels";
        return evaluate(arguments);
    }

    ostrana::data_group channels() { return root.retrieve_group("Channels"); }
};

TEST_P(EveryChannelSplit, EachChannelGetsItsBlockAndTheSourcesAttributes)
{
    make_labelled_source(3, {"LASI", "RASI", "LPSI"});
    // The list is flat and read in pairs: DeviceType gets "Mocap" and Origin gets "Lab 2".
    const pembrix::status status = split({{"ExtraGroupAttributes", strings{"DeviceType", "Mocap", "Origin", "Lab 2"}}});
    ASSERT_TRUE(status) << status.message("\n - ");

    ostrana::data_group group = channels();
    // The listing is sorted by name, so LPSI comes before RASI although it is channel 2. The loop
    // below goes by channel order instead, to match values and indices.
    EXPECT_EQ(group.list_set_children_name(), (strings{"LASI", "LPSI", "RASI"}));
    const strings labels = {"LASI", "RASI", "LPSI"};
    for (std::size_t j = 0; j < labels.size(); ++j)
    {
        const ostrana::data_set set = group.retrieve_set(labels[j]);
        EXPECT_EQ(extents(set), (std::vector<std::int64_t>{components, 1, samples})) << labels[j];
        // The same comparison serves callables that store float32 values and those that store
        // region references: reading the set gives the channel's values either way.
        EXPECT_EQ(read_all(set), block_values(components, static_cast<std::int64_t>(j), 1, samples)) << labels[j];
        EXPECT_EQ(read_scalar<std::uint64_t>(set, "RelativeSetIndex"), j);
        EXPECT_EQ(set.retrieve_attribute("RelativeSetIndex").type(), ostrana::dt_uint64);
        // No "SourceAttributesSplit" is passed, so the split of Units into one Unit per channel
        // comes from the defaults.
        EXPECT_EQ(read_scalar<std::string>(set, "Unit"), "unit" + std::to_string(j));
        EXPECT_EQ(read_scalar<float>(set, "SampleRate"), 100.0f);
        EXPECT_EQ(set.retrieve_attribute("SampleRate").type(), ostrana::dt_float32);
        EXPECT_EQ(read_scalar<double>(set, "StartTime"), 0.25);
        EXPECT_EQ(set.retrieve_attribute("StartTime").type(), ostrana::dt_float64);
    }
    // The source has no NumSamples attribute; the 6 is its third extent.
    EXPECT_EQ(read_scalar<std::uint64_t>(group, "NumSamples"), static_cast<std::uint64_t>(samples));
    EXPECT_EQ(read_scalar<float>(group, "SampleRate"), 100.0f);
    EXPECT_EQ(read_scalar<double>(group, "StartTime"), 0.25);
    EXPECT_EQ(read_scalar<std::string>(group, "DeviceType"), "Mocap");
    EXPECT_EQ(read_scalar<std::string>(group, "Origin"), "Lab 2");
    EXPECT_TRUE(logged("warning").empty());
}

TEST_P(EveryChannelSplit, OptionsLeaveOutTheIndexAndTheGroupCopies)
{
    make_labelled_source(2, {"A", "B"});
    // "IndexSets" set to false outweighs the attribute name given beside it, so B has neither the
    // default index attribute nor Position. Naming only StartTime in "SourceAttributes" leaves
    // SampleRate out.
    ASSERT_TRUE(split({{"IndexSets", false},
                       {"IndexSetsAttribute", "Position"},
                       {"CopySourceAttributesToDestinationGroup", false},
                       {"SourceAttributes", strings{"StartTime"}}}));
    const ostrana::data_set b = channels().retrieve_set("B");
    EXPECT_FALSE(b.exists_attribute("RelativeSetIndex"));
    EXPECT_FALSE(b.exists_attribute("Position"));
    EXPECT_FALSE(b.exists_attribute("SampleRate"));
    EXPECT_TRUE(b.exists_attribute("StartTime"));
    EXPECT_FALSE(channels().exists_attribute("StartTime"));
    // NumSamples does not depend on the option for group copies and is written even with that
    // turned off.
    EXPECT_TRUE(channels().exists_attribute("NumSamples"));

    // A second destination keeps the first run's sets out of the way. With indexing left on, the
    // given name replaces RelativeSetIndex, and B is channel 1.
    ASSERT_TRUE(split({{"IndexSetsAttribute", "Position"}, {"DestinationGroup", "Indexed"}}));
    EXPECT_EQ(read_scalar<std::uint64_t>(root.retrieve_set("Indexed/B"), "Position"), 1u);
}

TEST_P(EveryChannelSplit, OnlyChannelsThatHaveALabelAndAPositionAreSplit)
{
    // More labels than channels: C and D have no data behind them. The second half turns this
    // round, with channels 2 and 3 lacking a label. Neither surplus fails the run.
    make_labelled_source(2, {"A", "B", "C", "D"});
    ASSERT_TRUE(split({}));
    EXPECT_EQ(channels().list_set_children_name(), (strings{"A", "B"}));

    make_labelled_source(4, {"A", "B"}, "Wider");
    ASSERT_TRUE(split({{"SourceSet", "Wider"}, {"DestinationGroup", "Fewer"}}));
    EXPECT_EQ(root.retrieve_group("Fewer").list_set_children_name(), (strings{"A", "B"}));
}

TEST_P(EveryChannelSplit, BlocksOfSeveralChannelsStartAtStrideTimesTheChannel)
{
    make_labelled_source(9, {"Pelvis", "Thigh", "Shank"});
    // Label j owns source channels 3j to 3j + 2, so Shank covers 6, 7 and 8 and its block ends
    // exactly at the extent of 9. The labels number the blocks here, not the single channels.
    ASSERT_TRUE(split({{"Stride", 3}, {"Length", 3}}));
    const strings labels = {"Pelvis", "Thigh", "Shank"};
    for (std::size_t j = 0; j < labels.size(); ++j)
    {
        const ostrana::data_set set = channels().retrieve_set(labels[j]);
        EXPECT_EQ(extents(set), (std::vector<std::int64_t>{components, 3, samples}));
        EXPECT_EQ(read_all(set), block_values(components, 3 * static_cast<std::int64_t>(j), 3, samples)) << labels[j];
    }
}

TEST_P(EveryChannelSplit, ALengthOfZeroGivesSetsWithoutChannels)
{
    // An empty block lies within the source, so a length of zero is accepted and each label still
    // gets its set.
    make_labelled_source(2, {"A", "B"});
    const pembrix::status status = split({{"Length", 0}});
    ASSERT_TRUE(status) << status.message("\n - ");
    for (const char* name : {"A", "B"})
    {
        const ostrana::data_set set = channels().retrieve_set(name);
        ASSERT_TRUE(set) << name;
        // A region reference to an empty block keeps its zero extent, after the one reference.
        const std::vector<std::int64_t> expected =
            set.type() == ostrana::dt_float32 ? std::vector<std::int64_t>{components, 0, samples}
                                              : std::vector<std::int64_t>{1, components, 0, samples};
        // The unresolved shape is compared because it keeps the leading count of references, which
        // the extents() helper leaves out for a set holding one reference.
        EXPECT_EQ(set.shape(false).dimensions(), expected) << name;
        // Only split-set stores the values themselves; the other two store references into the
        // source. The parameter is wrapped in a string so that texts are compared, not pointers.
        EXPECT_EQ(set.type(), std::string(GetParam()) == split_set ? ostrana::dt_float32 : ostrana::dt_float32_ref);
    }
}

TEST_P(EveryChannelSplit, SplitAttributesFollowTheirPairs)
{
    ostrana::data_set source = make_labelled_source(3, {"A", "B", "C"});
    // Doubling values let the loop below expect 2 << j: 2, 4 and 8 for channels 0, 1 and 2.
    write_list<std::int32_t>(source, "Gain", {2, 4, 8});
    write_scalar<float>(source, "Scale", 0.5f);
    // The pairs are Gain with an empty name, which keeps Gain; Missing to Ghost, dropped because
    // the source lacks it; Scale to Factor; Units to Unit; and a second pair for Gain, which is
    // ignored.
    ASSERT_TRUE(split({{"SourceAttributesSplit", strings{"Gain", "", "Missing", "Ghost", "Scale", "Factor", "Units",
                                                         "Unit", "Gain", "Second"}}}));
    const ostrana::data_group group = channels();
    for (const std::int32_t j : {0, 1, 2})
    {
        const ostrana::data_set set = group.retrieve_set(std::string(1, static_cast<char>('A' + j)));
        EXPECT_EQ(read_scalar<std::int32_t>(set, "Gain"), 2 << j);
        EXPECT_EQ(set.retrieve_attribute("Gain").type(), ostrana::dt_int32) << "the source's element type";
        EXPECT_FALSE(set.exists_attribute("Second")) << "the first pair of a source wins";
        EXPECT_FALSE(set.exists_attribute("Ghost"));
        EXPECT_EQ(read_scalar<std::string>(set, "Unit"), "unit" + std::to_string(j));
        // A scalar holds only the value of channel 0.
        EXPECT_EQ(set.exists_attribute("Factor"), j == 0);
    }
}

TEST_P(EveryChannelSplit, RefusedArgumentsNameTheProblem)
{
    make_labelled_source(3, {"A", "B", "C"});
    // It exists only to be refused: two dimensions instead of three.
    root.create_set("Flat", ostrana::data_shape{3, 4}, ostrana::dt_float32);
    // Each case starts from a valid configuration and spoils it. An empty index attribute name is
    // refused even with indexing turned off. In the last case "Source" is already a set, so no
    // group can be made under that name.
    const std::pair<json, strings> cases[] = {
        {{{"SourceSet", ""}}, {"No 'SourceSet' argument found"}},
        {{{"SourceSet", "Nowhere"}}, {"No source set 'Nowhere' found"}},
        {{{"SourceSet", "Flat"}}, {"Only sets with 3 dimensions are supported"}},
        {{{"SourceLabels", ""}}, {"No 'SourceLabels' argument found"}},
        // An explicit empty list is given without a value: the default does not apply.
        {{{"SourceAttributes", strings{}}}, {"No 'SourceAttributes' argument found"}},
        {{{"IndexSetsAttribute", ""}, {"IndexSets", false}}, {"Empty 'IndexSetsAttribute' argument"}},
        {{{"DestinationGroup", ""}}, {"No 'DestinationGroup' argument found"}},
        {{{"ExtraGroupAttributes", strings{"DeviceType"}}},
         {"Extra attributes must be pairs of 'name'/'value', and thus have a multiple of 2 elements"}},
        {{{"SourceAttributesSplit", strings{"Units"}}}, {"The 'SourceAttributesSplit' argument is ill-formed"}},
        {{{"Stride", 0}}, {"Invalid stride"}},
        {{{"Length", -1}}, {"Invalid offset"}},
        {{{"DestinationGroup", "Source"}}, {"Error to create the destination group"}},
    };
    for (const auto& [arguments, expected] : cases)
    {
        const pembrix::status status = split(arguments);
        EXPECT_EQ(status.value(), 32) << arguments.dump();
        // The whole list is compared, so each refusal has to give exactly one message.
        EXPECT_EQ(messages(status), expected) << arguments.dump();
    }
    EXPECT_EQ(root.list_group_children_name(), strings{}) << "no destination group was made";
}

TEST_P(EveryChannelSplit, ABlockPastTheLastChannelIsRefusedBeforeAnythingIsWritten)
{
    make_labelled_source(9, {"Pelvis", "Thigh", "Shank"});
    // With stride 3 and length 4, channel 2 covers 6 to 10. With stride 4 and length 2 it covers 8
    // to 10. In both, channels 0 and 1 would fit, yet the whole run is refused. With the default
    // stride of 1 and length 10, channel 0 is already too long.
    const std::pair<json, std::string> cases[] = {
        {{{"Stride", 3}, {"Length", 4}},
         "The channel 2 ('Shank') runs past the end of the source set 'Source': its block ends at 10 but the second "
         "dimension holds 9 (Stride 3, Length 4); nothing was written"},
        {{{"Stride", 4}, {"Length", 2}},
         "The channel 2 ('Shank') runs past the end of the source set 'Source': its block ends at 10 but the second "
         "dimension holds 9 (Stride 4, Length 2); nothing was written"},
        {{{"Length", 10}},
         "The channel 0 ('Pelvis') runs past the end of the source set 'Source': its block ends at 10 but the second "
         "dimension holds 9 (Stride 1, Length 10); nothing was written"},
    };
    for (const auto& [arguments, message] : cases)
    {
        const pembrix::status status = split(arguments);
        EXPECT_EQ(status.value(), 32);
        EXPECT_EQ(messages(status), strings{message});
    }
    // All blocks are checked before the destination group is created, so a refused run leaves not
    // even an empty group behind.
    EXPECT_FALSE(root.exists_group("Channels"));
}

TEST_P(EveryChannelSplit, ALabelThatCannotNameASetSkipsOnlyItsChannel)
{
    // The three unusable labels stand between good ones, so the run must skip them one at a time
    // and still reach channel 4.
    make_labelled_source(5, {"LASI", "Knee/Left", "", ".", "RASI"});
    const pembrix::status status = split({});
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_EQ(channels().list_set_children_name(), (strings{"LASI", "RASI"}));
    EXPECT_EQ(channels().list_group_children_name(), strings{}) << "no nested group from the '/'";
    // Skipped channels keep their numbers: RASI is the second set made but holds index 4 and the
    // unit of channel 4.
    EXPECT_EQ(read_scalar<std::uint64_t>(channels().retrieve_set("RASI"), "RelativeSetIndex"), 4u);
    EXPECT_EQ(read_scalar<std::string>(channels().retrieve_set("RASI"), "Unit"), "unit4");
    const std::string tail = "cannot name a set (a set name is not empty, not '.' and holds no '/')";
    // There is one warning per skipped channel, in channel order, while the run itself still
    // succeeds.
    EXPECT_EQ(logged("warning"), (strings{"The channel 1 of 'Source' is not split: its label 'Knee/Left' " + tail,
                                          "The channel 2 of 'Source' is not split: its label '' " + tail,
                                          "The channel 3 of 'Source' is not split: its label '.' " + tail}));
}

TEST_P(EveryChannelSplit, ASourceOfReferencesToBlocksOfDifferentExtentsIsRefused)
{
    // One reference to one row and one to two rows: the blocks' first extent differs.
    ostrana::data_set flat = root.create_set("Flat", ostrana::data_shape{4, 5}, ostrana::dt_float32);
    // A region lists its starts first and then its counts: {1, 0, 2, 5} starts at row 1, column 0
    // and takes 2 rows of 5.
    const std::uint64_t one_row[] = {0, 0, 1, 5};
    const std::uint64_t two_rows[] = {1, 0, 2, 5};
    ostrana::data_set mixed = root.create_set(
        "Mixed", std::vector<ostrana::data_selection>{flat.select(one_row, 4, false), flat.select(two_rows, 4, false)});
    // The 2 counts the references, -1 marks the extent in which their blocks differ, and 5 is
    // shared. With three dimensions the set passes the check on the number of dimensions, so the
    // refusal below is about the extents.
    ASSERT_EQ(extents(mixed), (std::vector<std::int64_t>{2, -1, 5}));
    write_texts(mixed, "Labels", {"A", "B"});
    const pembrix::status status = split({{"SourceSet", "Mixed"}});
    EXPECT_EQ(messages(status), strings{"The source set 'Mixed' has no fixed extents (2, -1, 5)"});
    EXPECT_FALSE(root.exists_group("Channels"));
}

INSTANTIATE_TEST_SUITE_P(Callables, EveryChannelSplit, ::testing::Values(split_set, slice_set, set_split),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names may hold only letters, digits and underscores, and the
                             // callables' names contain dots and hyphens, so each is given a plain
                             // suffix. Copying the parameter to a string makes the comparisons go
                             // by text.
                             const std::string name = info.param;
                             return name == split_set ? "SplitSet" : name == slice_set ? "SliceSet" : "SetSplit";
                         });

} // namespace
