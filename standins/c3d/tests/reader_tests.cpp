// The reader on synthetic files built field by field: the three processor types, the parameter
// record forms (locked names, groups without a record, long lists), the frame counts beyond 16
// bits and beyond the file, the analog and point conventions, and malformed files.
#include "c3d_test_support.h"
#include "channels.h"
#include "data_section.h"
#include "file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>

namespace {

using c3d_testing::c3d_builder;
using c3d_testing::plain_file;

// The span views the vector's bytes without copying them, so the vector must outlive every use of
// the span. Tests that decode samples therefore keep the built bytes in a variable, while tests
// that look only at parameters, layout or notes may pass a temporary.
std::span<const std::uint8_t> bytes_of(const std::vector<char>& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

c3d::file read(const std::vector<char>& bytes)
{
    return c3d::read_file(bytes_of(bytes));
}

// Decodes the whole file at once. The result is ordered [axis][point][frame], so a value lies at
// (axis * points + point) * frames + frame. The call with two arguments is this helper;
// c3d::points_of with one argument is the library's function that gives labels, types and units.
std::vector<float> points_of(const c3d::file& f, const std::vector<char>& bytes)
{
    std::vector<float> out(3 * f.layout.points * f.layout.frames);
    c3d::decode_points(f, bytes_of(bytes), 0, f.layout.frames, out.data());
    return out;
}

// The result is ordered [channel][sample]. The sample count runs over the whole file, not one
// frame: with three frames of two samples, channel 1 starts at index 6.
std::vector<float> analogs_of(const c3d::file& f, const std::vector<char>& bytes)
{
    std::vector<float> out(f.layout.analogs * f.layout.analog_samples());
    c3d::decode_analogs(f, bytes_of(bytes), 0, f.layout.frames, out.data());
    return out;
}

// The read fails with a message holding the text.
void expect_refused(const std::vector<char>& bytes, const std::string& text)
{
    // Only a format_error counts as a refusal. Another exception type leaves this helper and fails
    // the test, and a read that succeeds is recorded as a failure too. The text is searched as a
    // part of the message, so the cases can leave out the offsets and wording they don't pin down.
    try
    {
        read(bytes);
        ADD_FAILURE() << "no failure, expected: " << text;
    }
    catch (const c3d::format_error& error)
    {
        EXPECT_NE(std::string(error.what()).find(text), std::string::npos) << error.what();
    }
}

// Two points, two channels, two samples per frame, three frames, with known numbers.
c3d_builder known_file(std::uint8_t processor, bool floating)
{
    // The arguments after the processor are points, analog channels, analog samples per frame,
    // frames and whether the data are floating. Parameters are added by group number: 1 is POINT
    // and 2 is ANALOG. Each frame row holds four values per point (x, y, z and one that marks the
    // point invalid when negative), then the analog values sample by sample with the channels side
    // by side: 100 + f and 200, then 110 + f and -200.
    c3d_builder b = plain_file(processor, 2, 2, 2, 3, floating);
    b.reals(2, "SCALE", {0.5F, 2.0F}, {2});
    b.integers(2, "OFFSET", {10, -4}, {2});
    b.reals(2, "GEN_SCALE", {0.25F}, {});
    for (int f = 0; f < 3; ++f)
        b.frames.push_back({10.0 + f, 20, -30, 1, /* second point invalid in frame 1 */ 40, 50, 60,
                            f == 1 ? -1.0 : 2.0, 100.0 + f, 200, 110.0 + f, -200});
    return b;
}

TEST(C3dReader, EveryProcessorReadsTheSameNumbers)
{
    // The expected numbers are the same for the six combinations, apart from the coordinate unit.
    // A difference for one processor thus points to how its numbers are read, not to the scaling
    // rules checked below.
    for (std::uint8_t processor : {84, 85, 86})
        for (bool floating : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "processor " << int(processor) << (floating ? " float" : " int16"));
            const auto bytes = known_file(processor, floating).build();
            const c3d::file f = read(bytes);
            EXPECT_EQ(static_cast<int>(f.processor), processor);
            EXPECT_EQ(f.layout.floating, floating);
            EXPECT_EQ(f.layout.points, 2u);
            EXPECT_EQ(f.layout.analogs, 2u);
            EXPECT_EQ(f.layout.analog_ratio, 2u);
            EXPECT_EQ(f.layout.frames, 3u);
            // The analog rate follows from the point rate and the samples per frame: 100 x 2 =
            // 200.
            EXPECT_DOUBLE_EQ(f.layout.point_rate, 100.0);
            EXPECT_DOUBLE_EQ(f.layout.analog_rate, 200.0);
            // Integer coordinates are multiplied by |POINT:SCALE| = 0.1.
            const float unit = floating ? 1.0F : 0.1F;
            // The index is (axis * 2 + point) * 3 + frame. The z of point 0 in frame 1 is thus (2
            // * 2 + 0) * 3 + 1 = 13.
            const auto points = points_of(f, bytes);
            // [3][2][3]: x of point 0 over the frames first.
            EXPECT_FLOAT_EQ(points[0], 10 * unit);
            EXPECT_FLOAT_EQ(points[2], 12 * unit);
            EXPECT_FLOAT_EQ(points[(2 * 2 + 0) * 3 + 1], -30 * unit); // z of point 0, frame 1
            EXPECT_FLOAT_EQ(points[(0 * 2 + 1) * 3 + 0], 40 * unit);  // x of point 1, frame 0
            // A negative fourth value in the frame row makes x, y and z of that point NaN,
            // although the row holds 40, 50 and 60 for them. The frames around it keep their
            // numbers.
            for (int c = 0; c < 3; ++c)
                EXPECT_TRUE(std::isnan(points[(c * 2 + 1) * 3 + 1])) << "point 1 is invalid in frame 1";
            // (raw - offset) x scale x general scale, [2][6].
            const auto analogs = analogs_of(f, bytes);
            // Channel 0 runs 100, 110, 101, 111, ... over (frame, sample); channel 1 200, -200, ...
            EXPECT_FLOAT_EQ(analogs[0], (100 - 10) * 0.5F * 0.25F);
            // Index 1 is the second sample of frame 0 and index 2 the first sample of frame 1:
            // (110 - 10) x 0.5 x 0.25 = 12.5, then (101 - 10) x 0.5 x 0.25 = 11.375. Mixing up
            // samples and frames would swap these two.
            EXPECT_FLOAT_EQ(analogs[1], (110 - 10) * 0.5F * 0.25F);
            EXPECT_FLOAT_EQ(analogs[2], (101 - 10) * 0.5F * 0.25F);
            // Channel 1 has the negative offset -4, so subtracting it adds 4: (200 + 4) x 2 x 0.25
            // = 102 and (-200 + 4) x 2 x 0.25 = -98.
            EXPECT_FLOAT_EQ(analogs[6], (200 + 4) * 2.0F * 0.25F);
            EXPECT_FLOAT_EQ(analogs[7], (-200 + 4) * 2.0F * 0.25F);
        }
}

// With ANALOG:FORMAT set to UNSIGNED, both the samples and the offsets are taken as 16-bit
// unsigned numbers. Reading only one of them so would shift the results by 65536.
TEST(C3dReader, UnsignedAnalogsReadRawValuesAndOffsetsUnsigned)
{
    c3d_builder b = plain_file(84, 0, 1, 1, 2, false);
    b.integers(2, "OFFSET", {-32768}, {1}); // 32768 unsigned
    b.text(2, "FORMAT", "UNSIGNED");
    b.frames = {{-1}, {0}}; // 65535 and 0 unsigned
    const auto bytes = b.build();
    const c3d::file f = read(bytes);
    EXPECT_TRUE(f.layout.analog_unsigned);
    const auto analogs = analogs_of(f, bytes);
    // The raw value -1 has the bits of 65535, which less the offset 32768 gives 32767. Read as
    // signed numbers, the same bits would give -1 + 32768 = 32767 as well, so the second sample
    // and the stored offset are what tell the two readings apart.
    EXPECT_FLOAT_EQ(analogs[0], 65535.0F - 32768.0F);
    EXPECT_FLOAT_EQ(analogs[1], -32768.0F);
    EXPECT_FLOAT_EQ(static_cast<float>(f.layout.analog_offsets[0]), 32768.0F);
}

TEST(C3dReader, ParameterRecordForms)
{
    c3d_builder b = plain_file(86, 1, 0, 0, 1);
    b.frames = {{1, 2, 3, 0}};
    b.group(3, "LOCKED", true, "a locked group");
    b.integers(3, "VALUE", {7}, {}, true);
    b.integers(9, "ORPHAN", {1, 2}, {2}); // group 9 has no record
    // Group 1 already has a SCALE of -0.1 from plain_file. The first record wins, and the check on
    // POINT:SCALE below would see -0.5 if the later one replaced it.
    b.reals(1, "SCALE", {-0.5F}, {});     // a second SCALE is ignored
    b.bytes(3, "FLAGS", {-1, 2}, {2});
    b.texts(3, "NAMES", {"A", "BB"}, 4);
    const auto bytes = b.build();
    const c3d::file f = read(bytes);
    const auto* locked = f.parameters.find_group("LOCKED");
    ASSERT_NE(locked, nullptr);
    EXPECT_TRUE(locked->locked);
    EXPECT_EQ(locked->description, "a locked group");
    ASSERT_NE(locked->find("VALUE"), nullptr);
    EXPECT_TRUE(locked->find("VALUE")->locked);
    // A parameter whose group number has no group record is still kept, in a group named after the
    // number. has_record tells such a group from one the file really describes.
    const auto* orphan = f.parameters.find(c3d::unnamed_group_name(9), "ORPHAN");
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->integers, (std::vector<std::int16_t>{1, 2}));
    EXPECT_FALSE(f.parameters.find_group("GROUP_9")->has_record);
    EXPECT_EQ(*f.parameters.number("POINT", "SCALE"), -0.1F);
    // The one note is for the second SCALE. The group without a record and the locked records give
    // none.
    EXPECT_EQ(f.notes.size(), 1u);
    // Byte parameters are widened to 16 bits with their sign, so the byte 0xFF gives -1 and not
    // 255. Texts keep the blanks that pad them to their width of 4; trimming is left to the code
    // that makes labels of them.
    EXPECT_EQ(f.parameters.find("LOCKED", "FLAGS")->integers, (std::vector<std::int16_t>{-1, 2}));
    EXPECT_EQ(f.parameters.find("LOCKED", "NAMES")->texts, (std::vector<std::string>{"A   ", "BB  "}));
}

