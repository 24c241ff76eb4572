// The plug-in loaded through the host: its records, the choice of its handler by content and name,
// the layout an import leaves (synthetic files whose every value is known; the real samples are
// compared value by value with the Python reader by CTest), partial and failed imports.
#include "c3d_fixture.h"

#include <ostrana/data_errc.h>
#include <ostrana/plugin_registry.h>

#include <ostrana_testing/group_contents.h>
#include <ostrana_testing/temp_dir.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

using c3d_testing::c3d_builder;
using c3d_testing::plain_file;
using strings = std::vector<std::string>;

// GoogleTest builds a new fixture for each test, so every test starts with its own temporary
// directory and an empty group "Trial". The group is created from the base class's store, which is
// constructed before the members here.
class C3dImport : public c3d_testing::plugin_fixture
{
protected:
    // Searches the registrations of all loaded plug-ins, so the tests reach the handler through
    // the registry as the host does. A missing handler throws, which GoogleTest reports as a
    // failure of the running test, instead of handing back a null to dereference.
    const ostrana::data_format_api& format() const
    {
        // The identifier is a C string: without the std::string around it, == would compare two
        // addresses.
        for (const auto& registration : ostrana::get_plugin_registry())
            for (const auto& [key, entry] : registration.data_formats)
                if (std::string(entry->identifier()) == "org.c3d.c3d")
                    return *entry;
        throw std::runtime_error("no C3D handler");
    }

