// split-set and slice-set: channels chosen by label, repeated labels made distinct, "DisplayName",
// and what distinguishes them: split-set makes independent float32 copies, slice-set reference
// sets that read through to the source.
#include "data_modifier_test_support.h"

#include <ostrana/call_context.h>
#include <ostrana/callable_naming.h>
#include <ostrana/engine_call.h>
#include <ostrana/flow_operation.h>
#include <ostrana/flow_operation_builder.h>
#include <ostrana/schema_validation.h>

#include <ostrana_testing/h5py_reader.h>
#include <ostrana_testing/links_leading_nowhere.h>
#include <ostrana_testing/temp_dir.h>

namespace {

using namespace data_modifier_testing;

// The parameter is the name of the callable under test. The suite is instantiated at the end of
// these tests with split_set and slice_set, so every TEST_P here states a rule that both callables
// keep; what sets them apart is tested with TEST_F on the base fixture.
class LabelSplit : public DataModifierPlugin, public ::testing::WithParamInterface<const char*>
{
protected:
    // Makes one channel for each label, since the channel count is taken from the list, with 3
    // components and 4 samples. The 4 matters to callers: it is the NumSamples that the filter
    // test expects on its destination groups.
    void make_marker_source(const strings& labels)
    {
        ostrana::data_set source = make_source(root, "Points", 3, static_cast<std::int64_t>(labels.size()), 4);
        write_texts(source, "Labels", labels);
    }

    // Takes the arguments by value, so the additions below do not reach the caller's object, which
    // the filter test still reads after the call. The callable and the source are set whatever the
    // caller gave.
    pembrix::status split(json arguments)
    {
        arguments["callable_unit"] = GetParam();
        arguments["SourceSet"] = "Points";
        // Only the destination has a default that a caller can replace; tests that split the same
        // source more than once name another group to start from free names.
        if (!arguments.contains("DestinationGroup"))
            arguments["DestinationGroup"] = "Markers";
        return evaluate(arguments);
    }