TEST(C3dReader, ListsBeyond255ContinueInNumberedParameters)
{
    // A dimension is stored in one byte, so one LABELS parameter can hold at most 255 names. The
    // 300 names are split into P0 to P254 in LABELS and P255 to P299 in LABELS2.
    c3d_builder b = plain_file(84, 300, 0, 0, 1);
    std::vector<std::string> first, second;
    for (int i = 0; i < 300; ++i)
        (i < 255 ? first : second).push_back("P" + std::to_string(i));
    b.texts(1, "LABELS", first, 4);
    b.texts(1, "LABELS2", second, 4);
    b.texts(1, "DESCRIPTIONS", {"d0"}, 2);
    // P299 is listed only in ANGLES2, so its type is right only if the lists of point types are
    // continued in numbered parameters just as the labels are.
    b.texts(1, "ANGLES", {"P3"}, 4);
    b.texts(1, "ANGLES2", {"P299"}, 4);
    b.texts(1, "UNITS", {"mm"}, 2);
    b.texts(1, "ANGLE_UNITS", {"deg"}, 3);
    b.frames = {std::vector<double>(4 * 300, 0.0)};
    const auto bytes = b.build();
    const c3d::point_channels channels = c3d::points_of(read(bytes));
    ASSERT_EQ(channels.labels.size(), 300u);
    EXPECT_EQ(channels.labels[254], "P254");
    EXPECT_EQ(channels.labels[299], "P299");
    // A list shorter than the point count leaves empty strings for the rest, so the channel lists
    // can be indexed by the point number throughout.
    EXPECT_EQ(channels.descriptions[0], "d0");
    EXPECT_EQ(channels.descriptions[299], "");
    EXPECT_EQ(channels.types[3], "angle");
    EXPECT_EQ(channels.types[299], "angle");
    EXPECT_EQ(channels.types[4], "marker");
    // The unit depends on the type of the point: angles take ANGLE_UNITS and markers take UNITS,
    // without a list of units point by point.
    EXPECT_EQ(channels.units[299], "deg");
    EXPECT_EQ(channels.units[4], "mm");
}

// Labels are trimmed on both sides. A label that is blank after that, or that the list doesn't
// reach, gets a name from its position counted from 1: the second label is blank and the third is
// missing.
TEST(C3dReader, BlankAndMissingLabelsAreNamed)
{
    c3d_builder b = plain_file(84, 3, 0, 0, 1);
    b.texts(1, "LABELS", {" LASI ", "  "}, 6);
    b.frames = {std::vector<double>(12, 0.0)};
    const auto channels = c3d::points_of(read(b.build()));
    EXPECT_EQ(channels.labels, (std::vector<std::string>{"LASI", "uname*2", "uname*3"}));
}

TEST(C3dReader, FramesBeyond16BitsComeFromTheTrialParameters)
{
    // 70000 frames of one analog channel: the header's 16-bit frame numbers cannot say it.
    c3d_builder b = plain_file(84, 0, 1, 1, 0);
    b.header.first_frame = 1;
    b.header.last_frame = 65535;
    b.group(5, "TRIAL");
    b.integers(5, "ACTUAL_START_FIELD", {3, 0}, {2});
    // TRIAL's fields hold a frame number as two 16-bit words, low word first. The end is 4466 + 1
    // x 65536 = 70002 and the start is 3, so the count is 70002 - 3 + 1 = 70000. This range takes
    // the place of the header's 1 to 65535.
    b.integers(5, "ACTUAL_END_FIELD", {static_cast<std::int16_t>(70002 % 65536), 1}, {2});
    for (int f = 0; f < 70000; ++f)
        b.frames.push_back({static_cast<double>(f % 1000)});
    const auto bytes = b.build();
    const c3d::file f = read(bytes);
    EXPECT_EQ(f.layout.first_frame, 3);
    EXPECT_EQ(f.layout.frames, 70000u);
    // Time 0 belongs to frame 1, so a file that starts at frame 3 starts (3 - 1) / 100 = 0.02
    // seconds in.
    EXPECT_DOUBLE_EQ(f.layout.start_time(), 0.02);
    const auto analogs = analogs_of(f, bytes);
    EXPECT_FLOAT_EQ(analogs[69999], 999.0F);
}

