// The reader on synthetic files built field by field: the three processor types, the parameter
// record forms (locked names, groups without a record, long lists), the frame counts beyond 16
// bits and beyond the file, the analog and point conventions, and malformed files.
#include "c3d_test_support.h"
#include "channels.h"
#include "data_section.h"
#include "file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>

namespace {

using c3d_testing::c3d_builder;
using c3d_testing::plain_file;

std::span<const std::uint8_t> bytes_of(const std::vector<char>& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

c3d::file read(const std::vector<char>& bytes)
{
    return c3d::read_file(bytes_of(bytes));
}

std::vector<float> points_of(const c3d::file& f, const std::vector<char>& bytes)
{
    std::vector<float> out(3 * f.layout.points * f.layout.frames);
    c3d::decode_points(f, bytes_of(bytes), 0, f.layout.frames, out.data());
    return out;
}

std::vector<float> analogs_of(const c3d::file& f, const std::vector<char>& bytes)
{
    std::vector<float> out(f.layout.analogs * f.layout.analog_samples());
    c3d::decode_analogs(f, bytes_of(bytes), 0, f.layout.frames, out.data());
    return out;
}

// Two points, two channels, two samples per frame, three frames, with known numbers.
c3d_builder known_file(std::uint8_t processor, bool floating)
{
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
            EXPECT_DOUBLE_EQ(f.layout.point_rate, 100.0);
            EXPECT_DOUBLE_EQ(f.layout.analog_rate, 200.0);
            // Integer coordinates are multiplied by |POINT:SCALE| = 0.1.
            const float unit = floating ? 1.0F : 0.1F;
            const auto points = points_of(f, bytes);
            // [3][2][3]: x of point 0 over the frames first.
            EXPECT_FLOAT_EQ(points[0], 10 * unit);
            EXPECT_FLOAT_EQ(points[2], 12 * unit);
            EXPECT_FLOAT_EQ(points[(2 * 2 + 0) * 3 + 1], -30 * unit); // z of point 0, frame 1
            EXPECT_FLOAT_EQ(points[(0 * 2 + 1) * 3 + 0], 40 * unit);  // x of point 1, frame 0
            for (int c = 0; c < 3; ++c)
                EXPECT_TRUE(std::isnan(points[(c * 2 + 1) * 3 + 1])) << "point 1 is invalid in frame 1";
            // (raw - offset) x scale x general scale, [2][6].
            const auto analogs = analogs_of(f, bytes);
            // Channel 0 runs 100, 110, 101, 111, ... over (frame, sample); channel 1 200, -200, ...
            EXPECT_FLOAT_EQ(analogs[0], (100 - 10) * 0.5F * 0.25F);
            EXPECT_FLOAT_EQ(analogs[1], (110 - 10) * 0.5F * 0.25F);
            EXPECT_FLOAT_EQ(analogs[2], (101 - 10) * 0.5F * 0.25F);
            EXPECT_FLOAT_EQ(analogs[6], (200 + 4) * 2.0F * 0.25F);
            EXPECT_FLOAT_EQ(analogs[7], (-200 + 4) * 2.0F * 0.25F);
        }
}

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
    const auto* orphan = f.parameters.find(c3d::unnamed_group_name(9), "ORPHAN");
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->integers, (std::vector<std::int16_t>{1, 2}));
    EXPECT_FALSE(f.parameters.find_group("GROUP_9")->has_record);
    EXPECT_EQ(*f.parameters.number("POINT", "SCALE"), -0.1F);
    EXPECT_EQ(f.notes.size(), 1u);
    EXPECT_EQ(f.parameters.find("LOCKED", "FLAGS")->integers, (std::vector<std::int16_t>{-1, 2}));
    EXPECT_EQ(f.parameters.find("LOCKED", "NAMES")->texts, (std::vector<std::string>{"A   ", "BB  "}));
}