    // Pairs each set of the group with its "RelativeSetIndex", which in these tests is the source
    // channel the set was made from. The order is that of the group's listing, not that of
    // creation: expected lists put A_1 (channel 2) before B (channel 1). Child groups are left
    // out.
    std::vector<std::pair<std::string, std::uint64_t>> sets_with_index(const std::string& group)
    {
        std::vector<std::pair<std::string, std::uint64_t>> found;
        const ostrana::data_group g = root.retrieve_group(group);
        for (const std::string& name : g.list_set_children_name())
            found.emplace_back(name, read_scalar<std::uint64_t>(g.retrieve_set(name), "RelativeSetIndex"));
        return found;
    }
};

using named = std::vector<std::pair<std::string, std::uint64_t>>;

// Names are made distinct against what the destination already holds, not only within one run. The
// second run finds A, A_1 and B there, so it adds A_2, A_3 and B_1 and leaves the first run's sets
// as they were.
TEST_P(LabelSplit, RepeatedLabelsAreNumberedAcrossRuns)
{
    make_marker_source({"A", "B", "A"});
    const std::string clash = "At least 2 channels have the same label '%', changing label to be distinct...";
    const auto warning = [&](const std::string& name) {
        // A fresh copy of the pattern for each name, because replace changes the string it is
        // called on.
        std::string line = clash;
        return line.replace(line.find('%'), 1, name);
    };

    ASSERT_TRUE(split({}));
    EXPECT_EQ(sets_with_index("Markers"), (named{{"A", 0}, {"A_1", 2}, {"B", 1}}));
    // One clash: channel 0 takes A, channel 1 takes B, and channel 2 finds A taken and becomes
    // A_1.
    EXPECT_EQ(logged("warning"), strings{warning("A")});

    ASSERT_TRUE(split({}));
    EXPECT_EQ(sets_with_index("Markers"), (named{{"A", 0}, {"A_1", 2}, {"A_2", 0}, {"A_3", 2}, {"B", 1}, {"B_1", 1}}));
    // The log keeps the first run's warning, and each name tried in vain adds another. In the
    // second run channel 0 fails on A and A_1, channel 1 on B, and channel 2 on A, A_1 and A_2,
    // which makes 1 + 2 + 1 + 3 = 7 lines in channel order.
    EXPECT_EQ(logged("warning"), (strings{warning("A"), warning("A"), warning("A_1"), warning("B"), warning("A"),
                                          warning("A_1"), warning("A_2")}));
    const ostrana::data_group markers = root.retrieve_group("Markers");
    // "DisplayName" keeps the label as the source gives it, without the number. It may therefore
    // repeat within a group, and the set's name alone tells the channels apart.
    for (const auto& [name, label] : std::vector<std::pair<const char*, const char*>>{
             {"A", "A"}, {"A_1", "A"}, {"A_2", "A"}, {"A_3", "A"}, {"B", "B"}, {"B_1", "B"}})
        EXPECT_EQ(read_scalar<std::string>(markers.retrieve_set(name), "DisplayName"), label) << name;
}

// Groups and sets share one namespace within their parent, so a set cannot be created under the
// name of an existing group. The first label moves on to Segments_1 and keeps channel index 0.
TEST_P(LabelSplit, ANameTakenByAGroupIsNumberedToo)
{
    make_marker_source({"Segments", "B"});
    root.create_group("Markers/Segments");
    ASSERT_TRUE(split({}));
    EXPECT_EQ(sets_with_index("Markers"), (named{{"B", 1}, {"Segments_1", 0}}));
}

// The filter is walked in its own order, and each entry takes every channel with that label. With
// {"A", "A"} the first entry takes channels 0 and 2 as A and A_1, and the second takes them again
// as A_2 and A_3. A label that matches nothing gives no sets, while an empty filter counts as no
// filter and takes all channels.
TEST_P(LabelSplit, TheLabelsFilterChoosesAndOrdersTheChannels)
{
    make_marker_source({"A", "B", "A"});
    const std::pair<json, named> cases[] = {
        // A filter naming the second label first makes its set first: A_1 is then channel 2.
        {{{"LabelsFilter", strings{"B", "A"}}, {"DestinationGroup", "Reordered"}}, {{"A", 0}, {"A_1", 2}, {"B", 1}}},
        {{{"LabelsFilter", strings{"A", "A"}}, {"DestinationGroup", "Twice"}},
         {{"A", 0}, {"A_1", 2}, {"A_2", 0}, {"A_3", 2}}},
        {{{"LabelsFilter", strings{"Z"}}, {"DestinationGroup", "Nothing"}}, {}},
        {{{"LabelsFilter", strings{}}, {"DestinationGroup", "Empty"}}, {{"A", 0}, {"A_1", 2}, {"B", 1}}},
    };
    for (const auto& [arguments, expected] : cases)
    {
        const pembrix::status status = split(arguments);
        ASSERT_TRUE(status) << status.message("\n - ");
        // A filter that matches no channel is a plain success: it leaves no message on the status,
        // just like the other cases.
        EXPECT_TRUE(status.contextual_messages().empty());
        // The group is read back from the case itself, so each case has to name its destination;
        // the default in split is filled into a copy and would not be seen here.
        const std::string group = arguments["DestinationGroup"];
        EXPECT_EQ(sets_with_index(group), expected) << group;
        // The sample count is written on the group even when no set was made, as in the "Nothing"
        // case.
        EXPECT_EQ(read_scalar<std::uint64_t>(root.retrieve_group(group), "NumSamples"), 4u) << group;
    }
}

// An attribute with no labels at all ends the work earlier than a filter without matches: the
// group is made, but it gets neither NumSamples nor the requested extra attributes.
TEST_P(LabelSplit, AnEmptyLabelAttributeMakesOnlyTheDestinationGroup)
{
    ostrana::data_set source = make_source(root, "Points", 3, 2, 4);
    source.create_attribute("Labels", ostrana::data_shape{0}, ostrana::dt_string);
    // Gives the source an attribute that could be carried over, so that the empty attribute list
    // expected below means something.
    write_scalar<float>(source, "SampleRate", 50.0f);
    ASSERT_TRUE(split({{"ExtraGroupAttributes", strings{"DeviceType", "Mocap"}}}));
    const ostrana::data_group markers = root.retrieve_group("Markers");
    ASSERT_TRUE(markers);
    EXPECT_TRUE(markers.list_set_children_name().empty());
    EXPECT_TRUE(markers.list_attributes_name().empty());
}

// Unlike an empty label attribute, an absent one is an error, and it is found before the
// destination is touched: no empty "Markers" group may stay behind.
TEST_P(LabelSplit, ALabelAttributeIsRequired)
{
    make_source(root, "Points", 3, 2, 4);
    const pembrix::status status = split({{"SourceLabels", "Names"}});
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(messages(status), strings{"No attribute 'Names' found in the source set"});
    EXPECT_FALSE(root.exists_group("Markers"));
}

// Follows one text per channel onto the sets, and fixes the order of their attributes: the
// source's scalars first, then the index and display name, then the channel's own part of "Units"
// under the name "Unit", and the caller's text at the end. The trailing space in "second " has to
// survive.
TEST_P(LabelSplit, ChannelTextsComeLastOnEachSetByItsChannel)
{
    make_marker_source({"A", "B", "C"});
    ostrana::data_set points = root.retrieve_set("Points");
    write_texts(points, "Units", {"mm", "deg", "N"});
    write_scalar<double>(points, "SampleRate", 100.0);
    write_scalar<double>(points, "StartTime", 0.0);
    // The list is shorter than the channels: the last set gets the empty text.
    ASSERT_TRUE(split({{"ChannelTextsAttribute", "Description"}, {"ChannelTexts", strings{"first", "second "}}}));
    const ostrana::data_group markers = root.retrieve_group("Markers");
    for (const auto& [name, text] : std::vector<std::pair<const char*, const char*>>{
             {"A", "first"}, {"B", "second "}, {"C", ""}})
    {
        const ostrana::data_set set = markers.retrieve_set(name);
        EXPECT_EQ(read_scalar<std::string>(set, "Description"), text) << name;
        // The lists are compared in order, so an attribute written earlier or later than expected
        // fails the test even when its value is right.
        EXPECT_EQ(set.list_attributes_name(),
                  (strings{"SampleRate", "StartTime", "RelativeSetIndex", "DisplayName", "Unit", "Description"}))
            << name;
    }

    // One of a split attribute's name takes its place, last; without a name there is none.
    ASSERT_TRUE(split({{"DestinationGroup", "Relabelled"},
                       {"ChannelTextsAttribute", "Unit"},
                       {"ChannelTexts", strings{"m", "rad", "kN"}}}));
    // Texts given without an attribute name are dropped without an error, and the sets look as if
    // none had been passed.
    ASSERT_TRUE(split({{"DestinationGroup", "Plain"}, {"ChannelTexts", strings{"ignored"}}}));
    const std::vector<std::pair<const char*, const char*>> units = {{"A", "m"}, {"B", "rad"}, {"C", "kN"}};
    for (const auto& [name, unit] : units)
    {
        const ostrana::data_set set = root.retrieve_group("Relabelled").retrieve_set(name);
        EXPECT_EQ(read_scalar<std::string>(set, "Unit"), unit) << name;
        // The value and the place are checked apart: "m" must replace the "mm" split from "Units",
        // and the replacing attribute must also be the last one.
        EXPECT_EQ(set.list_attributes_name().back(), "Unit") << name;
        EXPECT_EQ(root.retrieve_group("Plain").retrieve_set(name).list_attributes_name(),
                  (strings{"SampleRate", "StartTime", "RelativeSetIndex", "DisplayName", "Unit"}))
            << name;
    }
}

// The run's context owns every handle the engine hands out until the call ends: a split of many
// channels keeps only the few it works with, each channel set being released once written. The
// run is driven here as the builder drives it, so that the context is seen before it is destroyed.
TEST_P(LabelSplit, EachChannelSetIsReleasedOnceWritten)
{
    // The channels share one label, so five of the six also go through the search for a free name;
    // handles opened by that search would be counted at the end too.
    constexpr std::size_t channels = 6;
    make_marker_source(strings(channels, "A"));
    const ostrana::callable_unit_api* unit = nullptr;
    ASSERT_TRUE(ostrana::find_callable_unit(GetParam(), &unit));
    // The builder's steps have to keep this order. The callable declares its properties into the
    // declarations through the context, finalizing them gives the operation, and only with the
    // operation can the defaults of arguments left out be filled in.
    ostrana::flow_operation_builder declarations(GetParam());
    ostrana::callable_builder_context context(&declarations, root, core_log.stream());
    unit->declare_properties(&context, &ostrana::engine_call);
    strings errors;
    // A null operation means the declarations were not accepted; the reasons are then in errors,
    // which is why they are printed by the assertion.
    const std::shared_ptr<const ostrana::flow_operation> operation = declarations.finalize_shared(errors);
    ASSERT_TRUE(operation) << ::testing::PrintToString(errors);
    const json configuration = {{"SourceSet", "Points"}, {"DestinationGroup", "Markers"}};
    ostrana::json_to_arguments(context.arguments.values, configuration);
    // Runs after the configuration has been turned into arguments, so that defaults go to those
    // the configuration does not give, such as the label attribute and the filter.
    ostrana::fill_default_arguments(context.arguments.values, context.arguments.provided, *operation, configuration);

    ASSERT_TRUE(unit->evaluate(&context, &ostrana::engine_call)) << ::testing::PrintToString(context.messages);
    // Checked before the handle count: a run that made no sets would hold few handles as well and
    // prove nothing.
    EXPECT_EQ(root.retrieve_group("Markers").list_set_children_name().size(), channels);
    // The source alone is still held.
    EXPECT_EQ(context.sets.size(), 1u);
}

// A destination holding a link that leads nowhere beside the user's set: its listings come back
// empty, yet the user's set still takes its name, and so does the link (creating a set there would
// fail): every channel gets a set of a free name. The file is read back with h5py.
TEST_P(LabelSplit, LinksThatLeadNowhereInTheDestinationKeepTheirNamesAndEveryChannelIsSplit)
{
    const ostrana_testing::temp_dir dir;
    const std::string file = (dir / "split.h5").string();
    // The link is fetched with getlink=True, which looks at the link itself; opening the object
    // behind it would fail for one that leads nowhere. Such a link prints as its name and h5py
    // class, a set as its name and display name, and the set without a "DisplayName" as "user's".
    const std::string listing = R"(for name in sorted(f["Markers"].keys()):
    link = f["Markers"].get(name, getlink=True)
    kind = "" if isinstance(link, h5py.HardLink) else "->" + type(link).__name__
    shown = "" if kind else f["Markers"][name].attrs.get("DisplayName", "user's")
    print(name + kind + (" " + (shown.decode() if isinstance(shown, bytes) else shown) if shown else "")))";
    for (const ostrana_testing::link_leading_nowhere& link :
         ostrana_testing::links_leading_nowhere((dir / "missing.h5").string()))
    {
        SCOPED_TRACE(link.kind);
        // The log is shared by the rounds of this loop, so the count taken here marks where the
        // warnings of this round begin.
        const std::size_t warnings_before = logged("warning").size();
        {
            // The store lives only inside this block, so that it is closed before h5py opens the
            // same file below.
            ostrana::data_store stored(file, ostrana::data_store::openmode::create);
            ostrana::data_group top = stored.root();
            write_texts(make_source(top, "Points", 3, 3, 4), "Labels", {"A", "B", "C"});
            ostrana::data_group markers = top.create_group("Markers");
            // This set has no "DisplayName", by which the listing tells it from the sets the
            // callable makes.
            markers.create_set("A", ostrana::data_shape{1}, ostrana::dt_float32);
            // The link takes the name C, the label of the last channel, so channel 2 has to become
            // C_1.
            ASSERT_TRUE(link.make(markers.id(), "C"));
            const pembrix::status status = ostrana::callable_builder().evaluate(
                top, {{"callable_unit", GetParam()}, {"SourceSet", "Points"}, {"DestinationGroup", "Markers"}});
            ASSERT_TRUE(status) << status.message("\n - ");
            for (const auto& [name, channel] : {std::pair{"A_1", 0}, std::pair{"B", 1}, std::pair{"C_1", 2}})
            {
                // Reading the values as well as the names shows that the renaming did not shift
                // the channels: A_1 must hold channel 0, B channel 1 and C_1 channel 2.
                EXPECT_EQ(read_all(markers.retrieve_set(name)), block_values(3, channel, 1, 4)) << name;
            }
        }
        // h5py names its classes SoftLink and ExternalLink; every kind without "external" in its
        // text is expected to show as a soft link.
        const std::string kind = std::string(link.kind).find("external") != std::string::npos ? "External" : "Soft";
        EXPECT_EQ(ostrana_testing::h5py_print(OSTRANA_PYTHON, file, listing),
                  "A user's\nA_1 A\nB B\nC->" + kind + "Link\nC_1 C");
        strings warnings = logged("warning");
        warnings.erase(warnings.begin(), warnings.begin() + static_cast<std::ptrdiff_t>(warnings_before));
        // A name held by the user's set or by the link gives the same warning as a repeated label,
        // though the labels A, B and C differ here. B is free and gives none.
        EXPECT_EQ(warnings, (strings{"At least 2 channels have the same label 'A', changing label to be distinct...",
                                     "At least 2 channels have the same label 'C', changing label to be distinct..."}));
    }
}

