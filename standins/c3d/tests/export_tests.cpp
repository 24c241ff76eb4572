// The export through the host: acquisitions laid out as the Python module lays them out (after
// an import, or created from nothing), written, imported and laid out again; metadata through
// the type table; layouts and devices that cannot take a file. The written files are also read by
// the independent Python reader (CTest, check_export_with_reader.py).
#include "acquisition_view.h"
#include "c3d_fixture.h"

#include <ostrana/data_errc.h>

#include <ostrana_testing/temp_dir.h>

#include <filesystem>
#include <functional>
#include <list>

namespace {

using namespace c3d_testing;

// The parameters the export makes again from the layout; a name ending in '*' stands for the
// list and its continuations (NAME2, NAME3, ...). A ROTATION group that describes rotations is
// left out whole.
const strings regenerated = {
    "POINT:USED",         "POINT:SCALE",         "POINT:RATE",          "POINT:DATA_START",     "POINT:FRAMES",
    "POINT:LONG_FRAMES",  "POINT:LABELS*",       "POINT:DESCRIPTIONS*", "POINT:UNITS",          "POINT:ANGLES*",
    "POINT:FORCES*",      "POINT:MOMENTS*",      "POINT:POWERS*",       "POINT:ANGLE_UNITS",    "POINT:FORCE_UNITS",
    "POINT:MOMENT_UNITS", "POINT:POWER_UNITS",   "ANALOG:USED",         "ANALOG:LABELS*",       "ANALOG:DESCRIPTIONS*",
    "ANALOG:UNITS*",      "ANALOG:SCALE*",       "ANALOG:OFFSET*",      "ANALOG:GAIN*",         "ANALOG:GEN_SCALE",
    "ANALOG:RATE",        "EVENT:USED",          "EVENT:CONTEXTS*",     "EVENT:LABELS*",        "EVENT:DESCRIPTIONS*",
    "EVENT:SUBJECTS*",    "EVENT:TIMES*",        "EVENT:ICON_IDS*",     "EVENT:GENERIC_FLAGS*", "TRIAL:ACTUAL_START_FIELD",
    "TRIAL:ACTUAL_END_FIELD"};

// Keys have the form GROUP:NAME and are compared with their case. An entry without '*' needs full
// equality; an entry with '*' matches its base followed by digits or by nothing. "POINT:LABELS*"
// therefore covers POINT:LABELS and POINT:LABELS2 but not POINT:LABELSX. Adding a parameter to the
// list also stops expect_same_metadata from comparing its value.
bool is_regenerated(const std::string& key)
{
    // rfind with position 0 can match only at the start of the key, so this is a prefix test that
    // takes in the whole group.
    if (key.rfind("ROTATION:", 0) == 0)
        return true;
    for (const auto& r : regenerated)
    {
        // Without a '*' a numbered name is a different parameter: POINT:RATE2 is not covered by
        // POINT:RATE and must come back unchanged.
        if (r.back() != '*')
        {
            if (key == r)
                return true;
            continue;
        }
        // The base is the entry without its '*'. The comparison comes before the digit test on
        // purpose: a key shorter than the base fails it, so begin() + base.size() is formed only
        // for keys that are long enough. For a key equal to the base the digit range is empty, and
        // all_of is then true.
        const std::string base = r.substr(0, r.size() - 1);
        if (key.compare(0, base.size(), base) == 0 &&
            std::all_of(key.begin() + static_cast<std::ptrdiff_t>(base.size()), key.end(),
                        [](char c) { return c >= '0' && c <= '9'; }))
            return true;
    }
    return false;
}

// Compares two views channel by channel, in order, so a channel that moved counts as a difference.
// An ASSERT here returns from this helper only; the calling test goes on with its own checks.
void expect_same_acquisition(const acquisition_view& before, const acquisition_view& after)
{
    // The size must match before the loop, which uses the indices of the first view on both
    // vectors.
    ASSERT_EQ(after.points.size(), before.points.size());
    for (std::size_t i = 0; i < before.points.size(); ++i)
        EXPECT_EQ(after.points[i], before.points[i]) << "point " << i;
    ASSERT_EQ(after.analogs.size(), before.analogs.size());
    for (std::size_t i = 0; i < before.analogs.size(); ++i)
        EXPECT_EQ(after.analogs[i], before.analogs[i]) << "analog channel " << i;
    // The scalars are compared without tolerance. This suits two acquisitions that both came out
    // of an import; a start time set by a script is compared as a float instead, see
    // AScriptedAcquisitionComesBack.
    EXPECT_EQ(after.point_rate, before.point_rate);
    EXPECT_EQ(after.start_time, before.start_time);
    EXPECT_EQ(after.frames, before.frames);
    EXPECT_EQ(after.analog_rate, before.analog_rate);
    EXPECT_EQ(after.analog_samples, before.analog_samples);
    EXPECT_EQ(after.events, before.events);
}

// Every parameter the export does not regenerate comes back as it was, and none appears.
void expect_same_metadata(const std::map<std::string, std::string>& before,
                          const std::map<std::string, std::string>& after)
{
    for (const auto& [key, value] : before)
        if (!is_regenerated(key))
        {
            // The presence check has to be fatal, since at() throws on a missing key and would
            // hide which parameter was lost.
            ASSERT_TRUE(after.contains(key)) << key;
            EXPECT_EQ(after.at(key), value) << key;
        }
    // The opposite direction: a key without a counterpart is accepted only if the export makes it,
    // for example POINT:LONG_FRAMES for a source that had none.
    for (const auto& [key, value] : after)
        EXPECT_TRUE(before.contains(key) || is_regenerated(key)) << key << " appeared";
}

// T cannot be deduced from the arguments, so each caller names it. The sample test reads LastFrame
// as 64 bits to do its frame arithmetic in that type.
template <typename T>
T header_value(const ostrana::data_group& root, const std::string& name)
{
    return number_of<T>(root.retrieve_group("Format/Header"), name);
}

// A test fills the group root, exports it to a file in a temporary directory and reads that file
// into a separate store, so what comes back can only have come through the file. Log lines gather
// in streams_log over a whole test, which tests with several exports have to allow for.
class C3dExport : public plugin_fixture
{
protected:
    // The base sets itself up first, then the second plugin is loaded. A fatal failure in this
    // function keeps the test body from running.
    void SetUp() override
    {
        plugin_fixture::SetUp();
        ASSERT_TRUE(manager.load(&modifier, DATA_MODIFIER_PLUGIN));
    }