TEST(C3dReader, ListsBeyond255ContinueInNumberedParameters)
{
    c3d_builder b = plain_file(84, 300, 0, 0, 1);
    std::vector<std::string> first, second;
    for (int i = 0; i < 300; ++i)
        (i < 255 ? first : second).push_back("P" + std::to_string(i));
    b.texts(1, "LABELS", first, 4);
    b.texts(1, "LABELS2", second, 4);
    b.texts(1, "DESCRIPTIONS", {"d0"}, 2);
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
    EXPECT_EQ(channels.descriptions[0], "d0");
    EXPECT_EQ(channels.descriptions[299], "");
    EXPECT_EQ(channels.types[3], "angle");
    EXPECT_EQ(channels.types[299], "angle");
    EXPECT_EQ(channels.types[4], "marker");
    EXPECT_EQ(channels.units[299], "deg");
    EXPECT_EQ(channels.units[4], "mm");
}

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
    b.integers(5, "ACTUAL_END_FIELD", {static_cast<std::int16_t>(70002 % 65536), 1}, {2});
    for (int f = 0; f < 70000; ++f)
        b.frames.push_back({static_cast<double>(f % 1000)});
    const auto bytes = b.build();
    const c3d::file f = read(bytes);
    EXPECT_EQ(f.layout.first_frame, 3);
    EXPECT_EQ(f.layout.frames, 70000u);
    EXPECT_DOUBLE_EQ(f.layout.start_time(), 0.02);
    const auto analogs = analogs_of(f, bytes);
    EXPECT_FLOAT_EQ(analogs[69999], 999.0F);
}

TEST(C3dReader, AHeaderClaimingMoreFramesKeepsThoseHeld)
{
    c3d_builder b = plain_file(84, 1, 0, 0, 1000);
    for (int f = 0; f < 40; ++f)
        b.frames.push_back({static_cast<double>(f), 0, 0, 0});
    const auto bytes = b.build(); // the last block is padded: 32 frames of 16 bytes fill it
    const c3d::file f = read(bytes);
    EXPECT_EQ(f.layout.claimed_frames, 1000u);
    EXPECT_EQ(f.layout.frames, 64u);
    ASSERT_EQ(f.notes.size(), 1u);
    EXPECT_EQ(f.notes[0], "The header claims 1000 frames but the file holds 64: reading those");
}

TEST(C3dReader, HeaderEvents)
{
    c3d_builder b = plain_file(85, 0, 0, 0, 0);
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
    auto edited = [&](auto edit) {
        auto bytes = file().build();
        edit(bytes);
        return bytes;
    };
    const auto whole = file().build();
    const std::pair<std::vector<char>, std::string> cases[] = {
        {std::vector<char>(whole.begin(), whole.begin() + 100), "shorter than a C3D header"},
        {edited([](auto& b) { b[1] = 0x51; }), "its second byte is 0x51"},
        {edited([](auto& b) { b[0] = 0; }), "parameter section (block 0) lies outside"},
        {edited([](auto& b) { b[0] = 40; }), "parameter section (block 40) lies outside"},
        {edited([](auto& b) { b[512 + 3] = 83; }), "Unknown processor type 83"},
        {std::vector<char>(whole.begin(), whole.begin() + 512 + 30), "runs past the end of the file"},
        {edited([](auto& b) { b[512 + 2] = 0; b.resize(512 + 20); }), "runs past the end of the file"},
        {edited([](auto& b) { b[16] = 9; b[17] = 0; }), "data section (block 9) starts beyond its end"},
        {std::vector<char>(whole.begin(), whole.begin() + 1024), "data section (block 3) starts beyond its end"},
        {std::vector<char>(whole.begin(), whole.begin() + 1024 + 8), "ends before its first frame"},
    };
    for (const auto& [bytes, text] : cases)
    {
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
}

TEST(C3dReader, UnknownParameterTypeAndAnalogsWithoutSamples)
{
    c3d_builder typed = plain_file(84, 0, 0, 0, 0);
    auto bytes = typed.build();
    // The first parameter's type byte follows its two-byte head, name and link.
    const std::size_t first_parameter = 512 + 4 + (2 + 5 + 2 + 1) + (2 + 6 + 2 + 1);
    bytes[first_parameter + 2 + 4 + 2] = 3;
    EXPECT_THROW(read(bytes), c3d::format_error);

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

} // namespace