INSTANTIATE_TEST_SUITE_P(Callables, LabelSplit, ::testing::Values(split_set, slice_set),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // The parameter is a C string, so it is made a std::string to compare
                             // text rather than addresses. The short names are needed because
                             // googletest does not take the dots and hyphens of a callable's name
                             // in a test name.
                             return std::string(info.param) == split_set ? "SplitSet" : "SliceSet";
                         });

// The source is overwritten after the split and the copy read afterwards: it must still give the
// values channel 1 had at the time of the call.
TEST_F(DataModifierPlugin, SplitSetMakesFloat32CopiesThatOutliveChangesOfTheSource)
{
    ostrana::data_set points = make_source(root, "Points", 3, 2, 5);
    write_texts(points, "Labels", {"LASI", "RASI"});
    ASSERT_TRUE(evaluate({{"callable_unit", split_set}, {"SourceSet", "Points"}, {"DestinationGroup", "Markers"}}));

    const std::vector<float> zeros(3 * 2 * 5, 0.0f);
    // A selection is written as the three starts followed by the three counts, in the order
    // component, channel, sample: here from the origin over all 3 x 2 x 5 values.
    const std::uint64_t whole[] = {0, 0, 0, 3, 2, 5};
    ASSERT_TRUE(points.select(whole, 6, false).write(zeros.data()));

    const ostrana::data_set rasi = root.retrieve_set("Markers/RASI");
    EXPECT_EQ(rasi.type(), ostrana::dt_float32);
    // The channel axis stays, with extent 1, so a single channel is still a three-dimensional set.
    EXPECT_EQ(extents(rasi), (std::vector<std::int64_t>{3, 1, 5}));
    EXPECT_EQ(read_all(rasi), block_values(3, 1, 1, 5));
}