TEST(C3dReader, AHeaderClaimingMoreFramesKeepsThoseHeld)
{
    // The last argument is only what the header claims; the rows pushed below are what the file
    // holds. The values begin at f + 1 so that no real frame is all zero bytes, since such frames
    // at the end of the last block are taken for padding.
    c3d_builder b = plain_file(84, 1, 0, 0, 1000);
    for (int f = 0; f < 40; ++f)
        b.frames.push_back({static_cast<double>(f + 1), 0, 0, 0});
    const auto bytes = b.build(); // the last block is padded: 24 frames of 16 zero bytes
    const c3d::file f = read(bytes);
    // 40 frames of 16 bytes are 640 bytes, padded to two blocks of 512. The file thus has room for
    // 1024 / 16 = 64 whole frames, of which the last 24 are padding. The claimed count is kept
    // beside the count that is read.
    EXPECT_EQ(f.layout.claimed_frames, 1000u);
    EXPECT_EQ(f.layout.frames, 40u);
    ASSERT_EQ(f.notes.size(), 1u);
    EXPECT_EQ(f.notes[0], "The header's frames 1 to 1000 (1000 frames) claim more frames than the file holds (64 whole "
                          "frames from block 3): reading 40 from frame 1, leaving out the 24 frames of zero bytes "
                          "after them in its last block");
}

TEST(C3dReader, HeaderEvents)
{
    c3d_builder b = plain_file(85, 0, 0, 0, 0);
    // The times are out of order on purpose of the check: the events must come back in the order
    // of the file. The trailing blank of the second label is trimmed.
    b.header.events = {{1.5F, "RHS"}, {0.25F, "LTO "}};
    const c3d::file f = read(b.build());
    ASSERT_EQ(f.header.events.size(), 2u);
    EXPECT_EQ(f.header.events[0].label, "RHS");
    EXPECT_FLOAT_EQ(f.header.events[0].time, 1.5F);
    EXPECT_EQ(f.header.events[1].label, "LTO");
}

TEST(C3dReader, MalformedFilesFailWithWhatIsWrong)
{
    auto file = [] {
        c3d_builder b = plain_file(84, 1, 0, 0, 2);
        b.frames = {{1, 2, 3, 0}, {1, 2, 3, 0}};
        return b;
    };
    // Each case gets freshly built bytes and one edit, so the damage of one case can't reach the
    // next.
    auto edited = [&](auto edit) {
        auto bytes = file().build();
        edit(bytes);
        return bytes;
    };
    const auto whole = file().build();
    // Byte 0 gives the parameter block and bytes 16 and 17 the data block. Bytes 512 + 2 and 512 +
    // 3 are the parameter section's block count and processor. Blocks count from 1, so block 3
    // starts at byte 1024: a file cut there has no data section, while 8 bytes more give a data
    // section with half of a 16-byte frame.
    const std::pair<std::vector<char>, std::string> cases[] = {
        {std::vector<char>(whole.begin(), whole.begin() + 100), "shorter than a C3D header"},
        {edited([](auto& b) { b[1] = 0x51; }), "its second byte is 0x51"},
        {edited([](auto& b) { b[0] = 0; }), "parameter section (block 0) lies outside"},
        {edited([](auto& b) { b[0] = 40; }), "parameter section (block 40) lies outside"},
        {edited([](auto& b) { b[512 + 3] = 83; }), "Unknown processor type 83"},
        // Cut inside the parameters: the records there are skipped, the data are missing.
        {std::vector<char>(whole.begin(), whole.begin() + 512 + 30), "data section (block 3) starts beyond its end"},
        {edited([](auto& b) { b[512 + 2] = 0; b.resize(512 + 20); }), "data section (block 3) starts beyond its end"},
        {edited([](auto& b) { b[16] = 9; b[17] = 0; }), "data section (block 9) starts beyond its end"},
        {std::vector<char>(whole.begin(), whole.begin() + 1024), "data section (block 3) starts beyond its end"},
        {std::vector<char>(whole.begin(), whole.begin() + 1024 + 8), "ends before its first frame"},
    };
    for (const auto& [bytes, text] : cases)
        expect_refused(bytes, text);
}

TEST(C3dReader, AnalogsWithoutSamples)
{
    // Setting the header's analog count to 0 leaves ANALOG:USED to say that there are 2 channels.
    // Channels without samples have no place in a frame, so the read is refused instead of
    // dropping them.
    c3d_builder channels = plain_file(84, 0, 2, 0, 1);
    channels.header.analog_per_frame = 0;
    try
    {
        read(channels.build());
        ADD_FAILURE();
    }
    catch (const c3d::format_error& error)
    {
        EXPECT_STREQ(error.what(), "The file has 2 analog channels but no analog samples per frame");
    }
}

// ---- Damaged and unusual parameter sections ------------------------------------------------------

// Offset of the record of a parameter or group name (its occurrence-th record of that name).
std::size_t record_at(const std::vector<char>& bytes, const std::string& name, int occurrence = 0)
{
    // The search starts after the 512-byte header, which also keeps at - 2 inside the vector.
    auto at = bytes.begin() + 512;
    for (;; ++at)
    {
        at = std::search(at, bytes.end(), name.begin(), name.end());
        if (at == bytes.end())
            throw std::runtime_error("no record " + name);
        // A record begins with the length of its name and its group number, so the length lies two
        // bytes before the name. It is negative for a locked record, hence the absolute value.
        // Comparing it with the searched name rejects a match inside a longer name, such as LABELS
        // in LABELS2.
        const auto length = static_cast<std::size_t>(std::abs(static_cast<std::int8_t>(*(at - 2))));
        // The occurrence is counted down only when the length matches, since && stops before it
        // otherwise. Chance matches inside values or longer names therefore don't use up an
        // occurrence.
        if (length == name.size() && occurrence-- == 0)
            return static_cast<std::size_t>(at - bytes.begin()) - 2;
    }
}

// The four bytes that follow a record's name: the link to the next record, the type, the rank.
std::size_t link_of(const std::vector<char>& bytes, std::size_t record)
{
    // Skips the length byte, the group number and the name. For the group POINT at offset 516 this
    // is 516 + 2 + 5 = 523. The tests below reach the link at + 0, the type at + 2, the rank at +
    // 3 and the first dimension at + 4.
    return record + 2 + static_cast<std::size_t>(std::abs(static_cast<std::int8_t>(bytes[record])));
}