    // The same name gives the same file, so a later export under that name replaces the earlier
    // one. Tests that want to keep their files apart pass different names.
    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Exports, then reads the file back as the module does, into a store of its own.
    ostrana::data_group round_trip(const ostrana::data_group& source, const std::string& name = "written.c3d")
    {
        // These are EXPECT and not ASSERT because a function that returns a value cannot use the
        // fatal macros. After a failed write the read is still tried, and a caller that must stop
        // then checks HasFailure().
        const pembrix::status written = export_file(source, path(name));
        EXPECT_TRUE(written) << written.message("\n - ");
        // The new store stays in the fixture because the returned group belongs to it and is used
        // after this function has ended.
        stores.emplace_back();
        ostrana::data_group back = stores.back().root();
        const pembrix::status read = read_acquisition(back, path(name));
        EXPECT_TRUE(read) << read.message("\n - ");
        return back;
    }

    // Members are destroyed in reverse order of declaration, so the stores go first, then the
    // directory, and this handle last.
    ostrana::plugin_handle modifier;
    ostrana_testing::temp_dir dir;
    // A list leaves its elements in place when it grows, so groups returned by earlier round trips
    // stay usable after later ones. A vector could move the stores.
    std::list<ostrana::data_store> stores;
    // Set while the fixture is constructed, before SetUp runs; the base, and the store with it, is
    // already constructed by then.
    ostrana::data_group root = store.root();
};

// ---- Acquisitions read from the samples ----------------------------------------------------------

class C3dSampleExport : public C3dExport, public ::testing::WithParamInterface<ostrana_testing::c3d_sample>
{
};

// Runs once for each sample. The source is itself an import, so both sides of the comparison have
// been through the same reader, and a difference points to the export or to something the reader
// does not carry over.
TEST_P(C3dSampleExport, ExportThenImportGivesTheAcquisitionBack)
{
    ASSERT_TRUE(read_acquisition(root, ostrana_testing::c3d_sample_path(GetParam().file)));
    const acquisition_view before = view_of(root);
    // An empty acquisition would pass the comparisons below without showing anything.
    ASSERT_FALSE(before.points.empty());
    const ostrana::data_group back = round_trip(root);
    // round_trip reports its failures without stopping the test; going on with a half-read
    // acquisition would only add misleading differences.
    ASSERT_FALSE(HasFailure());

    expect_same_acquisition(before, view_of(back));
    expect_same_metadata(metadata_of(root), metadata_of(back));
    for (const char* name : {"NumberAnalogSamplesPerPointSample", "PointMaximumInterpolationGap",
                             "TotalAnalogSamplesPer3dSample", "FirstFrame"})
        EXPECT_EQ(header_value<std::int32_t>(back, name), header_value<std::int32_t>(root, name)) << name;
    // LastFrame is checked against the frame count, not against the source's own LastFrame. With a
    // first frame of 11 and 20 frames it has to be 30.
    EXPECT_EQ(header_value<std::int64_t>(back, "LastFrame"),
              header_value<std::int64_t>(root, "FirstFrame") + static_cast<std::int64_t>(before.frames) - 1);
    // The expected value is fixed whatever the sample's own header says, so this field is left out
    // of the comparison with the source above.
    EXPECT_EQ(header_value<std::int32_t>(back, "ProcessorType"), 84);
    // The export had nothing to warn about.
    for (const auto& line : streams_log.messages())
        for (const char* warning : {"written as NaN", "several units", "is not written", "left out", "as Real",
                                    "before the first frame"})
            EXPECT_EQ(line.find(warning), std::string::npos) << line;
}

// Makes one test per entry of c3d_samples, named by c3d_sample_case_name, so that a failure shows
// which sample it concerns.
INSTANTIATE_TEST_SUITE_P(Samples, C3dSampleExport, ::testing::ValuesIn(ostrana_testing::c3d_samples),
                         ostrana_testing::c3d_sample_case_name);

// The same sample is imported twice, once with its channels copied and once with references, and
// the two exports must agree byte for byte. The written file can therefore depend neither on how
// the channels are stored nor on the name of the target file.
TEST_F(C3dExport, ReferenceChannelsWriteTheFileCopiesWrite)
{
    ASSERT_TRUE(read_acquisition(root, ostrana_testing::c3d_sample_path("sample03_gait-pig.c3d"), channel_sets::copies));
    ostrana::data_store other;
    ASSERT_TRUE(read_acquisition(other.root(), ostrana_testing::c3d_sample_path("sample03_gait-pig.c3d"), channel_sets::references));
    const ostrana::data_group markers = other.root().retrieve_group("Format/Data/Markers");
    // Makes sure that the second import really holds references; otherwise the test would compare
    // copies with copies and pass without testing the other path.
    ASSERT_GT(markers.retrieve_set(markers.list_set_children_name().at(0)).type(), 100); // a set of references
    ASSERT_TRUE(export_file(root, path("copies.c3d")));
    ASSERT_TRUE(export_file(other.root(), path("references.c3d")));
    EXPECT_EQ(file_bytes(path("references.c3d")), file_bytes(path("copies.c3d")));
}

// ---- Acquisitions created from nothing -------------------------------------------------------------

TEST_F(C3dExport, ANewAcquisitionWithoutChannelsWritesAnEmptyFile)
{
    // The smallest case: with no channels and no frames the export must still write a file that
    // the import accepts.
    lay_out_new_acquisition(root, 0, 0, 0, 1);
    const ostrana::data_group back = round_trip(root);
    const acquisition_view v = view_of(back);
    EXPECT_TRUE(v.points.empty());
    EXPECT_TRUE(v.analogs.empty());
    EXPECT_EQ(v.frames, 0U);
    // metadata_of gives a parameter as text: a type code, the dimensions in brackets, then the
    // values. Empty brackets mean a single value, so "4 [] 12" is one 16-bit integer and "12 [4 ]
    // ..." is a list of four texts. Most expectations in these tests use this form.
    const auto metadata = metadata_of(back);
    EXPECT_EQ(metadata.at("ANALOG:BITS"), "4 [] 12"); // written as Integer, read back as int16
    EXPECT_EQ(metadata.at("POINT:USED"), "4 [] 0");
    EXPECT_EQ(metadata.at("ANALOG:USED"), "4 [] 0");
    // The POINT and ANALOG counts are written even when they are 0, while an acquisition without
    // events gets no EVENT:USED.
    EXPECT_FALSE(metadata.contains("EVENT:USED"));
    EXPECT_FALSE(metadata.contains("TRIAL:ACTUAL_START_FIELD"));
}

// Covers the default scripted layout from end to end: three markers and one angle over 20 frames
// at 100 Hz, two analog channels with four samples per frame, and four events in three sets.
TEST_F(C3dExport, AScriptedAcquisitionComesBack)
{
    build_scripted_acquisition(root, {});
    const acquisition_view before = view_of(root);
    const ostrana::data_group back = round_trip(root);
    const acquisition_view after = view_of(back);

    // The channels come back as float32, in the groups of their kinds, under their labels.
    ASSERT_EQ(after.points.size(), 4U);
    // The scripted markers are stored under names such as unamed_0, but the import names the sets
    // by label. The channel is therefore looked up by its group and label, which also shows that
    // the angle went back to its own group.
    for (std::size_t i = 0; i < 4; ++i)
    {
        channel_view expected = before.points[i];
        EXPECT_EQ(after.points[i], expected) << i;
        EXPECT_TRUE(back.exists_set("Format/Data/" + expected.group + "/" + expected.label)) << expected.label;
    }
    ASSERT_EQ(after.analogs.size(), 2U);
    EXPECT_EQ(after.analogs[1], before.analogs[1]);
    // This gain matches the second value of ANALOG:GAIN, which is checked below as "0 1".
    EXPECT_EQ(after.analogs[1].gain, 1);
    EXPECT_EQ(after.point_rate, 100.0);
    // Four samples per frame at 100 frames per second give 400; over 20 frames that makes 80
    // samples per channel.
    EXPECT_EQ(after.analog_rate, 400.0);
    EXPECT_EQ(after.frames, 20U);
    // 0.1 s x 100 + 1 = 11: frame numbers start at 1, so time 0 is frame 1.
    EXPECT_EQ(header_value<std::int32_t>(back, "FirstFrame"), 11); // StartTime x rate + 1
    // 0.1 has no exact binary form and the start time is tied to a frame number and a rate, so the
    // check allows for float rounding.
    EXPECT_FLOAT_EQ(static_cast<float>(after.start_time), 0.1F);

    // Events: the sets come back under their names, with their types and icons.
    ASSERT_EQ(after.events.size(), 3U);
    // The two times are compared exactly. Both belong to one set, since events with the same
    // context and label share a set whose name joins the two: "Left" + "FootStrike".
    EXPECT_EQ(after.events.at("LeftFootStrike").times, (std::vector<float>{0.15F, 0.25F}));
    EXPECT_EQ(after.events.at("LeftFootStrike").attributes,
              (strings{"Left", "FootStrike", "", "", "Foot Strike", "0"}));
    // Name and attributes are separate: the set name runs the context and the label together,
    // while the space inside "Foot Off" is kept.
    EXPECT_EQ(after.events.at("RightFoot Off").attributes, (strings{"Right", "Foot Off", "Pat", "toe off", "Foot Off", "2"}));
    EXPECT_EQ(after.events.at("GeneralStart").attributes, (strings{"General", "Start", "", "", "General", "0"}));

    const auto metadata = metadata_of(back);
    // Points and angles share one list, in channel order. POINT:ANGLES then repeats the label of
    // the angle, and the import put that channel back into the Angles group.
    EXPECT_EQ(metadata.at("POINT:LABELS"), "12 [4 ] 'M000' 'M001' 'M002' 'A000'");
    EXPECT_EQ(metadata.at("POINT:ANGLES"), "12 [1 ] 'A000'");
    EXPECT_EQ(metadata.at("POINT:UNITS"), "12 [] 'mm'");
    EXPECT_EQ(metadata.at("POINT:ANGLE_UNITS"), "12 [] 'deg'");
    EXPECT_EQ(metadata.at("ANALOG:GAIN"), "4 [2 ] 0 1");
    // One value per event, in order of time and not by set. The two LeftFootStrike events have no
    // id and are written as -1, which the import turned back into the "0" seen in the attributes
    // above.
    EXPECT_EQ(metadata.at("EVENT:ICON_IDS"), "4 [4 ] 0 -1 2 -1");
    EXPECT_EQ(metadata.at("ANALOG:BITS"), "4 [] 12");
    EXPECT_FALSE(back.retrieve_group("Format/Metadata").exists_group("DeviceType"));
}

// A parameter dimension holds at most 255 values, so longer lists are split. The 302 points give
// lists of 255 and 47, the 260 analog channels lists of 255 and 5. The checks sit on both sides of
// the split: index 254 is the last one in the first list, 255 the first one in the second.
TEST_F(C3dExport, MoreThan255ChannelsContinueInNumberedParameters)
{
    build_scripted_acquisition(root, many_channels);
    const acquisition_view before = view_of(root);
    const ostrana::data_group back = round_trip(root);
    const acquisition_view after = view_of(back);
    ASSERT_EQ(after.points.size(), 302U);
    // This channel still has its description in the first list, so it can be compared whole.
    EXPECT_EQ(after.points[254], before.points[254]);
    // The module's reader gives point channels the descriptions of POINT:DESCRIPTIONS only, not
    // of its continuation DESCRIPTIONS2 (which the file holds, see POINT:DESCRIPTIONS2 below).
    for (std::size_t i : {299, 301}) // the last marker, the last angle
    {
        channel_view expected = before.points[i];
        expected.description.clear();
        EXPECT_EQ(after.points[i], expected) << i;
    }
    // The label does come from the continuation list, unlike the description.
    EXPECT_EQ(after.points[255].label, "M255");
    ASSERT_EQ(after.analogs.size(), 260U);
    EXPECT_EQ(after.analogs[259], before.analogs[259]);
    const auto metadata = metadata_of(back);
    // Each per-channel list has to be split at the same place, or entry n of one list would no
    // longer belong to entry n of another.
    for (const char* key : {"POINT:LABELS2", "POINT:DESCRIPTIONS2", "ANALOG:LABELS2", "ANALOG:UNITS2",
                            "ANALOG:SCALE2", "ANALOG:OFFSET2", "ANALOG:GAIN2", "ANALOG:DESCRIPTIONS2"})
        EXPECT_TRUE(metadata.contains(key)) << key;
    // The count is the total over both lists, not the length of the first.
    EXPECT_EQ(metadata.at("POINT:USED"), "4 [] 302");
    // Only the start of the text is compared: the dimension of 47 and the first entry, which shows
    // that the second list begins at index 255 with nothing repeated or skipped.
    EXPECT_EQ(metadata.at("POINT:LABELS2").rfind("12 [47 ] 'M255'", 0), 0U);
    EXPECT_EQ(metadata.at("POINT:DESCRIPTIONS2").rfind("12 [47 ] 'point 255'", 0), 0U);
    // Two angles fit in one list, so POINT:ANGLES has no continuation although the angles come
    // after the 255th point.
    EXPECT_EQ(metadata.at("POINT:ANGLES"), "12 [2 ] 'A000' 'A001'");
}

// The same split for events: 300 of them give lists of 255 and 45. They all belong to one set, so
// the import has to join both parts again in their order.
TEST_F(C3dExport, MoreThan255EventsContinueInNumberedParameters)
{
    lay_out_new_acquisition(root, 1, 10, 0, 1);
    set_frequency(root, 100);
    std::vector<float> times;
    for (int i = 0; i < 300; ++i)
    {
        // The times run to 2.99 s while the trial lasts only 10 frames, or 0.1 s. Events after the
        // last frame must come back as well.
        times.push_back(0.01F * static_cast<float>(i));
        // Passing times.back() hands over the very float that is expected later, which makes the
        // exact comparison below possible.
        append_event(root, "Mark", times.back(), "Left");
    }
    const ostrana::data_group back = round_trip(root);
    const acquisition_view after = view_of(back);
    ASSERT_EQ(after.events.size(), 1U);
    EXPECT_EQ(after.events.at("LeftMark").times, times);
    const auto metadata = metadata_of(back);
    EXPECT_EQ(metadata.at("EVENT:USED"), "4 [] 300");
    // EVENT:TIMES holds two values per event, hence the dimensions 2 and 45, and the first of the
    // pair is 0 here.
    EXPECT_EQ(metadata.at("EVENT:TIMES2").rfind("10 [2 45 ] 0 ", 0), 0U);
    EXPECT_EQ(metadata.at("EVENT:LABELS2").rfind("12 [45 ] 'Mark'", 0), 0U);
}

// 70000 frames do not fit in 16 bits, so the frame numbers are also written as pairs of 16-bit
// words in TRIAL, the low word first.
TEST_F(C3dExport, TrialsBeyond65535FramesNumberThemInTrial)
{
    // first_frame counts from 0: 99 becomes frame 100 in the file, and the last frame is 100 +
    // 70000 - 1 = 70099.
    build_scripted_acquisition(root, {.markers = 1, .angles = 0, .frames = 70000, .analogs = 0, .ratio = 1, .first_frame = 99});
    const ostrana::data_group back = round_trip(root);
    const acquisition_view after = view_of(back);
    EXPECT_EQ(after.frames, 70000U);
    // Compares the first marker over the full length, so values beyond frame 65535 are covered
    // too.
    EXPECT_EQ(after.points.at(0), view_of(root).points.at(0));
    EXPECT_EQ(header_value<std::int32_t>(back, "FirstFrame"), 100);
    EXPECT_EQ(header_value<std::int32_t>(back, "LastFrame"), 70099);
    const auto metadata = metadata_of(back);
    // 100 fits in the low word, which leaves the high word at 0.
    EXPECT_EQ(metadata.at("TRIAL:ACTUAL_START_FIELD"), "4 [2 ] 100 0");
    EXPECT_EQ(metadata.at("TRIAL:ACTUAL_END_FIELD"), "4 [2 ] 4563 1"); // 70099 = 4563 + 65536
    // Type 10 is Real: the count is stored as a floating-point number because a 16-bit integer
    // cannot hold it.
    EXPECT_EQ(metadata.at("POINT:FRAMES"), "10 [] 70000");
    EXPECT_EQ(metadata.at("POINT:LONG_FRAMES"), "10 [] 70000");
}

// The frame count of the file comes from the NumSamples of the group, set to 22 here, while the
// sets still hold 20 frames. The export has to fill the gap and not read past the end of a set.
TEST_F(C3dExport, ChannelsShorterThanTheTrialEndInInvalidFrames)
{
    build_scripted_acquisition(root, {});
    // Sets of references keep their length when the module changes the frame count.
    root.retrieve_group("Format/Data/Markers").retrieve_attribute("NumSamples").write(std::uint64_t{22});
    const acquisition_view after = view_of(round_trip(root));
    EXPECT_EQ(after.frames, 22U);
    const auto& x = after.points.at(0).values;
    // 3 components x 22 frames. The values lie component by component, so the first 22 are those
    // of one component and indices 20 and 21 are its two padded frames.
    ASSERT_EQ(x.size(), 66U);
    // The last frame that has data must keep its value, which shows that the padding starts
    // neither too early nor too late.
    EXPECT_EQ(x[19], static_cast<float>(point_value(0, 0, 19)));
    // isnan is needed because a NaN does not compare equal to anything, itself included.
    EXPECT_TRUE(std::isnan(x[20]) && std::isnan(x[21]));
    // The analog channels keep their 80 samples: the file's 22 frames of 4 end in NaN.
    EXPECT_TRUE(std::isnan(after.analogs.at(0).values.back()));
}

// The export names every channel it pads with NaN or cuts, with what the channel holds.
TEST_F(C3dExport, ChannelsPaddedOrCutAreNamedInWarnings)
{
    // One case longer and one shorter than the 20 frames held. The analog limits follow from four
    // samples per frame: 22 x 4 = 88 and 18 x 4 = 72, against the 80 samples in each channel. The
    // numbers in brackets are what each channel holds.
    const std::pair<std::uint64_t, strings> cases[] = {
        {22,
         {"warning: The point channels 'M000' (20), 'M001' (20), 'M002' (20), 'A000' (20) hold fewer frames than "
          "the file's 22 frames: the missing ones are written as NaN",
          "warning: The analog channels 'EMG000' (80), 'EMG001' (80) hold fewer samples than the file's 88 samples: "
          "the missing ones are written as NaN"}},
        {18,
         {"warning: The point channels 'M000' (20), 'M001' (20), 'M002' (20), 'A000' (20) hold more frames than the "
          "file's 18 frames: those beyond are left out",
          "warning: The analog channels 'EMG000' (80), 'EMG001' (80) hold more samples than the file's 72 samples: "
          "those beyond are left out"}},
    };
    for (const auto& [frames, expected] : cases)
    {
        // Each case starts from a fresh store, so the changed frame count of one does not reach
        // the next.
        ostrana::data_store source;
        build_scripted_acquisition(source.root(), {});
        source.root().retrieve_group("Format/Data/Markers").retrieve_attribute("NumSamples").write(frames);
        // round_trip expects success, so channels of uneven length lead to warnings and not to a
        // failed export.
        round_trip(source.root(), "uneven" + std::to_string(frames) + ".c3d");
        // The log still holds the lines of the earlier case, but the expected lines contain the
        // frame count and cannot be mistaken for one another.
        const auto lines = streams_log.messages();
        for (const auto& line : expected)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
}

// A kind's unit parameter holds the unit of its first point, else the metadata's. Its points have
// several units only when two of them have units (more than blanks) that differ, and the warning
// names what the file holds. A value the user set (the point group marked so) that the first
// point's unit replaces is said; one the file holds, or one the user did not set, is not.
TEST_F(C3dExport, UnitParametersHoldTheFirstPointsUnitAndSayWhatTheyReplace)
{
    // One row sets the source (units, marked, kept) and states the outcome (written, warning). A
    // null kept means the parameter is absent from the source, while an empty written means it
    // must be absent from the file.
    struct unit_case
    {
        strings units;       // of the markers M000, M001, M002
        bool marked;         // the user set POINT:UNITS
        const char* kept;    // POINT:UNITS of the metadata; none when null
        const char* written; // POINT:UNITS of the file, "" for none
        const char* warning; // "" for none
    };
    // The parentheses matter: they make three strings "mm", one per marker.
    const strings mm(3, "mm");
    // In the first row the first marker has no unit, so the metadata's "m" is written, and two
    // equal "Unknown" units do not count as several. In the second row a blank and an empty text
    // are no units, so "mm" stands alone. The last four rows vary only whether the user set the
    // value and whether it is really replaced; a warning needs both.
    const unit_case cases[] = {
        {{"", "Unknown", "Unknown"}, false, "m", "m", ""},
        {{"mm", " ", ""}, false, nullptr, "mm", ""},
        {{"mm", "m", "mm"}, false, "cm", "mm", "The Markers have several units; POINT:UNITS holds the first, 'mm'"},
        {{"", "mm", "m"}, false, "cm", "cm",
         "The Markers have several units; POINT:UNITS holds the metadata's, 'cm' (the first has none)"},
        {{"", "mm", "m"}, false, nullptr, "",
         "The Markers have several units; POINT:UNITS is not written (the first has none)"},
        {mm, true, "m", "mm",
         "The metadata parameter POINT:UNITS keeps 'm' in the acquisition only: the file holds 'mm', the unit of the "
         "first point of the type"},
        {mm, false, "m", "mm", ""},
        {mm, true, "mm", "mm", ""},
        {{"", "mm", "mm"}, true, "m", "m", ""},
    };
    int n = 0;
    for (const unit_case& c : cases)
    {
        // The trace takes the number as it is now; n is raised only when the file is named, so the
        // trace and the file of a case carry the same number.
        SCOPED_TRACE(n);
        ostrana::data_store source;
        build_scripted_acquisition(source.root(), {});
        ostrana::data_group markers = source.root().retrieve_group("Format/Data/Markers");
        // Replaces the units that the scripted acquisition gave its three markers. The angle keeps
        // its own, which belongs to another parameter.
        for (int i = 0; i < 3; ++i)
            put_text(markers.retrieve_set("unamed_" + std::to_string(i)), "Unit", c.units[static_cast<std::size_t>(i)]);
        // The mark is an attribute of the Markers group, not of the metadata parameter it is
        // about.
        if (c.marked)
            markers.create_attribute("UnitParameterSet", ostrana::data_shape(), ostrana::dt_int32).write(std::int32_t{1});
        if (c.kept != nullptr)
        {
            // The scripted acquisition need not have a POINT metadata group, so the group is
            // created only when it is absent.
            const std::string point = "Format/Metadata/POINT";
            ostrana::data_group group = source.root().exists_group(point) ? source.root().retrieve_group(point)
                                                                          : source.root().create_group(point);
            put_text(group, "UNITS", c.kept);
        }
        // Log lines from earlier cases are still there and can read the same, so only those added
        // after this point are looked at.
        const std::size_t before = streams_log.messages().size();
        const ostrana::data_group back = round_trip(source.root(), "units" + std::to_string(n++) + ".c3d");
        const strings lines = streams_log.messages();
        strings said;
        // Keeps the lines about this parameter and ignores other messages of the export and the
        // import.
        for (std::size_t i = before; i < lines.size(); ++i)
            if (lines[i].find("POINT:UNITS") != std::string::npos)
                said.push_back(lines[i]);
        // Comparing whole lists also demands that nothing more is said: one line in full, or none.
        EXPECT_EQ(said, *c.warning == '\0' ? strings{} : strings{std::string("warning: ") + c.warning});
        const auto metadata = metadata_of(back);
        // The comparison starts at the closing bracket, which leaves out the type code and
        // dimensions: "12 [] 'mm'" becomes "] 'mm'".
        if (*c.written == '\0')
            EXPECT_FALSE(metadata.contains("POINT:UNITS"));
        else
            EXPECT_EQ(metadata.at("POINT:UNITS").substr(metadata.at("POINT:UNITS").find(']')),
                      std::string("] '") + c.written + "'");
    }
}

// ---- Metadata ---------------------------------------------------------------------------------------

TEST_F(C3dExport, MetadataFollowsTheTypeTableAndTheIndexRule)
{
    build_scripted_acquisition(root, {});
    // Each parameter of this group takes another branch of the type choice. The values are picked
    // around the limits of a signed byte (127) and a signed 16-bit integer (32767).
    ostrana::data_group custom = root.create_group("Format/Metadata/CUSTOM");
    // The distinct values 1 to 6 show the index rule: had the order of the two dimensions been
    // changed without moving the data, they would come back in another order.
    custom.create_attribute("MATRIX", ostrana::data_shape{2, 3}, ostrana::dt_float64)
        .write_values(std::vector<double>{1, 2, 3, 4, 5, 6});
    custom.create_attribute("WIDE", ostrana::data_shape{2}, ostrana::dt_int32).write_values(std::vector<std::int32_t>{7, 70000});
    custom.create_attribute("COUNTS", ostrana::data_shape{2}, ostrana::dt_uint8).write_values(std::vector<std::uint8_t>{1, 200});
    custom.create_attribute("FLAGS", ostrana::data_shape{2}, ostrana::dt_int8).write_values(std::vector<std::int8_t>{-1, 1});
    // These values would fit in a byte, yet Integer is expected: small values alone do not make a
    // wide integer type a Byte.
    custom.create_attribute("SMALL", ostrana::data_shape{2}, ostrana::dt_int64).write_values(std::vector<std::int64_t>{-3, 3});
    // Texts of different lengths, one of them empty, in two dimensions: they must come back
    // without any padding.
    custom.create_attribute("NAMES", ostrana::data_shape{2, 2}, ostrana::dt_string)
        .write_values(strings{"a", "bb", "ccc", ""});
    put_text(custom, "NOTE", "free text");
    // Neither this nested group nor the loose attribute below has a place in a file made of groups
    // that hold parameters.
    custom.create_group("NESTED");
    put_scalar(root.retrieve_group("Format/Metadata"), "LOOSE", ostrana::dt_int32, std::int32_t{5});

    const ostrana::data_group back = round_trip(root);
    const auto metadata = metadata_of(back);
    EXPECT_EQ(metadata.at("CUSTOM:MATRIX"), "10 [2 3 ] 1 2 3 4 5 6");
    EXPECT_EQ(metadata.at("CUSTOM:WIDE"), "10 [2 ] 7 70000");   // beyond 16 bits: Real
    EXPECT_EQ(metadata.at("CUSTOM:COUNTS"), "4 [2 ] 1 200");    // beyond a byte: Integer
    EXPECT_EQ(metadata.at("CUSTOM:FLAGS"), "2 [2 ] -1 1");      // Byte
    EXPECT_EQ(metadata.at("CUSTOM:SMALL"), "4 [2 ] -3 3");      // Integer
    EXPECT_EQ(metadata.at("CUSTOM:NAMES"), "12 [2 2 ] 'a' 'bb' 'ccc' ''");
    EXPECT_EQ(metadata.at("CUSTOM:NOTE"), "12 [] 'free text'");
    const ostrana::data_group metadata_group = back.retrieve_group("Format/Metadata");
    EXPECT_FALSE(metadata_group.exists_group("CUSTOM/NESTED"));
    EXPECT_FALSE(metadata_group.exists_group("LOOSE"));
    const auto lines = streams_log.messages();
    // The whole line is compared, so changing the wording of a warning means changing it here as
    // well.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l == "warning: The metadata group CUSTOM/NESTED is not written: a C3D parameter group holds no groups";
    }));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l == "warning: The metadata parameter CUSTOM:WIDE holds integers beyond 16 bits: it is written as Real";
    }));
}