// Each set has to receive its own channels wherever they fall in a window. The first half picks
// single channels by label in a scattered order, the second takes blocks that cover the whole
// source.
TEST_F(DataModifierPlugin, SplitSetCopiesEveryBlockOfASourceReadSeveralChannelsAtATime)
{
    // 2 x 300 x 500 values: more than one window of the source is read.
    constexpr std::int64_t channels = 300;
    ostrana::data_set points = make_source(root, "Points", 2, channels, 500);
    strings labels;
    for (std::int64_t j = 0; j < channels; ++j)
        labels.push_back("C" + std::to_string(j));
    write_texts(points, "Labels", labels);

    // Channels in and out of order, some twice, across the windows.
    const std::vector<std::int64_t> chosen = {250, 0, 1, 2, 299, 5, 5, 4, 200, 201, 120, 121, 299};
    strings filter;
    for (const std::int64_t j : chosen)
        filter.push_back(labels[static_cast<std::size_t>(j)]);
    ASSERT_TRUE(evaluate({{"callable_unit", split_set},
                          {"SourceSet", "Points"},
                          {"DestinationGroup", "Chosen"},
                          {"LabelsFilter", filter}}));
    const ostrana::data_group chosen_group = root.retrieve_group("Chosen");
    for (const std::int64_t j : chosen)
    {
        const std::string name = labels[static_cast<std::size_t>(j)];
        EXPECT_EQ(read_all(chosen_group.retrieve_set(name)), block_values(2, j, 1, 500)) << name;
    }

    // Blocks of three channels every third channel, all of them.
    strings blocks;
    // One label for each block rather than for each channel: 300 / 3 = 100 labels, B0 to B99.
    for (std::int64_t k = 0; k < channels / 3; ++k)
        blocks.push_back("B" + std::to_string(k));
    write_texts(points, "Blocks", blocks);
    ASSERT_TRUE(evaluate({{"callable_unit", split_set},
                          {"SourceSet", "Points"},
                          {"SourceLabels", "Blocks"},
                          {"DestinationGroup", "Blocks"},
                          {"Stride", 3},
                          {"Length", 3}}));
    const ostrana::data_group blocks_group = root.retrieve_group("Blocks");
    for (std::int64_t k = 0; k < channels / 3; ++k)
    {
        const std::string name = blocks[static_cast<std::size_t>(k)];
        // With stride and length both 3, block k holds channels 3k to 3k + 2, without gaps or
        // overlap: B1 holds 3 to 5 and the last, B99, holds 297 to 299.
        EXPECT_EQ(read_all(blocks_group.retrieve_set(name)), block_values(2, 3 * k, 3, 500)) << name;
    }
}