std::string notes_of(const c3d::file& f)
{
    std::string out;
    for (const auto& n : f.notes)
        out += n + "\n";
    return out;
}

// Point labels long enough to fill several parameter blocks, two frames of them.
c3d_builder long_labels_file(int points)
{
    // Every x is the number of the point and every y the number of the frame, so a decoded value
    // shows where it was read from. EXTRA:AFTER is added last, so finding it proves that the
    // records were followed to their end.
    c3d_builder b = plain_file(84, static_cast<std::uint16_t>(points), 0, 0, 2);
    std::vector<std::string> labels;
    for (int i = 0; i < points; ++i)
        labels.push_back("MARKER_" + std::to_string(i));
    b.texts(1, "LABELS", labels, 16);
    b.group(3, "EXTRA");
    b.integers(3, "AFTER", {42}, {});
    for (int f = 0; f < 2; ++f)
    {
        std::vector<double> frame;
        for (int p = 0; p < points; ++p)
            frame.insert(frame.end(), {static_cast<double>(p), static_cast<double>(f), 0, 0});
        b.frames.push_back(frame);
    }
    return b;
}

TEST(C3dReader, AnUnderDeclaredParameterSectionIsReadUpToTheDataSection)
{
    // 100 labels of 16 bytes: the parameters fill four blocks, the section says one.
    c3d_builder b = long_labels_file(100);
    b.parameter_blocks_override = 1;
    const auto bytes = b.build();
    // These two checks make sure that the built file has the contradiction the test needs: a
    // section that declares one block, and data that start well beyond it. 100 labels of 16 bytes
    // are 1600 bytes, more than three blocks by themselves.
    ASSERT_EQ(static_cast<std::uint8_t>(bytes[512 + 2]), 1);
    ASSERT_GT(static_cast<std::uint8_t>(bytes[16]), 4) << "the data start a few blocks after the parameters";
    const c3d::file f = read(bytes);
    EXPECT_EQ(f.layout.points, 100u);
    EXPECT_EQ(f.layout.frames, 2u);
    const auto channels = c3d::points_of(f);
    EXPECT_EQ(channels.labels.front(), "MARKER_0");
    EXPECT_EQ(channels.labels.back(), "MARKER_99");
    EXPECT_EQ(f.parameters.count("EXTRA", "AFTER"), 42u);
    const auto points = points_of(f, bytes);
    // With 100 points and 2 frames the index is (axis * 100 + point) * 2 + frame, here 199 for x
    // and 399 for y. The right values show that the data section was found from its own block
    // number and not from the declared length of the parameters.
    EXPECT_FLOAT_EQ(points[99 * 2 + 1], 99.0F); // x of the last point, second frame
    EXPECT_FLOAT_EQ(points[(1 * 100 + 99) * 2 + 1], 1.0F);
    ASSERT_EQ(f.notes.size(), 1u) << notes_of(f);
    // The records end with that of AFTER: head 2, name 5, link 2, type and rank 2, value 2, description 1.
    const std::size_t records_end = record_at(bytes, "AFTER") + 14;
    EXPECT_EQ(f.notes[0], "The parameter section declares 1 block (to byte 1024), but its parameters run to byte " +
                              std::to_string(records_end) + ": those beyond are read too");
}

TEST(C3dReader, AParameterThatCannotBeReadIsSkippedAndTheOthersKept)
{
    // The damaged parameter always has a neighbour in the same group, so the test can tell a
    // skipped record from a chain that was given up.
    auto file = [] {
        c3d_builder b = plain_file(84, 1, 0, 0, 1);
        b.frames = {{1, 2, 3, 0}};
        b.group(3, "EXTRA");
        b.integers(3, "FIRST", {1}, {});
        b.integers(3, "MIDDLE", {2, 3}, {2});
        b.integers(3, "LAST", {4, 5}, {2});
        return b.build();
    };
    // Each edit gets the offset of the record's link and leaves the link itself alone, so the
    // reader can still step to the next record. The {} in a note stands for the record's offset,
    // which is known only once the file is built. The notes end before the parts that the cases
    // don't fix.
    const struct
    {
        const char* damage;
        std::string parameter;
        // Dimensions are counted in 16-bit values here, so 40 gives 80 bytes and 255 gives 510. In
        // the case with three dimensions the first is 0, which makes the product 0, yet the 255 x
        // 255 of the others is still refused. For the case without a name, link - 6 is the first
        // letter of MIDDLE: a name that begins with a zero byte counts as none.
        std::function<void(std::vector<char>&, std::size_t link)> edit;
        std::string note;
    } cases[] = {
        {"unknown type", "MIDDLE", [](auto& b, std::size_t link) { b[link + 2] = 3; },
         "EXTRA:MIDDLE at offset {} is not read: it has the unknown type 3"},
        {"values beyond the next record", "MIDDLE", [](auto& b, std::size_t link) { b[link + 4] = 40; },
         "EXTRA:MIDDLE at offset {} is not read: its values (80 bytes at offset"},
        {"values beyond the section", "LAST", [](auto& b, std::size_t link) { b[link + 4] = 255; },
         "EXTRA:LAST at offset {} is not read: its values (510 bytes at offset"},
        {"dimensions beyond the section", "MIDDLE",
         [](auto& b, std::size_t link) { b[link + 3] = 3, b[link + 4] = 0, b[link + 5] = 255, b[link + 6] = 255; },
         "EXTRA:MIDDLE at offset {} is not read: its dimensions hold more values than the section has bytes"},
        {"no name", "MIDDLE", [](auto& b, std::size_t link) { b[link - 6] = 0; },
         "A parameter record of EXTRA at offset {} is not read: it has no name"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.damage);
        auto bytes = file();
        // The offset must be taken before the edit, because the edit that clears the first letter
        // would keep the search from finding the record.
        const std::size_t record = record_at(bytes, c.parameter);
        c.edit(bytes, link_of(bytes, record));
        const c3d::file f = read(bytes);
        const c3d::group* extra = f.parameters.find_group("EXTRA");
        ASSERT_NE(extra, nullptr);
        std::vector<std::string> kept;
        for (const auto& p : extra->parameters)
            kept.push_back(p.name);
        std::vector<std::string> expected{"FIRST", "MIDDLE", "LAST"};
        // What is left must match in order as well: the two undamaged parameters, with nothing in
        // place of the damaged one.
        std::erase(expected, c.parameter);
        EXPECT_EQ(kept, expected);
        EXPECT_EQ(f.layout.points, 1u);
        ASSERT_EQ(f.notes.size(), 1u) << notes_of(f);
        std::string note = c.note;
        note.replace(note.find("{}"), 2, std::to_string(record));
        EXPECT_NE(f.notes[0].find(note), std::string::npos) << f.notes[0];
    }
}