// A file names groups and parameters without letter case: a parameter named like one the export
// makes, in other letters, gives way to it (with a warning) rather than stand beside it, where
// readers would take its value.
TEST_F(C3dExport, ANameOfAWrittenParameterInOtherLettersGivesWayToIt)
{
    build_scripted_acquisition(root, {});
    // Only one spelling of the group exists here, which is allowed. Two spellings side by side
    // make the export fail, see LayoutsAFileCannotHoldFailBeforeAnythingIsWritten.
    ostrana::data_group point = root.create_group("Format/Metadata/Point");
    // The values planted here differ from what the export computes (1000 against 100, 3 against 4
    // points, 9 against a scale of 1), so the checks below show which of the two reached the file.
    put_scalar(point, "rate", ostrana::dt_float32, 1000.0F);
    put_scalar(point, "Used", ostrana::dt_int16, std::int16_t{3});
    // The export makes no parameter of this name, so it is kept and joins the others under POINT.
    put_text(point, "X_SCREEN", "+X");
    root.retrieve_group("Format/Metadata/ANALOG")
        .create_attribute("scale", ostrana::data_shape{2}, ostrana::dt_float32)
        .write_values(std::vector<float>{9.0F, 9.0F});

    const ostrana::data_group back = round_trip(root);
    const auto metadata = metadata_of(back);
    EXPECT_EQ(metadata.at("POINT:RATE"), "10 [] 100");
    EXPECT_EQ(metadata.at("POINT:USED"), "4 [] 4");
    EXPECT_EQ(metadata.at("POINT:X_SCREEN"), "12 [] '+X'");
    EXPECT_EQ(metadata.at("ANALOG:SCALE"), "10 [2 ] 1 1");
    // Had the planted scale of 9 been used, the analog samples would have come back changed.
    EXPECT_EQ(view_of(back).analogs, view_of(root).analogs);
    const auto lines = streams_log.messages();
    // The file holds each name once.
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("A second parameter") != std::string::npos; }));
    // Each entry packs two names, split at the quote and at the space: "Point:rate' POINT:RATE"
    // gives the stored name Point:rate and the written name POINT:RATE. The warning quotes the
    // stored name in its own letters.
    for (const char* name : {"Point:rate' POINT:RATE", "Point:Used' POINT:USED", "ANALOG:scale' ANALOG:SCALE"})
    {
        const std::string stored = std::string(name).substr(0, std::string(name).find('\''));
        const std::string written = std::string(name).substr(std::string(name).find(' ') + 1);
        const std::string line = "warning: The metadata parameter " + stored + " is not written: a C3D file does not "
                                 "tell it from " + written + ", which the export makes from the acquisition";
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
}