// The last axis varies fastest, so channel B is the second half of the values: -4, 1e10 and 0.1.
// The first two are exact in float32, while 0.1 has to be rounded to the nearest one.
TEST_F(DataModifierPlugin, SplitSetConvertsOtherElementTypesToFloat32)
{
    ostrana::data_set points = root.create_set("Points", ostrana::data_shape{1, 2, 3}, ostrana::dt_float64);
    const std::vector<double> values = {1.5, 2.5, 3.5, -4.0, 1e10, 0.1};
    const std::uint64_t whole[] = {0, 0, 0, 1, 2, 3};
    ASSERT_TRUE(points.select(whole, 6, false).write(values.data()));
    write_texts(points, "Labels", {"A", "B"});
    ASSERT_TRUE(evaluate({{"callable_unit", split_set}, {"SourceSet", "Points"}, {"DestinationGroup", "Analogs"}}));
    const ostrana::data_set b = root.retrieve_set("Analogs/B");
    EXPECT_EQ(b.type(), ostrana::dt_float32);
    EXPECT_EQ(read_all(b), (std::vector<float>{-4.0f, 1e10f, 0.1f}));
}

// The counterpart of the copy test: a change made to the source after the call must show through
// the set, even through a handle opened before the change.
TEST_F(DataModifierPlugin, SliceSetMakesReferenceSetsThatReadThroughToTheSource)
{
    ostrana::data_set points = make_source(root, "Points", 3, 2, 5);
    write_texts(points, "Labels", {"LASI", "RASI"});
    ASSERT_TRUE(evaluate({{"callable_unit", slice_set}, {"SourceSet", "Points"}, {"DestinationGroup", "Markers"}}));

    const ostrana::data_set rasi = root.retrieve_set("Markers/RASI");
    EXPECT_EQ(rasi.type(), ostrana::dt_float32_ref);
    EXPECT_EQ(extents(rasi), (std::vector<std::int64_t>{3, 1, 5}));
    EXPECT_EQ(read_all(rasi), block_values(3, 1, 1, 5));

    const std::vector<float> changed = {7.0f, 8.0f, 9.0f};
    // Starts at channel 1, sample 0 and takes one sample of each of the 3 components.
    const std::uint64_t first_sample_of_rasi[] = {0, 1, 0, 3, 1, 1};
    ASSERT_TRUE(points.select(first_sample_of_rasi, 6, false).write(changed.data()));
    std::vector<float> expected = block_values(3, 1, 1, 5);
    // With 5 samples per component in one channel, the first samples of the three components lie
    // at 0, 5 and 10.
    expected[0] = 7.0f;
    expected[5] = 8.0f;
    expected[10] = 9.0f;
    EXPECT_EQ(read_all(rasi), expected);
}