// Writers that end a record at its data, or write a description without its length byte: the
// data of the record are whole, only the description does not fit before the next record.
TEST(C3dReader, ARecordWhoseDescriptionDoesNotFitIsReadWithoutOne)
{
    using form = c3d_builder::description_form;
    // A description is stored as a length byte and its letters. Without the length byte, the first
    // letter is taken for it: the M of Markers says 77 bytes and the G of Gait events says 71,
    // more than is left before the next record.
    const struct
    {
        const char* layout;
        std::function<void(c3d_builder&)> edit_labels;
        std::function<void(c3d_builder&)> edit_event_group;
        // The record read without a description, the bytes of its body before the description,
        // and what does not fit: the length byte, or as many bytes as the first letter says.
        std::string record;
        // For LABELS the body is the two dimension bytes, 4 and 2, after the type and the rank,
        // then two texts of four letters. A group has no such body, so its value is 0.
        std::size_t before_description;
        std::string what;
        std::size_t size;
        std::string event_description;
    } cases[] = {
        {"a parameter record ending at its data", [](c3d_builder& b) { b.describe_last(form::none); },
         [](c3d_builder&) {}, "LABELS", 2 + 2 + 2 * 4, "description length", 1, "Gait events"},
        {"a parameter's description without its length byte",
         [](c3d_builder& b) { b.describe_last("Markers").describe_last(form::unsized); }, [](c3d_builder&) {},
         "LABELS", 2 + 2 + 2 * 4, "description", 'M', "Gait events"},
        {"a group's description without its length byte", [](c3d_builder&) {},
         [](c3d_builder& b) { b.describe_last(form::unsized); }, "EVENT", 0, "description", 'G', ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.layout);
        c3d_builder b = plain_file(84, 2, 0, 0, 1);
        b.frames = {{1, 2, 3, 0, 4, 5, 6, 0}};
        b.texts(1, "LABELS", {"LASI", "RASI"}, 4);
        // The edits act on the record added last, so each must run directly after the record it is
        // meant for: this one before the group EVENT is added, the other before EVENT:USED.
        c.edit_labels(b);
        b.group(3, "EVENT", false, "Gait events");
        c.edit_event_group(b);
        b.integers(3, "USED", {1}, {});
        // This is a second record named LABELS, after the one of POINT. record_at returns the
        // first by default, so the offsets below are those of POINT:LABELS.
        b.texts(3, "LABELS", {"Foot Strike"}, 11);
        const auto bytes = b.build();
        const c3d::file f = read(bytes);

        EXPECT_EQ(c3d::points_of(f).labels, (std::vector<std::string>{"LASI", "RASI"}));
        const c3d::group* event = f.parameters.find_group("EVENT");
        ASSERT_NE(event, nullptr);
        EXPECT_TRUE(event->has_record);
        EXPECT_EQ(event->description, c.event_description);
        EXPECT_EQ(f.parameters.count("EVENT", "USED"), 1u);
        EXPECT_EQ(f.parameters.merged_texts("EVENT", "LABELS"), (std::vector<std::string>{"Foot Strike"}));
        EXPECT_EQ(f.parameters.find("POINT", "LABELS")->description, "");

        const std::size_t record = record_at(bytes, c.record);
        const std::size_t link = link_of(bytes, record);
        // A link counts from its own first byte. Its low byte is enough here because these records
        // are shorter than 256 bytes.
        const std::size_t next = link + static_cast<std::uint8_t>(bytes[link]);
        // Adds up the offset that the note must name. When the letters don't fit, they start one
        // byte after the supposed length byte; when the length byte itself doesn't fit, the offset
        // is its own.
        const std::size_t at = link + 2 + c.before_description + (c.what == "description" ? 1 : 0);
        const std::string title =
            c.record == "EVENT" ? "The parameter group record 'EVENT'" : "The parameter POINT:LABELS";
        // The whole list is compared, so a correct note followed by a second one for the same file
        // would fail too.
        EXPECT_EQ(f.notes, (std::vector<std::string>{title + " at offset " + std::to_string(record) +
                                                     " is read without a description: its " + c.what + " (" +
                                                     std::to_string(c.size) + (c.size == 1 ? " byte" : " bytes") +
                                                     " at offset " + std::to_string(at) +
                                                     ") does not fit before the next record (at offset " +
                                                     std::to_string(next) + ")"}));
    }
}

TEST(C3dReader, RecordsReadWithoutADescriptionAreOneWarning)
{
    // A writer that never writes descriptions: every record but the last ends at its data (the
    // last is followed by the blank that ends the section).
    c3d_builder b = plain_file(84, 1, 0, 0, 1);
    b.frames = {{1, 2, 3, 0}};
    b.texts(1, "LABELS", {"LASI"}, 4);
    b.describe_all(c3d_builder::description_form::none);
    const auto bytes = b.build();
    const c3d::file f = read(bytes);
    EXPECT_EQ(c3d::points_of(f).labels, (std::vector<std::string>{"LASI"}));
    // The values stay readable because a record's data don't depend on its description. The one
    // note names the first record and counts the other six, while the last record of the file
    // needs none.
    EXPECT_EQ(f.parameters.count("ANALOG", "USED"), 0u);
    EXPECT_DOUBLE_EQ(f.layout.point_rate, 100.0);
    // The POINT group record at 516: head 2, name 5, link 2; then at once the next record.
    EXPECT_EQ(f.notes, (std::vector<std::string>{
                           "The parameter group record 'POINT' at offset 516 is read without a description: its "
                           "description length (1 byte at offset 525) does not fit before the next record (at offset "
                           "525); 6 more records are read without a description too"}));
}