// The export writes no rotation section: the ROTATION group that would describe one is left out.
TEST_F(C3dExport, TheRotationGroupIsLeftOutWithTheRotations)
{
    // The group is recognised in either spelling, and the warning repeats the one found in the
    // metadata.
    for (const char* group : {"ROTATION", "Rotation"})
    {
        ostrana::data_store source;
        build_scripted_acquisition(source.root(), {});
        ostrana::data_group rotation = source.root().create_group(std::string("Format/Metadata/") + group);
        put_scalar(rotation, "USED", ostrana::dt_int16, std::int16_t{2});
        put_scalar(rotation, "DATA_START", ostrana::dt_int16, std::int16_t{12});
        rotation.create_attribute("LABELS", ostrana::data_shape{2}, ostrana::dt_string)
            .write_values(strings{"Pelvis", "Thigh"});
        const ostrana::data_group back = round_trip(source.root(), std::string(group) + ".c3d");
        EXPECT_FALSE(back.retrieve_group("Format/Metadata").exists_group("ROTATION")) << group;
        EXPECT_FALSE(back.retrieve_group("Format/Metadata").exists_group("Rotation")) << group;
        const auto lines = streams_log.messages();
        const std::string line = "warning: The rotations are not written: the metadata group " + std::string(group) +
                                 ", which describes them, is left out";
        // Exactly one warning for the group, not one for each of its parameters. The line contains
        // the spelling, so the count is not disturbed by the other pass of the loop.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
    }
}