// A source whose values cannot become float32 values is refused before anything is made.
TEST_F(DataModifierPlugin, SplitSetRefusesASourceItCannotReadBeforeMakingAnything)
{
    // Strings have no conversion to float32, while the labels are in order, so the element type is
    // the only ground for refusal.
    ostrana::data_set points = root.create_set("Points", ostrana::data_shape{1, 2, 3}, ostrana::dt_string);
    write_texts(points, "Labels", {"A", "B"});
    const pembrix::status status =
        evaluate({{"callable_unit", split_set}, {"SourceSet", "Points"}, {"DestinationGroup", "Analogs"}});
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(messages(status),
              strings{"The set 'Points' could not be read as float32 values; nothing was written"});
    // The source is checked before the destination is made, so a refused call leaves no empty
    // group.
    EXPECT_FALSE(root.exists_group("Analogs"));
}

// Empty blocks (a Length of 0, or a source without components) make sets of zero extent, which
// read as no values and leave the store saveable.
TEST_F(DataModifierPlugin, SliceSetOfEmptyBlocksMakesSetsOfZeroExtent)
{
    // The expected extents are the components, the length and the 5 samples; a zero in either of
    // the first two, or in both, must come through unchanged.
    const struct
    {
        std::int64_t components;
        std::int64_t length;
        std::vector<std::int64_t> extents;
    } cases[] = {
        {2, 0, {2, 0, 5}},
        {0, 1, {0, 1, 5}},
        {0, 0, {0, 0, 5}},
    };
    for (const auto& c : cases)
    {
        // Both numbers go into the names, giving Points20, Points01 and Points00, because the
        // cases share one store.
        const std::string source = "Points" + std::to_string(c.components) + std::to_string(c.length);
        const std::string destination = "Markers" + std::to_string(c.components) + std::to_string(c.length);
        SCOPED_TRACE(source);
        ostrana::data_set points = make_source(root, source, c.components, 3, 5);
        write_texts(points, "Labels", {"A", "B", "C"});
        for (const char* unit : {slice_set, split_set})
        {
            SCOPED_TRACE(unit);
            // Adding the callable's name gives each callable its own group, so both can make a
            // plain "B" without numbering.
            const std::string group = destination + unit;
            ASSERT_TRUE(evaluate({{"callable_unit", unit},
                                  {"SourceSet", source},
                                  {"DestinationGroup", group},
                                  {"Length", c.length}}));
            const ostrana::data_set b = root.retrieve_set(group + "/B");
            EXPECT_EQ(extents(b), c.extents);
            EXPECT_EQ(read_all(b), std::vector<float>{});
        }
        const ostrana::data_set reference = root.retrieve_set(destination + slice_set + std::string("/B"));
        std::vector<std::int64_t> full = {1};
        full.insert(full.end(), c.extents.begin(), c.extents.end());
        // Asked with false, the shape of a reference set has a leading 1 before the extents of
        // what it refers to: (1, 2, 0, 5) for the first case, where the check above gave (2, 0,
        // 5).
        EXPECT_EQ(reference.shape(false).dimensions(), full);
    }
    const ostrana_testing::temp_dir folder;
    // Saves the whole store, with the empty sets of every case in it.
    EXPECT_TRUE(store.dump((folder / "empty-slices.h5").string()));
}