// A value of more dimensions than a store attribute can have (32) could not be stored: such a
// parameter is skipped, as one that cannot be read, and the others kept.
TEST(C3dReader, AParameterOfMoreDimensionsThanTheStoreHoldsIsSkipped)
{
    // The limit is on the number of dimensions, not on the amount of data: 33 dimensions of 1 hold
    // a single value and are refused all the same. For texts the first dimension is the text
    // length, which isn't counted, so 33 dimensions in the file are still kept as 32.
    const struct
    {
        const char* shape;
        std::function<void(c3d_builder&)> add;
        std::string reason; // empty when the parameter is kept
    } cases[] = {
        {"numbers of 32 dimensions",
         [](c3d_builder& b) { b.reals(4, "CAL_MATRIX", {1.5F}, std::vector<std::uint8_t>(32, 1)); }, ""},
        {"numbers of 33 dimensions",
         [](c3d_builder& b) { b.reals(4, "CAL_MATRIX", {1.5F}, std::vector<std::uint8_t>(33, 1)); },
         "it has 33 dimensions, more than the 32 a store attribute can have"},
        {"numbers of 80 dimensions, none of them held",
         [](c3d_builder& b) {
             // With dimensions of 6 and then zeros the parameter holds no value at all. It is
             // still skipped, so the check can't rest on there being data to store.
             std::vector<std::uint8_t> dims(80, 0);
             dims[0] = 6;
             b.reals(4, "CAL_MATRIX", {}, dims);
         },
         "it has 80 dimensions, more than the 32 a store attribute can have"},
        {"texts of 32 dimensions besides their length",
         [](c3d_builder& b) { b.texts(4, "CAL_MATRIX", {"AB"}, 2, std::vector<std::uint8_t>(32, 1)); }, ""},
        {"texts of 33 dimensions besides their length",
         [](c3d_builder& b) { b.texts(4, "CAL_MATRIX", {"AB"}, 2, std::vector<std::uint8_t>(33, 1)); },
         "it has 34 dimensions, 33 besides its text length, more than the 32 a store attribute can have"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shape);
        c3d_builder b = plain_file(84, 1, 0, 0, 1);
        b.frames = {{1, 2, 3, 0}};
        b.group(4, "FORCE_PLATFORM");
        b.integers(4, "USED", {1}, {});
        c.add(b);
        // TYPE is added after the matrix, so reading it shows that the reader stepped over the
        // skipped record and went on.
        b.integers(4, "TYPE", {4}, {1});
        const auto bytes = b.build();
        const c3d::file f = read(bytes);
        EXPECT_EQ(f.parameters.count("FORCE_PLATFORM", "USED"), 1u);
        EXPECT_EQ(f.parameters.count("FORCE_PLATFORM", "TYPE"), 4u);
        const c3d::parameter* kept = f.parameters.find("FORCE_PLATFORM", "CAL_MATRIX");
        if (c.reason.empty())
        {
            ASSERT_NE(kept, nullptr);
            // For numbers and texts alike this is 32, which shows that store_dimensions leaves out
            // the text length.
            EXPECT_EQ(kept->store_dimensions().size(), 32u);
            EXPECT_TRUE(f.notes.empty()) << notes_of(f);
            continue;
        }
        EXPECT_EQ(kept, nullptr);
        EXPECT_EQ(f.notes, (std::vector<std::string>{"The parameter FORCE_PLATFORM:CAL_MATRIX at offset " +
                                                     std::to_string(record_at(bytes, "CAL_MATRIX")) +
                                                     " is not read: " + c.reason}));
    }
}

TEST(C3dReader, ABrokenParameterChainEndsTheParametersWithAWarning)
{
    c3d_builder b = plain_file(84, 1, 0, 0, 1);
    b.frames = {{1, 2, 3, 0}};
    b.group(3, "EVENT");
    b.integers(3, "USED", {1}, {});
    b.group(4, "FORCE_PLATFORM");
    b.integers(4, "USED", {0}, {});
    auto bytes = b.build();
    // ANALOG:RATE, the last record before EVENT, gives a next record far beyond the section.
    const std::size_t record = record_at(bytes, "RATE", 1);
    const std::size_t link = link_of(bytes, record);
    // The low byte comes first for processor 84, so the link becomes 0x7F00 = 32512, far beyond
    // the section's end at byte 1024.
    bytes[link] = 0x00;
    bytes[link + 1] = 0x7F;
    const c3d::file f = read(bytes);
    // RATE itself is kept, since its own bytes are whole and only the way onward is lost. EVENT
    // and FORCE_PLATFORM are intact in the file too, but they can be reached only through this
    // link.
    EXPECT_NE(f.parameters.find("ANALOG", "RATE"), nullptr);
    EXPECT_EQ(f.parameters.find_group("EVENT"), nullptr);
    EXPECT_EQ(f.parameters.find_group("FORCE_PLATFORM"), nullptr);
    ASSERT_EQ(f.notes.size(), 1u) << notes_of(f);
    EXPECT_EQ(f.notes[0], "The parameter ANALOG:RATE at offset " + std::to_string(record) +
                              " gives the next record at offset " + std::to_string(link + 0x7F00) +
                              ", beyond the parameter section (which ends at byte 1024): the records from there on "
                              "are not read");

    // A chain cut by the file's end inside a record's name (a file of no frame, whose data
    // section would start after its end).
    c3d_builder empty = plain_file(84, 0, 0, 0, 0);
    empty.group(3, "EVENT");
    auto cut = empty.build();
    const std::size_t event = record_at(cut, "EVENT");
    // Keeps the length byte, the group number and the first two of the five letters of EVENT. The
    // file now ends inside the section, so the end that the note gives is the size of the file.
    cut.resize(event + 4);
    // The read succeeds although the data section lies beyond the end, because a file without
    // frames needs no data.
    const c3d::file short_file = read(cut);
    EXPECT_NE(short_file.parameters.find("ANALOG", "RATE"), nullptr);
    EXPECT_EQ(short_file.notes, (std::vector<std::string>{
                                    "The parameter record at offset " + std::to_string(event) +
                                    " runs past the parameter section (which ends at byte " +
                                    std::to_string(cut.size()) + "): it and the records after it are not read"}));
}

TEST(C3dReader, ASectionOfWhichNoRecordCanBeReadIsRefused)
{
    c3d_builder b = plain_file(84, 0, 0, 0, 0);
    auto bytes = b.build();
    // The first record is the group POINT: its name length says 100 bytes.
    bytes[512 + 4] = 100;
    bytes.resize(600);
    try
    {
        read(bytes);
        ADD_FAILURE() << "no failure";
    }
    catch (const c3d::format_error& error)
    {
        EXPECT_STREQ(error.what(), "The file is damaged: none of its parameter records can be read. The parameter "
                                   "record at offset 516 runs past the parameter section (which ends at byte 600): it "
                                   "and the records after it are not read");
    }
    // An empty section is no damage.
    c3d_builder empty(84);
    // A section without any record is told apart from one whose records can't be read, and is
    // accepted.
    EXPECT_NO_THROW(read(empty.build()));
}

TEST(C3dReader, ManyWarningsAboutRecordsAreListedUpToSixteen)
{
    // plain_file already writes POINT:USED, so each of the 40 added records is a duplicate with
    // its own warning. The first 16 are listed and one last line counts the others: 40 - 16 = 24,
    // which makes 17 notes.
    c3d_builder b = plain_file(84, 0, 0, 0, 0);
    for (int i = 0; i < 40; ++i)
        b.integers(1, "USED", {1}, {}); // each a second POINT:USED
    const c3d::file f = read(b.build());
    ASSERT_EQ(f.notes.size(), 17u) << notes_of(f);
    EXPECT_EQ(f.notes[0], "A second parameter POINT:USED is ignored");
    EXPECT_EQ(f.notes[16], "24 further warnings about parameter records are not listed");
}