// The ROTATION group goes with the rotations only: left out (with a warning) when the acquisition
// holds rotations, which the file does not get, or when the group describes a rotation section
// that readers would look for; a group that describes none is written as it is, without a word.
TEST_F(C3dExport, TheRotationGroupIsWrittenWhenItDescribesNoRotations)
{
    using maker = std::function<void(ostrana::data_group root, ostrana::data_group rotation)>;
    // Returns a function that writes n under the given name. It captures by copy, because it is
    // called after this one has returned.
    const auto used = [](std::int16_t n, const char* name = "USED") {
        return [=](ostrana::data_group rotation) { put_scalar(rotation, name, ostrana::dt_int16, n); };
    };
    const auto note = [](ostrana::data_group rotation) { put_text(rotation, "NOTE", "no rotations here"); };
    struct rotation_case
    {
        const char* what;
        const char* group;
        maker make;
        bool left_out;
    };
    // The makers capture used and note by reference, which holds because the table is used up
    // before the test ends. Together the rows give the rule: poses in a segment, a rotation set, a
    // DATA_START or a USED other than 0 is each enough to leave the group out, even when USED is
    // 0.
    const std::vector<rotation_case> cases = {
        {"USED 0 and a note", "ROTATION",
         [&](auto, auto g) {
             used(0)(g);
             note(g);
         },
         false},
        {"a note, in other letters", "Rotation", [&](auto, auto g) { note(g); }, false},
        {"a segment group without poses", "ROTATION",
         [&](ostrana::data_group r, auto g) {
             // A segment that holds no pose set is not a rotation, so its mere presence must not
             // remove the group.
             used(0)(g);
             r.create_group("Format/Data/Skeleton/Segments/Pelvis");
         },
         false},
        {"segment poses", "ROTATION",
         [&](ostrana::data_group r, auto g) {
             // USED says 0 here, but the acquisition does hold poses, and these decide.
             used(0)(g);
             note(g);
             r.create_group("Format/Data/Skeleton/Segments/Pelvis")
                 .create_set("T_SCS", ostrana::data_shape{4, 4, 20}, ostrana::dt_float32);
         },
         true},
        {"the import's rotation set", "ROTATION",
         [&](ostrana::data_group r, auto g) {
             note(g);
             r.retrieve_group("Format/Data")
                 .create_set("Rotations", ostrana::data_shape{16, 1, 20}, ostrana::dt_float32);
         },
         true},
        {"a DATA_START", "ROTATION",
         [&](auto, auto g) {
             // With USED at 0 and no rotations in the acquisition, only DATA_START can be the
             // reason for leaving the group out.
             used(0)(g);
             used(12, "DATA_START")(g);
         },
         true},
        {"a USED other than 0 in other letters", "rotation", [&](auto, auto g) { used(2, "Used")(g); }, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ostrana::data_store source;
        build_scripted_acquisition(source.root(), {});
        const ostrana::data_group rotation = source.root().create_group(std::string("Format/Metadata/") + c.group);
        // Each maker gets the root as well as the new group, since some rows add data outside the
        // metadata.
        c.make(source.root(), rotation);
        const std::string line = "warning: The rotations are not written: the metadata group " + std::string(c.group) +
                                 ", which describes them, is left out";
        const auto warned = [&] {
            const auto lines = streams_log.messages();
            return std::count(lines.begin(), lines.end(), line);
        };
        // Several rows use the same spelling and so expect the same line; only the difference
        // between the two counts belongs to this case.
        const auto warned_before = warned();
        const ostrana::data_group back = round_trip(source.root());
        EXPECT_EQ(warned() - warned_before, c.left_out ? 1 : 0);
        // The import names groups in upper case; the file has no rotation section either way.
        EXPECT_EQ(back.retrieve_group("Format/Metadata").exists_group("ROTATION"), !c.left_out);
        EXPECT_FALSE(back.exists_set("Format/Data/Rotations"));
        if (!c.left_out)
        {
            // The source keeps its spelling and the file has upper case, so the key is rebuilt.
            // "ROTATION" has 8 letters, and substr(8) starts at the colon: ROTATION:NOTE becomes
            // Rotation:NOTE in the second row.
            const auto before = metadata_of(source.root());
            std::size_t kept = 0;
            for (const auto& [key, value] : metadata_of(back))
            {
                if (key.rfind("ROTATION:", 0) != 0)
                    continue;
                EXPECT_EQ(value, before.at(std::string(c.group) + key.substr(8))) << key;
                ++kept;
            }
            // The loop checks only what came back; the count shows that no parameter was lost on
            // the way.
            EXPECT_EQ(kept, rotation.list_attributes_name().size());
        }
    }
}

// "Icons" holds 0 both for an event without id (the import's and the append's rule) and for the
// id 0; an id set as it is ("ExplicitIcons") is written as it was set.
TEST_F(C3dExport, AnIdSetAsItIsIsWrittenAsSet)
{
    build_scripted_acquisition(root, {});
    // Heel starts with the id 5 and is then set to 0 with the explicit mark, while Toe has no id
    // at all. Both hold 0 in "Icons", and only the mark makes one come out as 0 and the other as
    // -1.
    append_event(root, "Heel", 0.3F, "Left", "", "", 5);
    append_event(root, "Toe", 0.35F, "Left");
    ostrana::data_set heel = root.retrieve_set("Format/Events/LeftHeel");
    heel.retrieve_attribute("Icons").write_values(std::vector<std::int32_t>{0});
    put_scalar(heel, "ExplicitIcons", ostrana::dt_int32, std::int32_t{1});
    const auto metadata = metadata_of(round_trip(root));
    // By time: Start, LeftFootStrike, RightFoot Off, LeftFootStrike, Heel, Toe.
    EXPECT_EQ(metadata.at("EVENT:ICON_IDS"), "4 [6 ] 0 -1 2 -1 0 -1");
}

// ---- Failures -----------------------------------------------------------------------------------------// ---- Failures -----------------------------------------------------------------------------------------

// An export into memory: the status, and whether the device's bytes stayed untouched.
struct memory_export
{
    pembrix::status status;
    // The defaults are values that the tests do not accept, so a field left unset makes a check
    // fail.
    bool untouched = false;
    int exceptions = -1;
};

// Exports into a buffer of the given size. A small size makes the device run out of room at a
// chosen point, and state lets the export begin on a device that has already failed.
memory_export export_to_memory(const ostrana::data_group& group, std::size_t size, int state = 0)
{
    // Filled with zeros so that written bytes stand out: untouched means that no byte differs from
    // 0. The buffer is declared before the device and so outlives it.
    std::vector<char> memory(size, 0);
    pembrix::io_buffer out;
    out.open(memory.data(), static_cast<std::int64_t>(memory.size()), pembrix::io_device::out, false);
    // Set after opening, so that the exporter meets an open device in this state.
    out.set_state(state);
    memory_export result;
    result.status = ostrana::data_exporter(&out, "org.c3d.c3d").write(group);
    result.untouched = std::all_of(memory.begin(), memory.end(), [](char c) { return c == 0; });
    // Read after the export, to see whether the exporter left an exception mask behind on a device
    // that belongs to the caller.
    result.exceptions = out.exceptions();
    return result;
}

// The message gives the number of bytes taken. The two small sizes expect it within four bytes of
// the limit: at least 596 of 600 and at least 2996 of 3000. So the count must reflect what really
// reached the device.
TEST_F(C3dExport, ADeviceThatRefusesBytesFailsTheExport)
{
    build_scripted_acquisition(root, {});
    const std::string prefix = "The device refused the C3D file after ";
    const struct
    {
        std::size_t size;
        int state;
        std::size_t least; // bytes taken before the refusal, at least
    } cases[] = {
        {600, 0, 596},                           // no room in the parameter section
        {3000, 0, 2996},                         // no room in the data section
        {4096, pembrix::io_device::badbit, 0},   // failed before the export
    };
    for (const auto& c : cases)
    {
        const memory_export e = export_to_memory(root, c.size, c.state);
        EXPECT_EQ(e.status.value(), static_cast<int>(ostrana::data_errc::data_extraction_failed)) << c.size;
        ASSERT_EQ(e.status.contextual_messages().size(), 1U) << c.size;
        const std::string& message = e.status.contextual_messages().front();
        // This has to hold before the number is cut out of the message, since substr throws when
        // the text is shorter than the prefix.
        ASSERT_EQ(message.rfind(prefix, 0), 0U) << message;
        // stoull reads the leading digits and stops at the first other character, so text after
        // the number does no harm.
        const std::size_t taken = std::stoull(message.substr(prefix.size()));
        EXPECT_GE(taken, c.least) << message;
        EXPECT_LE(taken, c.size) << message;
        EXPECT_EQ(e.exceptions, 0) << "the exception mask is left on the device";
    }
}

// Each case takes a valid scripted acquisition, spoils one thing and expects one exact message and
// an unwritten device. The checks must therefore come before the first byte, or a failed export
// would leave part of a file behind.
TEST_F(C3dExport, LayoutsAFileCannotHoldFailBeforeAnythingIsWritten)
{
    const struct
    {
        const char* message;
        std::function<void(ostrana::data_group)> spoil;
    } cases[] = {
        {"The channel 'Format/Data/Markers/flat' has the shape [2, 1, 20], not [3, 1, samples]",
         [](ostrana::data_group r) {
             r.create_set("Format/Data/Markers/flat", ostrana::data_shape{2, 1, 20}, ostrana::dt_float32);
         }},
        {"The metadata parameter CUSTOM:LONG has a dimension of 300; a C3D parameter holds at most 255 values per "
         "dimension",
         [](ostrana::data_group r) {
             r.create_group("Format/Metadata/CUSTOM")
                 .create_attribute("LONG", ostrana::data_shape{300}, ostrana::dt_int16)
                 .write_values(std::vector<std::int16_t>(300, 1));
         }},
        {"The metadata parameter CUSTOM:TEXT holds a text of 256 bytes; a C3D parameter holds texts of at most 255",
         [](ostrana::data_group r) { put_text(r.create_group("Format/Metadata/CUSTOM"), "TEXT", std::string(256, 'x')); }},
        {"The parameter CUSTOM:BIG takes 40007 bytes; a C3D parameter record holds at most 32767",
         [](ostrana::data_group r) {
             // Both dimensions are below 255, so only the size of the record is at fault: 100 x
             // 100 values of 4 bytes make 40000, and the rest of the record brings it to 40007.
             r.create_group("Format/Metadata/CUSTOM")
                 .create_attribute("BIG", ostrana::data_shape{100, 100}, ostrana::dt_float32)
                 .write_values(std::vector<float>(10000, 1.0F));
         }},
        {"The number of analog values per frame (channels x samples per frame) (80000) exceeds the 65535 a C3D file "
         "can hold",
         [](ostrana::data_group r) {
             // The limit applies to the product: 2 channels x 40000 samples = 80000.
             r.retrieve_group("Format/Header").retrieve_attribute("NumberAnalogSamplesPerPointSample").write(std::int32_t{40000});
         }},
        {"The values of the channel 'words' cannot be read as numbers",
         [](ostrana::data_group r) {
             r.create_set("Format/Data/Markers/words", ostrana::data_shape{3, 1, 20}, ostrana::dt_string);
         }},
        {"The event set 'Format/Events/Notes' cannot be read as times",
         [](ostrana::data_group r) {
             r.create_set("Format/Events/Notes", ostrana::data_shape{2}, ostrana::dt_string);
         }},
        // Neither set can be left out: the file has one place for an index.
        {"The channels 'Format/Data/Angles/A000' and 'Format/Data/Markers/unamed_1' have the same RelativeSetIndex "
         "1: a file has one place for both. Number the channels without repeating an index to export them",
         [](ostrana::data_group r) {
             // The angle gets the index of the second marker, although the labels of the two
             // channels differ.
             r.retrieve_set("Format/Data/Angles/A000").retrieve_attribute("RelativeSetIndex").write(std::int32_t{1});
         }},
        // Nor when they share a label: a marker and an angle are two channels, not two sets of one.
        {"The channels 'Format/Data/Angles/M001' and 'Format/Data/Markers/unamed_1' have the same RelativeSetIndex "
         "1: a file has one place for both. Number the channels without repeating an index to export them",
         [](ostrana::data_group r) { create_channel(r.retrieve_group("Format/Data/Angles"), "M001", 1, ""); }},
        // No reader takes a file of analog channels without samples per frame.
        {"The acquisition has 2 analog channels but no number of analog samples per point frame: \"Format/Header\" "
         "gives none and the analog channels hold 0 samples for 20 frames. Set the number of analog samples per "
         "frame to export them",
         [](ostrana::data_group r) {
             // The number per frame can come from the header or from the sample count (80 / 20 =
             // 4), so both are set to 0 to leave neither.
             r.retrieve_group("Format/Header").retrieve_attribute("NumberAnalogSamplesPerPointSample").write(std::int32_t{0});
             r.retrieve_group("Format/Data/AnalogsExport").retrieve_attribute("NumSamples").write(std::int64_t{0});
         }},
        // Each would hold values a reader takes for the other's.
        {"The metadata parameters ZG:ZP and ZG:zp differ only in letter case, which a C3D file does not tell apart: "
         "rename or remove one to export",
         [](ostrana::data_group r) {
             ostrana::data_group g = r.create_group("Format/Metadata/ZG");
             put_scalar(g, "ZP", ostrana::dt_int16, std::int16_t{1});
             put_scalar(g, "zp", ostrana::dt_int16, std::int16_t{2});
         }},
        {"The metadata groups ZG and zg differ only in letter case, which a C3D file does not tell apart: rename or "
         "remove one to export",
         [](ostrana::data_group r) {
             // The two groups hold a parameter of the same name with different values; the next
             // case shows that groups whose parameters do not overlap are refused too.
             put_scalar(r.create_group("Format/Metadata/ZG"), "ZP", ostrana::dt_int16, std::int16_t{1});
             put_scalar(r.create_group("Format/Metadata/zg"), "ZP", ostrana::dt_int16, std::int16_t{5});
         }},
        {"The metadata groups POINT and Point differ only in letter case, which a C3D file does not tell apart: "
         "rename or remove one to export",
         [](ostrana::data_group r) {
             put_scalar(r.create_group("Format/Metadata/POINT"), "X", ostrana::dt_int16, std::int16_t{1});
             put_scalar(r.create_group("Format/Metadata/Point"), "Y", ostrana::dt_int16, std::int16_t{5});
         }},
        {"The acquisition has no group \"Format/Data\" to export",
         [](ostrana::data_group r) { r.delete_group("Format/Data"); }},
        // Written from frame 1, the data would move 0.05 s against the event times.
        {"The acquisition starts at frame -4 (-0.05 s), before frame 1, the first frame a C3D file can number: its "
         "data would be written from frame 1 while its events keep their times. Start it at frame 1 or later to "
         "export it",
         [](ostrana::data_group r) { r.retrieve_group("Format/Data/Markers").retrieve_attribute("StartTime").write(-0.05); }},
    };
    // In the last case the start time gives the frame in the message: -0.05 s x 100 + 1 = -4,
    // which is 5 frames before frame 1.
    for (const auto& c : cases)
    {
        ostrana::data_store spoilt;
        build_scripted_acquisition(spoilt.root(), {});
        c.spoil(spoilt.root());
        // One mebibyte is ample for these acquisitions, so a failure comes from the layout and not
        // from lack of room.
        const memory_export e = export_to_memory(spoilt.root(), 1 << 20);
        EXPECT_EQ(e.status.value(), static_cast<int>(ostrana::data_errc::data_extraction_failed)) << c.message;
        // The list must hold this message alone, so the export stops at the first problem and adds
        // no further message to it.
        EXPECT_EQ(e.status.contextual_messages(), strings{c.message});
        EXPECT_TRUE(e.untouched) << c.message;
    }
}

} // namespace