    // Writes the bytes to a file of the test's temporary directory and returns its path. A second
    // call with the same name replaces the earlier content, as an output stream truncates the file
    // it opens.
    std::string write_file(const std::string& name, const std::vector<char>& bytes) const
    {
        const std::string path = (dir / name).string();
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before a caller reads it. Binary mode keeps bytes of value 10 from
        // being expanded on Windows.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    ostrana_testing::temp_dir dir;
    ostrana::data_group group = store.root().create_group("Trial");
};

// True for a group without child groups, sets or attributes. It does not suit a store's root,
// which carries the attribute "api" even when nothing has been imported.
bool is_empty(const ostrana::data_group& g)
{
    return g.list_group_children_name().empty() && g.list_set_children_name().empty() &&
           g.list_attributes_name().empty();
}

TEST_F(C3dImport, RecordsOfThePlugIn)
{
    // Takes the last registration, so this test relies on the C3D plug-in being the latest one
    // registered when it runs.
    const auto& registration = ostrana::get_plugin_registry().back();
    EXPECT_STREQ(registration.detail->name(), "org.c3d");
    EXPECT_STREQ(registration.detail->url(), "");
    EXPECT_STREQ(format().identifier(), "org.c3d.c3d");
    EXPECT_EQ(format().capabilities(), OSTRANA_DATA_FORMAT_CAN_IMPORT | OSTRANA_DATA_FORMAT_CAN_EXPORT);
    EXPECT_EQ(format().num_extensions(), 1);
    EXPECT_STREQ(format().extensions()[0], "c3d");
    strings units;
    for (const auto& [key, unit] : registration.callable_units)
        units.push_back(unit->identifier());
    // The vectors are compared whole: a unit added, removed or registered in another order fails
    // here.
    EXPECT_EQ(units, (strings{"org.c3d.events-detect", "org.c3d.detect-rotations", "org.c3d.forceplate-detect"}));
    // A record with a null slot costs a warning at load time.
    for (const auto& line : core_log.messages())
        EXPECT_EQ(line.rfind("warn", 0), std::string::npos) << line;
}

TEST_F(C3dImport, SignatureAndExtension)
{
    // The cases are prefixes of one real file, some with a byte changed. The answers fall into
    // three kinds: recognised, undecided because too few bytes are there (the name is to be
    // tried), and 0 when the bytes contradict the format.
    const auto sample = c3d_testing::file_bytes(ostrana_testing::c3d_sample_path("sample01_Eb015pi.c3d"));
    // Copies the first bytes of the sample and lets the case edit the copy. The size must not
    // exceed the sample's, and an edit must stay below it: index 515 needs at least 516 bytes.
    auto with = [&](std::size_t size, auto edit) {
        std::vector<char> b(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(size));
        edit(b);
        return b;
    };
    auto same = [](std::vector<char>&) {};
    const std::pair<std::vector<char>, std::int32_t> cases[] = {
        {sample, OSTRANA_SIGNATURE_RECOGNISED},
        {with(516, same), OSTRANA_SIGNATURE_RECOGNISED}, // the processor byte is the last one
        {with(515, same), OSTRANA_SIGNATURE_TRY_EXTENSION},
        {with(1, same), OSTRANA_SIGNATURE_TRY_EXTENSION},
        {{}, OSTRANA_SIGNATURE_TRY_EXTENSION},
        {with(600, [](auto& b) { b[1] = 0x51; }), 0},
        {with(600, [](auto& b) { b[0] = 0; }), 0},
        {with(600, [](auto& b) { b[515] = 83; }), 0},
        {with(600, [](auto& b) { b[512] = 7, b[513] = 7; }), OSTRANA_SIGNATURE_RECOGNISED}, // reserved bytes
    };
    // The decision needs byte 0 (the parameter section's block), byte 1 (the 0x50 mark) and byte
    // 515, the fourth byte of that section when it starts at offset 512. Hence 516 bytes suffice
    // and 515 leave the answer open, while any of the three with a wrong value gives 0. Bytes 512
    // and 513 take no part.
    for (const auto& [bytes, answer] : cases)
    {
        // Reset for each case, so that the check below sees what this call wrote: an identifier is
        // given with a recognised signature and left null otherwise.
        const char* identifier = nullptr;
        EXPECT_EQ(format().detect_signature(bytes.data(), static_cast<std::int64_t>(bytes.size()), &identifier), answer)
            << bytes.size() << " bytes";
        EXPECT_EQ(identifier != nullptr, answer == OSTRANA_SIGNATURE_RECOGNISED);
    }
    // A null buffer counts as nothing to look at whatever the size says, and the identifier's
    // address may be null too.
    EXPECT_EQ(format().detect_signature(nullptr, 10, nullptr), OSTRANA_SIGNATURE_TRY_EXTENSION);
    // Letter case and leading directories do not matter, but the name must end in the full
    // extension with its dot: "c3d" alone and "walk.c3dx" are refused.
    for (const char* name : {"walk.c3d", "WALK.C3D", "a/b.C3d"})
        EXPECT_TRUE(format().detect_extension(name, nullptr)) << name;
    for (const char* name : {"walk.c3dx", "c3d", "walk.otb"})
        EXPECT_FALSE(format().detect_extension(name, nullptr)) << name;
    EXPECT_FALSE(format().detect_extension(nullptr, nullptr));
}

TEST_F(C3dImport, TheImporterChoosesTheHandlerByContentThenName)
{
    // Covers the ways content and name can combine, with the status the importer returns for each.
    const auto sample = c3d_testing::file_bytes(ostrana_testing::c3d_sample_path("sample10_TYPE-2.c3d"));
    // Long enough for the signature to be judged: 'x' at byte 1 is not 0x50, so the handler
    // refuses it outright and does not ask for the name.
    const std::vector<char> foreign(2000, 'x');
    // Below the 516 bytes the signature needs, so the handler can neither accept nor refuse by
    // content.
    const std::vector<char> short_c3d(sample.begin(), sample.begin() + 300);
    const struct
    {
        std::string name;
        std::vector<char> bytes;
        int status;
    } cases[] = {
        {"walk.bin", sample, 0},       // by content
        {"walk.bin", foreign, 32},      // nobody's
        {"walk.c3d", foreign, 4},       // a C3D name over foreign content
        {"walk.c3d", short_c3d, 8},     // too short to tell: the name decides, the reading fails
    };
    for (const auto& c : cases)
    {
        // The file names repeat, so the status is appended to keep the groups apart: "walk.bin0",
        // "walk.bin32", "walk.c3d4" and "walk.c3d8".
        ostrana::data_group g = store.root().create_group(c.name + std::to_string(c.status));
        EXPECT_EQ(ostrana_testing::import_c3d_file(g, write_file(c.name, c.bytes)).value(), c.status) << c.name;
    }
}

TEST_F(C3dImport, TheLayoutOfAKnownFile)
{
    // Processor type 85, 2 points, 1 analog channel with 2 samples per frame, 3 frames, stored as
    // integers. The small counts differ enough to show a swapped dimension in the shapes below.
    c3d_builder b = plain_file(85, 2, 1, 2, 3, false);
    // Frames are numbered from 1, so a first frame of 11 at 100 Hz starts at (11 - 1) / 100 = 0.1
    // s, the StartTime expected below. Frames 11 to 13 make the 3 that are stored.
    b.header.first_frame = 11;
    b.header.last_frame = 13;
    b.header.max_gap = 10;
    // The space after LASI is padding to be cut on import. RKNE_ANGLE is a point like the other:
    // its entry in ANGLES below is what gives it the type "angle" and its unit from ANGLE_UNITS.
    b.texts(1, "LABELS", {"LASI ", "RKNE_ANGLE"}, 10);
    // One description for two points: the second must come out as an empty string, so that the
    // attribute still has one entry per point.
    b.texts(1, "DESCRIPTIONS", {"left"}, 4);
    b.texts(1, "UNITS", {"mm"}, 2);
    b.texts(1, "ANGLES", {"RKNE_ANGLE"}, 10);
    b.texts(1, "ANGLE_UNITS", {"deg"}, 3);
    b.texts(2, "LABELS", {"EMG"}, 3);
    b.texts(2, "UNITS", {"V"}, 1);
    b.integers(2, "GAIN", {3}, {1});
    // One frame holds four words per point (x, y, z and a fourth that is not a coordinate), then
    // the channel's two samples: 2 * 4 + 1 * 2 = 10 values.
    for (int f = 0; f < 3; ++f)
        b.frames.push_back({1, 2, 3, 0, 4, 5, 6, 0, 7, 8});
    ASSERT_TRUE(c3d_testing::import_bytes(group, b.build()));

    const ostrana::data_set points = group.retrieve_set("Format/Data/Points");
    // The dimensions are component, point, frame, with the frame varying fastest, so a value's
    // flat index is component * 6 + point * 3 + frame.
    EXPECT_EQ(points.shape(false).dimensions(), (std::vector<std::int64_t>{3, 2, 3}));
    EXPECT_EQ(values<std::string>(points.retrieve_attribute("Labels")), (strings{"LASI", "RKNE_ANGLE"}));
    EXPECT_EQ(values<std::string>(points.retrieve_attribute("Descriptions")), (strings{"left", ""}));
    EXPECT_EQ(values<std::string>(points.retrieve_attribute("Types")), (strings{"marker", "angle"}));
    EXPECT_EQ(values<std::string>(points.retrieve_attribute("Units")), (strings{"mm", "deg"}));
    EXPECT_EQ(points.retrieve_attribute("SampleRate").read<double>(), 100.0);
    EXPECT_DOUBLE_EQ(points.retrieve_attribute("StartTime").read<double>(), 0.1);
    EXPECT_EQ(points.retrieve_attribute("NumSamples").read<std::uint64_t>(), 3u);
    std::vector<float> xyz;
    points.read_values(xyz);
    EXPECT_FLOAT_EQ(xyz[0], 0.1F);          // x of LASI, integers times 0.1
    // Component 1, point 1, frame 2 (from 0) give 6 + 3 + 2 = 11. The stored integer is 5, so the
    // value is 5 * 0.1 = 0.5.
    EXPECT_FLOAT_EQ(xyz[3 * 3 + 2], 0.5F);  // y of the angle at frame 2

    const ostrana::data_set analogs = group.retrieve_set("Format/Data/Analogs");
    // The channel's samples run through the frames without a break: 3 frames * 2 samples = 6, at
    // 100 * 2 = 200 Hz.
    EXPECT_EQ(analogs.shape(false).dimensions(), (std::vector<std::int64_t>{1, 1, 6}));
    EXPECT_EQ(values<std::string>(analogs.retrieve_attribute("Labels")), (strings{"EMG"}));
    EXPECT_EQ(values<std::int32_t>(analogs.retrieve_attribute("Gain")), (std::vector<std::int32_t>{3}));
    EXPECT_EQ(values<float>(analogs.retrieve_attribute("Scales")), (std::vector<float>{1}));
    EXPECT_EQ(values<float>(analogs.retrieve_attribute("Offsets")), (std::vector<float>{0}));
    EXPECT_EQ(values<std::string>(analogs.retrieve_attribute("Types")), (strings{"Analog"}));
    EXPECT_EQ(analogs.retrieve_attribute("Scale").read<float>(), 1.0F);
    EXPECT_EQ(analogs.retrieve_attribute("SampleRate").read<double>(), 200.0);
    EXPECT_EQ(analogs.retrieve_attribute("NumSamples").read<std::uint64_t>(), 6u);
    std::vector<float> samples;
    analogs.read_values(samples);
    // With scale 1 and offset 0 the stored integers come out unchanged; the 0.1 of the points must
    // not reach the analog values.
    EXPECT_EQ(samples, (std::vector<float>{7, 8, 7, 8, 7, 8}));

    const ostrana::data_group header = group.retrieve_group("Format/Header");
    // The total of analog samples per frame is channels times samples per channel, 1 * 2 here. The
    // frame numbers are kept as the file counts them, 11 and 13, and not shifted to 0.
    const std::pair<const char*, std::int32_t> words[] = {
        {"NumberAnalogSamplesPerPointSample", 2}, {"PointMaximumInterpolationGap", 10},
        {"TotalAnalogSamplesPer3dSample", 2},     {"FirstFrame", 11},
        {"LastFrame", 13},                        {"ProcessorType", 85},
    };
    for (const auto& [name, value] : words)
    {
        // The type is checked on its own because a read converts: a narrower stored integer could
        // still be read as an int32 of the right value.
        EXPECT_EQ(header.retrieve_attribute(name).type(), ostrana::dt_int32) << name;
        EXPECT_EQ(header.retrieve_attribute(name).read<std::int32_t>(), value) << name;
    }
}

TEST_F(C3dImport, NoPointsAndNoChannelsStillGiveBothSetsWithEveryAttribute)
{
    // Points, channels, samples per frame and frames are all zero. Code that reads an import can
    // then rely on both sets and their attributes being there, without a special case for an empty
    // file.
    c3d_builder b = plain_file(84, 0, 0, 0, 0);
    ASSERT_TRUE(c3d_testing::import_bytes(group, b.build()));
    const std::pair<const char*, strings> sets[] = {
        {"Format/Data/Points", {"Labels", "Descriptions", "Types", "Units", "SampleRate", "StartTime", "NumSamples"}},
        {"Format/Data/Analogs",
         {"Labels", "Descriptions", "Units", "Gain", "Scales", "Offsets", "Types", "Scale", "SampleRate", "StartTime",
          "NumSamples"}},
    };
    for (const auto& [path, names] : sets)
    {
        const ostrana::data_set set = group.retrieve_set(path);
        // Stops the test here if the set is missing, since the checks below would work on an
        // invalid handle.
        ASSERT_TRUE(set) << path;
        EXPECT_EQ(set.shape(false).rank(), 3) << path;
        for (const auto& name : names)
            EXPECT_TRUE(set.exists_attribute(name)) << path << " " << name;
        // No labels means a one-dimensional attribute of length 0, not a scalar, just as the set
        // keeps its three dimensions.
        EXPECT_EQ(set.retrieve_attribute("Labels").shape().dimensions(), (std::vector<std::int64_t>{0})) << path;
    }
}

TEST_F(C3dImport, MetadataKeepsTypesDimensionsAndTheElementOrder)
{
    c3d_builder b = plain_file(86, 0, 0, 0, 0);
    b.group(3, "FORCE_PLATFORM");
    // C3D stores arrays with the first dimension varying fastest, the store with the last. The
    // dimensions stay {6, 2} and the elements are reordered: element [i][j] comes from position i
    // + 6 * j, so row 0 holds 1 and 7, row 1 holds 2 and 8.
    b.integers(3, "CHANNEL", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {6, 2});
    b.reals(3, "ORIGIN", {1.5F, -2, 3}, {3});
    b.bytes(3, "FLAGS", {-3}, {});
    b.text(3, "NAME", "plate");
    // Texts follow the same reordering. The length of a text, 1 here, is no dimension of the
    // attribute: element [0][1] comes from position 0 + 2 * 1, which is "c".
    b.texts(3, "GRID", {"a", "b", "c", "d", "e", "f"}, 1, {2, 3});
    b.texts(3, "NONE", {}, 4, {0});
    // A parameter whose group number no group record names is still imported, under a group named
    // from the number: GROUP_8.
    b.integers(8, "STRAY", {5}, {}, true); // no group record, locked
    ASSERT_TRUE(c3d_testing::import_bytes(group, b.build()));
    const ostrana::data_group platforms = group.retrieve_group("Format/Metadata/FORCE_PLATFORM");
    const ostrana::data_attribute channel = platforms.retrieve_attribute("CHANNEL");
    EXPECT_EQ(channel.type(), ostrana::dt_int16);
    EXPECT_EQ(channel.shape().dimensions(), (std::vector<std::int64_t>{6, 2}));
    EXPECT_EQ(values<std::int32_t>(channel), (std::vector<std::int32_t>{1, 7, 2, 8, 3, 9, 4, 10, 5, 11, 6, 12}));
    EXPECT_EQ(platforms.retrieve_attribute("ORIGIN").type(), ostrana::dt_float32);
    EXPECT_EQ(values<float>(platforms.retrieve_attribute("ORIGIN")), (std::vector<float>{1.5F, -2, 3}));
    EXPECT_EQ(platforms.retrieve_attribute("FLAGS").type(), ostrana::dt_int8);
    EXPECT_EQ(platforms.retrieve_attribute("FLAGS").shape().rank(), 0);
    // Read into a wider type, the signed byte must keep its sign: 253 would mean it was taken as
    // unsigned.
    EXPECT_EQ(platforms.retrieve_attribute("FLAGS").read<std::int32_t>(), -3);
    EXPECT_EQ(platforms.retrieve_attribute("NAME").shape().rank(), 0);
    EXPECT_EQ(platforms.retrieve_attribute("NAME").read<std::string>(), "plate");
    const ostrana::data_attribute grid = platforms.retrieve_attribute("GRID");
    EXPECT_EQ(grid.shape().dimensions(), (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(values<std::string>(grid), (strings{"a", "c", "e", "b", "d", "f"}));
    EXPECT_EQ(platforms.retrieve_attribute("NONE").shape().dimensions(), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(group.retrieve_group("Format/Metadata/GROUP_8").retrieve_attribute("STRAY").read<std::int32_t>(), 5);
}

TEST_F(C3dImport, AHeaderClaimingMoreFramesReadsWhatIsThereAndSaysSo)
{
    // Both frame counts in this file claim 1149, but 29 whole frames are present. The import still
    // succeeds, with the sets sized by what can be read and the difference told in the log.
    ASSERT_TRUE(ostrana_testing::import_c3d_file(group, ostrana_testing::c3d_sample_path("ezc3dtf_Optotrak.c3d")));
    EXPECT_EQ(group.retrieve_set("Format/Data/Points").shape(false).dimensions(), (std::vector<std::int64_t>{3, 54, 29}));
    const auto lines = streams_log.messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "warning: The header's frames 1 to 1149 (1149 frames) and POINT:FRAMES (1149 frames) claim "
                        "more frames than the file holds (29 whole frames from block 8): reading 29 from frame 1"),
              lines.end());
}

TEST_F(C3dImport, TruncatedFileLeavesNothingInAFreshGroup)
{
    const auto sample = c3d_testing::file_bytes(ostrana_testing::c3d_sample_path("sample03_gait-pig.c3d"));
    // The first bytes of the sample, as a broken-off copy would leave them; the size must not
    // exceed the sample's.
    auto cut = [&](std::size_t size) { return std::vector<char>(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(size)); };
    // Header word 9, a little-endian integer in this DEC file: the data section's block.
    const std::uint64_t data_start =
        (static_cast<std::uint64_t>(static_cast<std::uint8_t>(sample[16]) | static_cast<std::uint8_t>(sample[17]) << 8) - 1) * 512;
    // The cuts go deeper into the file: within the parameters, before one whole record, exactly
    // where the data begin, and within the first frame. A cut at the start of the data leaves no
    // byte of them, which is reported as starting beyond the end.
    const std::pair<std::vector<char>, std::string> cases[] = {
        {cut(512 + 700), "starts beyond its end"}, // the parameters after the cut are skipped
        {cut(512 + 8), "none of its parameter records can be read"},
        {cut(data_start), "starts beyond its end"},
        {cut(data_start + 100), "ends before its first frame"},
    };
    for (const auto& [bytes, text] : cases)
    {
        // A new store for each case: the import goes straight into the root, so what an earlier
        // case left there would be taken for a leftover of this one.
        ostrana::data_store fresh;
        ostrana::data_group target = fresh.root();
        const pembrix::status s = c3d_testing::import_bytes(target, bytes, "org.c3d.c3d");
        EXPECT_EQ(s.value(), 8) << text;
        // Must come before front() below, which is undefined on an empty vector.
        ASSERT_FALSE(s.contextual_messages().empty()) << text;
        EXPECT_NE(s.contextual_messages().front().find(text), std::string::npos) << s.contextual_messages().front();
        EXPECT_EQ(target.list_group_children_name(), strings{}) << text;
        EXPECT_EQ(target.list_set_children_name(), strings{}) << text;
        // The store's own mark is all that stays on the root.
        EXPECT_EQ(target.list_attributes_name(), strings{"api"}) << text;
    }
    // A short file named .c3d: chosen by its name, refused by the reader.
    ostrana::data_group target = store.root().create_group("Short");
    // 300 bytes are too few for the signature, so this takes the path by name and fails with the
    // same status 8 as the longer cuts.
    EXPECT_EQ(ostrana_testing::import_c3d_file(target, write_file("short.c3d", cut(300))).value(), 8);
    EXPECT_TRUE(is_empty(target));
}

// What a read mends or leaves out is logged on the handler's stream, one warning line each, and the
// read succeeds.
TEST_F(C3dImport, WhatAReadLeavesOutIsOneWarningLineEach)
{
    const auto sample = c3d_testing::file_bytes(ostrana_testing::c3d_sample_path("sample03_gait-pig.c3d"));
    // The type byte of the first parameter, ANALYSIS:USED at offset 529 of this file.
    auto unknown_type = sample;
    // A parameter record starts with the name's length and the group number, then the name and a
    // two-byte link, then the type: 529 + 2 + 4 letters of USED + 2 = 537.
    unknown_type[537] = 3;
    // A section declaring one block of its eight, and a chain leading outside its section.
    auto under_declared = sample;
    // The third byte of the parameter section is its number of blocks. One block from offset 512
    // ends at byte 1024, the limit named in the warning; the import must read on past it.
    under_declared[512 + 2] = 1;
    c3d_builder chain = plain_file(84, 1, 0, 0, 1);
    chain.frames = {{1, 2, 3, 0}};
    chain.group(3, "EVENT");
    auto broken_chain = chain.build();
    // After 512 come 4 bytes of section header, 2 of length and group number, and the 5 letters of
    // POINT, so the link is at 523. The two bytes give 0x7FFF = 32767, counted from the link
    // itself: 523 + 32767 = 33290, the offset in the warning.
    broken_chain[512 + 4 + 2 + 5] = static_cast<char>(0xFF); // the POINT group record's link
    broken_chain[512 + 4 + 2 + 5 + 1] = 0x7F;
    // The description of the FORCE_PLATFORM group record (at offset 14306) without its length
    // byte: the first letter, 'F', reads as a length of 70.
    // A header data block past the file's end beside POINT:DATA_START, from which the frames fit.
    auto late_data_block = sample;
    // The high byte of the header's data block. With the low byte 38 left as it is, the block
    // becomes 127 * 256 + 38 = 32550.
    late_data_block[17] = 0x7F;
    auto unsized_description = sample;
    // The record's 2 leading bytes, the 14 letters of FORCE_PLATFORM and the 2-byte link precede
    // the description's length, at offset 14324. The next record follows at 14325, so there is no
    // room for 70 bytes.
    unsized_description[14306 + 2 + 14 + 2] = 'F';
    // Parameters of more dimensions than a store attribute can have (32) beside some of 32.
    c3d_builder deep = plain_file(84, 1, 0, 0, 1);
    deep.frames = {{1, 2, 3, 0}};
    deep.group(4, "FORCE_PLATFORM");
    deep.reals(4, "DEEP", {2.5F}, std::vector<std::uint8_t>(32, 1));
    // Eighty dimensions of which all but the first are 0 make an array of no values, which agrees
    // with the empty list given. The number of dimensions is thus the one reason to skip it.
    std::vector<std::uint8_t> damaged(80, 0);
    damaged[0] = 6;
    deep.reals(4, "CAL_MATRIX", {}, damaged);
    // In the file the length of the text is a dimension as well, so this has 33 there but 32 in
    // the store, and must be kept.
    deep.texts(4, "DEEP_TEXTS", {"AB"}, 2, std::vector<std::uint8_t>(32, 1));
    // Follows the skipped parameter to show that the reading goes on behind it.
    deep.integers(4, "USED", {0}, {});
    const auto too_deep = deep.build();
    const std::string cal_matrix = "CAL_MATRIX";
    // The name is preceded by its length and the group number, so the record begins 2 bytes before
    // it. Searching for it keeps the expected offset right when the parameters above change.
    const auto cal_matrix_at =
        std::search(too_deep.begin(), too_deep.end(), cal_matrix.begin(), cal_matrix.end()) - too_deep.begin() - 2;
    const struct
    {
        const char* name;
        std::vector<char> bytes;
        std::string warning;
    } cases[] = {
        {"unknown type", unknown_type,
         "warning: The parameter ANALYSIS:USED at offset 529 is not read: it has the unknown type 3"},
        {"under-declared", under_declared,
         "warning: The parameter section declares 1 block (to byte 1024), but its parameters run to byte "},
        {"broken chain", broken_chain,
         "warning: The parameter group record 'POINT' at offset 516 gives the next record at offset 33290, beyond the "
         "parameter section (which ends at byte 1024): the records from there on are not read"},
        {"late data block", late_data_block,
         "warning: The header's data block 32550 and POINT:DATA_START's block 38 disagree, both after the parameter "
         "records (which end at byte 16726): reading the frames from block 38, POINT:DATA_START's, where the frames "
         "of a claim end in the file's last block"},
        {"unsized description", unsized_description,
         "warning: The parameter group record 'FORCE_PLATFORM' at offset 14306 is read without a description: its "
         "description (70 bytes at offset 14325) does not fit before the next record (at offset 14325)"},
        {"too deep", too_deep,
         "warning: The parameter FORCE_PLATFORM:CAL_MATRIX at offset " + std::to_string(cal_matrix_at) +
             " is not read: it has 80 dimensions, more than the 32 a store attribute can have"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The log keeps growing over the cases, so its length is noted first and only the lines
        // added by this import are counted.
        const std::size_t before = streams_log.messages().size();
        // The groups are named after the cases and looked up by these names after the loop: a
        // renamed case must be renamed there too.
        ostrana::data_group target = store.root().create_group(c.name);
        ASSERT_TRUE(c3d_testing::import_bytes(target, c.bytes));
        const auto lines = streams_log.messages();
        std::vector<std::string> warnings;
        std::copy_if(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(), std::back_inserter(warnings),
                     [](const std::string& line) { return line.rfind("warning: ", 0) == 0; });
        ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(lines);
        // Compared as a prefix because the text of the under-declared case stops before an offset
        // that depends on the sample.
        EXPECT_EQ(warnings[0].rfind(c.warning, 0), 0u) << warnings[0];
        EXPECT_EQ(warnings[0].find('\n'), std::string::npos);
    }
    // The parameters the damage spared are there, and the data of the sample.
    ostrana::data_group spared = store.root().retrieve_group("unknown type");
    EXPECT_FALSE(spared.retrieve_group("Format/Metadata/ANALYSIS").exists_attribute("USED"));
    EXPECT_TRUE(spared.retrieve_group("Format/Metadata/ANALYSIS").exists_attribute("NAMES"));
    EXPECT_TRUE(spared.retrieve_group("Format/Metadata/POINT").exists_attribute("LABELS"));
    EXPECT_TRUE(spared.retrieve_group("Format/Metadata/FORCE_PLATFORM").exists_attribute("CHANNEL"));
    // The "unknown type" case lost one parameter that has no part in the layout of the frames, so
    // its points serve as the reference for the other damaged copies.
    EXPECT_EQ(store.root().retrieve_set("under-declared/Format/Data/Points").shape(false).dimensions(),
              store.root().retrieve_set("unknown type/Format/Data/Points").shape(false).dimensions());
    EXPECT_EQ(store.root().retrieve_set("late data block/Format/Data/Points").shape(false).dimensions(),
              store.root().retrieve_set("unknown type/Format/Data/Points").shape(false).dimensions());
    // The EVENT record comes after the broken link of POINT, so it is not reached.
    EXPECT_FALSE(store.root().exists_group("broken chain/Format/Metadata/EVENT"));
    // A group read without its description keeps its name and parameters.
    const ostrana::data_group metadata = store.root().retrieve_group("unsized description/Format/Metadata");
    const ostrana::data_group spared_metadata = spared.retrieve_group("Format/Metadata");
    EXPECT_EQ(values<std::int16_t>(metadata.retrieve_group("FORCE_PLATFORM").retrieve_attribute("CHANNEL")),
              values<std::int16_t>(spared_metadata.retrieve_group("FORCE_PLATFORM").retrieve_attribute("CHANNEL")));
    EXPECT_EQ(metadata.list_group_children_name(), spared_metadata.list_group_children_name());
    // The store holds values of 32 dimensions.
    const ostrana::data_group deep_platform = store.root().retrieve_group("too deep/Format/Metadata/FORCE_PLATFORM");
    EXPECT_FALSE(deep_platform.exists_attribute("CAL_MATRIX"));
    EXPECT_EQ(deep_platform.retrieve_attribute("DEEP").shape().dimensions(), std::vector<std::int64_t>(32, 1));
    EXPECT_EQ(values<float>(deep_platform.retrieve_attribute("DEEP")), std::vector<float>{2.5F});
    EXPECT_EQ(deep_platform.retrieve_attribute("DEEP_TEXTS").shape().dimensions(), std::vector<std::int64_t>(32, 1));
    EXPECT_EQ(values<std::string>(deep_platform.retrieve_attribute("DEEP_TEXTS")), strings{"AB"});
    EXPECT_TRUE(deep_platform.exists_attribute("USED"));
}

// A refusal names its reason; names from the file's bytes reach the message as UTF-8, bytes of no
// UTF-8 sequence as "\xNN".
TEST_F(C3dImport, ARefusalCarriesItsReasonAsUtf8)
{
    // The first name is split into two literals because a hexadecimal escape takes in every hex
    // digit that follows, here B, A and D. Byte 0xFF occurs in no UTF-8 text, and 0xC3 at the end
    // lacks its second byte.
    const std::pair<std::string, std::string> names[] = {
        {"\xFF" "BAD\xC3", "\\xffBAD\\xc3"},
        {"\xC3\x89T\xC3\x89", "\xC3\x89T\xC3\x89"}, // "ÉTÉ" stays
    };
    for (const auto& [name, shown] : names)
    {
        // The only parameter is the one damaged below. With others to read, an unknown type is a
        // warning, as in the test above; with none left, the import is refused and the reason
        // joins the message.
        c3d_builder b(84);
        b.integers(1, name, {1}, {});
        auto bytes = b.build();
        // The size counts bytes, not letters: both names have 5, so the type is at 512 + 4 + 2 + 5
        // + 2 = 525.
        bytes[512 + 4 + 2 + name.size() + 2] = 9; // its type
        ostrana::data_store fresh;
        const pembrix::status s = c3d_testing::import_bytes(fresh.root(), bytes);
        EXPECT_EQ(s.value(), 8);
        ASSERT_EQ(s.contextual_messages().size(), 1u);
        EXPECT_EQ(s.contextual_messages()[0],
                  "The file is damaged: none of its parameter records can be read. The parameter '" + shown +
                      "' of group 1 at offset 516 is not read: it has the unknown type 9");
        EXPECT_NE(s.message(" - ").find(shown), std::string::npos);
    }
}

TEST_F(C3dImport, AFileImportedAgainIntoItsGroupNamesTheDestinationNotTheContent)
{
    const std::string sample = ostrana_testing::c3d_sample_path("sample10_TYPE-2.c3d");
    ASSERT_TRUE(ostrana_testing::import_c3d_file(group, sample));
    // A snapshot of all that the first import left, to show that the refused second one neither
    // changes nor removes it.
    const auto before = ostrana_testing::group_contents(group);
    const pembrix::status again = ostrana_testing::import_c3d_file(group, sample);
    // Not the 8 of a damaged file: the content is good, and the caller can mend this by choosing
    // another group.
    EXPECT_EQ(again.value(), 128);
    EXPECT_EQ(again.category_message(), "Invalid destination to import content");
    EXPECT_EQ(again.contextual_messages(), strings {"The set 'Points' exists already"});
    EXPECT_EQ(ostrana_testing::group_contents(group), before);
}

TEST_F(C3dImport, DataAndMetadataStagesRunAlone)
{
    // The importer is given the address of the file, so the file is declared first and outlives
    // it.
    pembrix::io_file file;
    file.open(ostrana_testing::c3d_sample_path("sample10_TYPE-2.c3d"), pembrix::io_device::in);
    ostrana::data_importer importer(&file);
    ASSERT_TRUE(importer.read_data(group));
    EXPECT_TRUE(group.exists_set("Format/Data/Points"));
    EXPECT_TRUE(group.exists_set("Format/Data/Analogs"));
    EXPECT_FALSE(group.exists_group("Format/Metadata"));
    // Runs on the same importer and file after the data were read, so it must not depend on where
    // that stage left the reading position.
    ASSERT_TRUE(importer.read_metadata(group));
    EXPECT_TRUE(group.exists_group("Format/Metadata/FORCE_PLATFORM"));
    EXPECT_TRUE(group.exists_group("Format/Header"));
}

} // namespace