TEST(C3dReader, ChannelCountsThatNoFrameAndNoLabelBackAreCut)
{
    // No frame: only the labels back the counts of POINT:USED, ANALOG:USED and ROTATION:USED.
    c3d_builder b = plain_file(84, 5000, 4000, 1, 0);
    b.texts(1, "LABELS", {"A", "B", "C"}, 1);
    b.group(7, "ROTATION");
    b.integers(7, "USED", {300}, {});
    b.integers(7, "DATA_START", {0}, {});
    b.texts(7, "LABELS", {"PELVIS"}, 6);
    const c3d::file f = read(b.build());
    EXPECT_EQ(f.layout.points, 3u);
    EXPECT_EQ(f.layout.analogs, 0u);
    EXPECT_EQ(f.layout.rotations, 1u);
    // The offsets follow the cut count, not the 4000 channels that were declared.
    EXPECT_TRUE(f.layout.analog_offsets.empty());
    EXPECT_EQ(f.notes, (std::vector<std::string>{
                           "The file declares 5000 points but holds no frame and 3 POINT labels: reading 3 points",
                           "The file declares 4000 analog channels but holds no frame and 0 ANALOG labels: reading 0 "
                           "analog channels",
                           "The file declares 300 rotation signals but holds no frame and 1 ROTATION labels: reading 1 "
                           "rotation signals",
                       }));

    // The header's counts, without parameters, too.
    c3d_builder header_only(84);
    // Here the counts come from the header alone and there are no labels, so both are cut to 0.
    header_only.header.points = 9750;
    header_only.header.analog_per_frame = 6797;
    header_only.header.analog_ratio = 1;
    const c3d::file bare = read(header_only.build());
    EXPECT_EQ(bare.layout.points, 0u);
    EXPECT_EQ(bare.layout.analogs, 0u);

    // Frames back every channel they hold, labelled or not.
    c3d_builder framed = plain_file(84, 2, 3, 1, 1);
    // One frame of 2 x 4 point values and 3 analog values. None of the channels has a label, yet
    // they are kept without a note because the frame holds them.
    framed.frames = {{1, 2, 3, 0, 1, 2, 3, 0, 7, 8, 9}};
    const c3d::file held = read(framed.build());
    EXPECT_EQ(held.layout.points, 2u);
    EXPECT_EQ(held.layout.analogs, 3u);
    EXPECT_TRUE(held.notes.empty()) << notes_of(held);
}

// ---- Header and parameters that disagree -------------------------------------------------------

// One point of 20 frames, point frame f at (f + 1, 0, 0); the header's frames first to last, with
// POINT:FRAMES (an integer, a real, or none) and POINT:LONG_FRAMES. Its data take one block: the
// file holds 32 whole frames, the last 12 of them zero bytes that pad the block.
struct frame_claim
{
    // The two frame numbers go into the header as they are, so first may be greater than last,
    // which counts as a range of 0 frames.
    std::uint16_t first;
    std::uint16_t last;
    // An empty optional means that the parameter isn't written at all, which differs from a
    // written 0. frames_real chooses the type in which POINT:FRAMES is stored.
    std::optional<float> frames;
    bool frames_real = false;
    std::optional<float> long_frames = std::nullopt;
    // The defaults describe a file read without complaint: the 20 frames it holds and no notes.
    // Cases that expect something else override them.
    std::uint64_t read_frames = 20;
    std::vector<std::string> notes = {};
};

TEST(C3dReader, FramesTheHeaderAndThePointParametersDisagreeAboutAreReadAsTheFileHoldsThem)
{
    // 20 frames of 16 bytes take 320 of the block's 512 bytes, which leaves 192 bytes, or 12
    // frames, of zeros.
    const std::string padded = ", after which the file holds only the 192 zero bytes that pad its last block";
    const std::string from_100 = "The header's frames 100 to 2 (0 frames) and POINT:FRAMES (20 frames) disagree: "
                                 "reading the 20 frames of POINT:FRAMES from frame 100" + padded;
    // Where the claims disagree, the one chosen is the one that matches the 20 frames before the
    // padding, whichever source it comes from. A claim of 21 would fit in the 32 whole frames of
    // the block, but its last frame would be padding. When no claim fits, as with 0 and 40, the
    // count comes from the file's size less the zero frames at its end.
    const frame_claim cases[] = {
        {1, 20, 20.0F},
        {100, 2, 20.0F, false, std::nullopt, 20, {from_100}},
        {100, 2, 20.0F, true, std::nullopt, 20, {from_100}},
        {100, 2, std::nullopt, false, std::nullopt, 0,
         {"The header's frames 100 to 2 hold none, and no parameter counts them: the file is read without frames"}},
        {1, 10, 20.0F, false, std::nullopt, 20,
         {"The header's frames 1 to 10 (10 frames) and POINT:FRAMES (20 frames) disagree: reading the 20 frames of "
          "POINT:FRAMES from frame 1" + padded}},
        {1, 20, 1000.0F, false, std::nullopt, 20,
         {"The header's frames 1 to 20 (20 frames) and POINT:FRAMES (1000 frames) disagree: reading the 20 frames "
          "of the range from frame 1" + padded}},
        // A count left at 0 is no claim.
        {1, 20, 0.0F},
        {1, 5, 5.0F, false, 20.0F, 20,
         {"The header's frames 1 to 5 (5 frames), POINT:FRAMES (5 frames) and POINT:LONG_FRAMES (20 frames) "
          "disagree: reading the 20 frames of POINT:LONG_FRAMES from frame 1" + padded}},
        // The padding is no frame: a count beyond the data does not read it.
        {1, 20, 21.0F, false, std::nullopt, 20,
         {"The header's frames 1 to 20 (20 frames) and POINT:FRAMES (21 frames) disagree: reading the 20 frames "
          "of the range from frame 1" + padded}},
        {1, 20, 20.0F, false, 25.0F, 20,
         {"The header's frames 1 to 20 (20 frames), POINT:FRAMES (20 frames) and POINT:LONG_FRAMES (25 frames) "
          "disagree: reading the 20 frames of the range from frame 1" + padded}},
        {100, 2, 40.0F, false, std::nullopt, 20,
         {"The header's frames 100 to 2 (0 frames) and POINT:FRAMES (40 frames) disagree, and the file's 32 whole "
          "frames from block 3 fit none of them: reading 20 from frame 100, leaving out the 12 frames of zero bytes "
          "after them in its last block"}},
        // A 16-bit count that holds what it can of a count beyond 65535 agrees with it.
        {1, 20, 65535.0F, false, 70000.0F, 20,
         {"The header's frames 1 to 20 (20 frames), POINT:FRAMES (65535 frames) and POINT:LONG_FRAMES (70000 "
          "frames) disagree: reading the 20 frames of the range from frame 1" + padded}},
    };
    for (const frame_claim& c : cases)
    {
        // The frame count passed here becomes the header's last frame, and the first frame is then
        // replaced, which gives ranges such as 100 to 2.
        c3d_builder b = plain_file(84, 1, 0, 0, c.last);
        b.header.first_frame = c.first;
        b.texts(1, "LABELS", {"P0"}, 2);
        // An integer FRAMES is converted through the unsigned type first, because 65535 doesn't
        // fit a signed 16-bit number and converting the float directly would be undefined. It is
        // stored as -1, with the same bits.
        if (c.frames && c.frames_real)
            b.reals(1, "FRAMES", {*c.frames}, {});
        else if (c.frames)
            b.integers(1, "FRAMES", {static_cast<std::int16_t>(static_cast<std::uint16_t>(*c.frames))}, {});
        if (c.long_frames)
            b.reals(1, "LONG_FRAMES", {*c.long_frames}, {});
        for (int f = 0; f < 20; ++f)
            b.frames.push_back({static_cast<double>(f + 1), 0, 0, 0});
        const auto bytes = b.build();
        const c3d::file f = read(bytes);
        SCOPED_TRACE(testing::Message() << c.first << " to " << c.last << ", " << notes_of(f));
        EXPECT_EQ(f.layout.first_frame, c.first);
        EXPECT_EQ(f.layout.frames, c.read_frames);
        EXPECT_EQ(f.notes, c.notes);
        const std::vector<float> points = points_of(f, bytes);
        // The size must be right before the loop indexes the vector. With one point, the first
        // third of the values is x in frame order, so the index is simply the frame.
        ASSERT_EQ(points.size(), 3 * f.layout.frames);
        for (std::uint64_t frame = 0; frame < f.layout.frames; ++frame)
            EXPECT_EQ(points[frame], static_cast<float>(frame + 1)); // the x of each frame first
    }
}