TEST_F(DataModifierPlugin, ASourceOfReferencesIsCopiedButNotReferencedByPart)
{
    // "Points" refers to channels 1 and 2 of "Values" (the Python module's channel sets may be
    // reference sets too).
    ostrana::data_set values = make_source(root, "Values", 3, 4, 5);
    // Starts at channel 1 and takes 2 channels, so channel 0 of "Points" is channel 1 of "Values".
    const std::uint64_t block[] = {0, 1, 0, 3, 2, 5};
    ostrana::data_set points = root.create_set("Points", values.select(block, 6, true));
    ASSERT_EQ(extents(points), (std::vector<std::int64_t>{3, 2, 5}));
    write_texts(points, "Labels", {"A", "B"});

    ASSERT_TRUE(evaluate({{"callable_unit", split_set}, {"SourceSet", "Points"}, {"DestinationGroup", "Copies"}}));
    // The copy follows the references to the values behind them: A comes from channel 1 of
    // "Values" and B from channel 2.
    EXPECT_EQ(read_all(root.retrieve_set("Copies/A")), block_values(3, 1, 1, 5));
    EXPECT_EQ(read_all(root.retrieve_set("Copies/B")), block_values(3, 2, 1, 5));

    // Both callables must refuse with the same text, which points the user to the copying one
    // shown to work just above.
    for (const char* unit : {slice_set, set_split})
    {
        const pembrix::status status =
            evaluate({{"callable_unit", unit}, {"SourceSet", "Points"}, {"DestinationGroup", "References"}});
        EXPECT_EQ(status.value(), 32) << unit;
        EXPECT_EQ(messages(status), strings{"The source set 'Points' holds region references, and a reference cannot "
                                            "designate part of them; copy its channels with "
                                            "'zandok.data-modifier.split-set' instead"})
            << unit;
    }
    // Checked after both refusals, so neither of them may have made the group.
    EXPECT_FALSE(root.exists_group("References"));
}

} // namespace