TEST(C3dReader, CountsBeyond16BitsAgreeWithWhatTheirFieldsHold)
{
    // 70000 frames of one analog channel: TRIAL's range and POINT:LONG_FRAMES say it; POINT:FRAMES,
    // a 16-bit integer, holds 65535 or the low 16 bits of it; a header without TRIAL its last frame
    // 65535.
    struct shape
    {
        bool trial;
        // Holds the 16 bits of POINT:FRAMES in signed form: -1 stands for 65535, the largest count
        // the field can hold, and 4464 is 70000 - 65536, the low bits of the true count.
        std::int16_t frames;
    };
    for (const shape s : {shape{true, -1}, shape{true, 70000 - 65536}, shape{false, -1}, shape{false, 4464}})
    {
        c3d_builder b = plain_file(84, 0, 1, 1, 65535);
        if (s.trial)
        {
            b.group(5, "TRIAL");
            b.integers(5, "ACTUAL_START_FIELD", {1, 0}, {2});
            // The end of the range is 4464 + 1 x 65536 = 70000, and with a start of 1 that is also
            // the number of frames.
            b.integers(5, "ACTUAL_END_FIELD", {static_cast<std::int16_t>(70000 % 65536), 1}, {2});
        }
        b.integers(1, "FRAMES", {s.frames}, {});
        b.reals(1, "LONG_FRAMES", {70000.0F}, {});
        // Adding 1 keeps every sample different from zero, so no frame at the end can be taken for
        // padding.
        for (int f = 0; f < 70000; ++f)
            b.frames.push_back({static_cast<double>(f % 1000 + 1)});
        const c3d::file f = read(b.build());
        SCOPED_TRACE(testing::Message() << s.trial << " " << s.frames);
        EXPECT_EQ(f.layout.frames, 70000u);
        // A field that is full or that wrapped around agrees with the larger count, so no
        // disagreement may be noted. The frames themselves confirm the 70000.
        EXPECT_TRUE(f.notes.empty()) << notes_of(f);
    }
}

TEST(C3dReader, DataThatWouldStartInTheHeaderOrTheParameterSectionAreNotRead)
{
    // Header word 9 and POINT:DATA_START as given; the frames are at block 3.
    auto file = [](std::uint16_t header_block, std::int16_t parameter_block) {
        c3d_builder b = plain_file(84, 1, 0, 0, 2);
        b.integers(1, "DATA_START", {parameter_block}, {});
        b.frames = {{1, 2, 3, 0}, {4, 5, 6, 0}};
        auto bytes = b.build();
        bytes[16] = static_cast<char>(header_block);
        bytes[17] = 0;
        return bytes;
    };
    // A value of 0 names no block, so the message for (0, 2) mentions only POINT:DATA_START. When
    // both values are wrong but differ, as in (1, 2), the message speaks of the header's.
    const std::pair<std::vector<char>, std::string> refused[] = {
        {file(2, 2), "would start in the parameter section (bytes 512 to "},
        {file(2, 2), "at block 2 (the header's and POINT:DATA_START's), which holds no frame"},
        {file(1, 1), "its data section would start in the header, at block 1 (the header's and POINT:DATA_START's)"},
        {file(0, 2), "at block 2 (POINT:DATA_START's), which holds no frame"},
        {file(1, 2), "would start in the header, at block 1 (the header's)"},
    };
    for (const auto& [bytes, text] : refused)
        expect_refused(bytes, text);

    // One of the two lies after the parameter section's first block: it is taken, without a word,
    // since the other names no data section.
    for (const auto& [header_block, parameter_block] :
         {std::pair{2, 3}, std::pair{3, 2}, std::pair{0, 3}, std::pair{1, 3}, std::pair{3, 0}})
    {
        // A usable block 3 wins from either source, whether the other one is 0, in the header or
        // in the parameter section. The decoded points prove that the data were read from there.
        const auto bytes = file(static_cast<std::uint16_t>(header_block), static_cast<std::int16_t>(parameter_block));
        const c3d::file f = read(bytes);
        SCOPED_TRACE(notes_of(f));
        EXPECT_EQ(points_of(f, bytes), (std::vector<float>{1, 4, 2, 5, 3, 6})); // x, y, z of both frames
        EXPECT_TRUE(f.notes.empty());
    }

    // A rotation section there is not read either.
    c3d_builder b = plain_file(84, 1, 0, 0, 2);
    b.frames = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    b.group(7, "ROTATION");
    b.integers(7, "USED", {1}, {});
    b.integers(7, "DATA_START", {0}, {});
    // One rotation signal takes 17 numbers in each frame, and there is one vector for each of the
    // two frames.
    b.rotation_samples = {std::vector<float>(17, 1.0F), std::vector<float>(17, 1.0F)};
    auto bytes = b.build();
    // The file is first read undamaged, so that the missing rotation further down can only come
    // from the changed block number.
    const c3d::file whole = read(bytes);
    ASSERT_EQ(whole.layout.rotations, 1u);
    // ROTATION:DATA_START's value follows its name, type, rank and no dimension.
    const std::string name = "DATA_START";
    // Searches from the end, because ROTATION is the last group added and an earlier parameter may
    // have the same name.
    std::size_t at = std::string(bytes.begin(), bytes.end()).rfind(name);
    ASSERT_NE(at, std::string::npos);
    at += name.size() + 2 + 2; // link, type, rank
    // The two point frames take 32 bytes of block 3, so the rotations start in block 4. Finding 4
    // here confirms that the offset is that of the value before it is overwritten.
    ASSERT_EQ(static_cast<std::uint8_t>(bytes[at]), 4u); // the block after the data (block 3)
    bytes[at] = 2;
    const c3d::file f = read(bytes);
    // A bad rotation block costs only the rotations and a note, whereas a bad block for the points
    // and analogs refuses the whole file.
    EXPECT_EQ(f.layout.rotations, 0u);
    ASSERT_EQ(f.notes.size(), 1u);
    EXPECT_TRUE(f.notes[0].starts_with("The rotation section (ROTATION:DATA_START, block 2) would start in the "
                                       "parameter section (bytes 512 to "));
    EXPECT_TRUE(f.notes[0].ends_with("): the rotations are not read"));
}

} // namespace
