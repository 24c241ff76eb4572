// New acquisitions and their sizing: frame counts, point and analog channel counts, the analog
// ratio, and the scalar getters, read back through the data library.
#include "embedded_python.h"
#include "store_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace {

using fixtures::indices_of;
using names = std::vector<std::string>;
using indices = std::vector<std::int64_t>;

// Gives the tests below two helpers and no store, so a test that uses this fixture directly makes
// its own and can damage it freely.
class new_acquisition : public python_test
{
protected:
    static ostrana::data_group group(ostrana::data_store store, const std::string& path)
    {
        return store.root().retrieve_group(path);
    }

    // The range is half open: unnamed(0, 3) gives unamed_0, unamed_1 and unamed_2. The spelling is
    // the one the library writes into the channels, so it has to stay as it is.
    static names unnamed(int first, int end)
    {
        names out;
        for (int i = first; i < end; ++i)
            out.push_back("unamed_" + std::to_string(i));
        // The order is that of text, not of numbers, to match the listings it is compared with.
        // From eleven names on the two differ: unamed_10 comes before unamed_2.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(new_acquisition, counts_frames_and_ratio_are_applied_in_order)
{
    // The arguments are points, frames, analog channels and analog samples per frame, four
    // different numbers so that a swapped pair shows in the checks below.
    ostrana::data_store store = qvtNewAcquisition(10, 100, 4, 5);
    const ostrana::data_group markers = group(store, "Format/Data/Markers");
    EXPECT_EQ(fixtures::set_names(markers), unnamed(0, 10));
    for (const auto& name : names{"Angles", "Forces", "Moments", "Powers"})
    {
        // The four other point groups hold no channel, yet they carry the frame count too.
        EXPECT_TRUE(fixtures::set_names(group(store, "Format/Data/" + name)).empty()) << name;
        EXPECT_EQ(group(store, "Format/Data/" + name).retrieve_attribute("NumSamples").read<std::int64_t>(), 100) << name;
    }
    for (const auto& channel : qvt::list_channels(markers))
    {
        // Three components, one row and one column per frame; an analog channel has a single
        // component instead.
        EXPECT_EQ(channel.shape(true).dimensions(), (indices{3, 1, 100}));
        EXPECT_EQ(channel.retrieve_attribute("MetricType").read<std::string>(), "marker");
        EXPECT_EQ(channel.retrieve_attribute("Description").read<std::string>(), "");
        EXPECT_EQ(channel.retrieve_attribute("Label").read<std::string>(), qvt::channel_name(channel));
        // Compares the index stored on a channel with the number in its own name, so the check
        // does not depend on the order in which list_channels returns them.
        EXPECT_EQ("unamed_" + std::to_string(qvt::relative_set_index(channel)), qvt::channel_name(channel));
    }

    const ostrana::data_group analogs = group(store, "Format/Data/AnalogsExport");
    // 100 frames x 5 samples per frame.
    EXPECT_EQ(analogs.retrieve_attribute("NumSamples").read<std::int64_t>(), 500);
    EXPECT_EQ(fixtures::set_names(analogs), unnamed(0, 4));
    for (const auto& channel : qvt::list_channels(analogs))
    {
        EXPECT_EQ(channel.shape(true).dimensions(), (indices{1, 1, 500}));
        // Past eight attributes HDF5 keeps them in dense storage, listed in the order of its name index.
        EXPECT_THAT(channel.list_attributes_name(),
                    testing::UnorderedElementsAre("Description", "RelativeSetIndex", "Label", "Unit", "SampleRate",
                                                  "StartTime", "Gain", "Offset", "Scale", "MetricType"));
        // The stored types are checked apart from the values, since Gain is an integer while
        // Offset and Scale are single precision floats.
        EXPECT_EQ(channel.retrieve_attribute("Gain").type(), ostrana::dt_int32);
        EXPECT_EQ(channel.retrieve_attribute("Gain").read<std::int32_t>(), 0);
        EXPECT_EQ(channel.retrieve_attribute("Offset").type(), ostrana::dt_float32);
        EXPECT_EQ(channel.retrieve_attribute("Offset").read<float>(), 0.0f);
        EXPECT_EQ(channel.retrieve_attribute("Scale").type(), ostrana::dt_float32);
        EXPECT_EQ(channel.retrieve_attribute("Scale").read<float>(), 1.0f);
        EXPECT_EQ(channel.retrieve_attribute("MetricType").read<std::string>(), "Analog");
    }
    EXPECT_EQ(group(store, "Format/Header").retrieve_attribute("NumberAnalogSamplesPerPointSample").read<std::int32_t>(), 5);
    EXPECT_TRUE(errors().empty());
}

TEST_F(new_acquisition, scalar_getters_of_a_new_acquisition)
{
    ostrana::data_store store = qvtNewAcquisition(10, 100, 4, 5);
    EXPECT_EQ(qvtGetPointNumber(store), 10.0);
    EXPECT_EQ(qvtGetAnalogNumber(store), 4.0);
    EXPECT_EQ(qvtGetAnalogFrameNumber(store), 500.0);
    EXPECT_EQ(qvtGetAnalogSampleNumberPerFrame(store), 5.0);
    EXPECT_EQ(qvtGetAnalogResolution(store), 12.0);
    EXPECT_EQ(qvtGetPointFrameNumber(store), 100.0);
    EXPECT_EQ(qvtGetFirstFrame(store), 0.0);
    // Frames are counted from the first one, here 0, so 100 frames end at 0 + 100 - 1 = 99.
    EXPECT_EQ(qvtGetLastFrame(store), 99.0);
    EXPECT_EQ(qvtGetMaxInterpolationGap(store), 0.0);
    EXPECT_EQ(qvtGetPointFrequency(store), 0.0f);
    // The analog rate is the imported analog set's, which a new acquisition has not.
    EXPECT_EQ(qvtGetAnalogFrequency(store), 0.0);
}

TEST_F(new_acquisition, rates_and_frame_counts_come_from_their_own_sources)
{
    // With no points asked for, the point groups still exist and carry their rates and frame
    // counts, which is what the getters are tried on here.
    ostrana::data_store store = qvtNewAcquisition(0, 100);
    ostrana::data_group root = store.root();
    // The rate is written on Angles alone, and the point frequency getter must pick it up from
    // there.
    root.retrieve_group("Format/Data/Angles").retrieve_attribute("SampleRate").write(119.88);
    EXPECT_EQ(qvtGetPointFrequency(store), 119.88f);
    // 119.88 has no exact binary form. The getter returns a float, and widening that float to
    // double gives this value rather than 119.88, which is what a caller working in doubles gets.
    EXPECT_EQ(static_cast<double>(qvtGetPointFrequency(store)), 119.87999725341797);

    // The imported point set, when there is one, wins over the groups.
    ostrana::data_set points = root.create_set("Format/Data/Points", ostrana::data_shape{3, 1, 7}, ostrana::dt_float32);
    qvt::create_scalar_attribute(points, "SampleRate", 250.0);
    // The groups still say 100 frames, so reading 7 below shows that the count, like the rate,
    // comes from the imported set.
    qvt::create_scalar_attribute(points, "NumSamples", std::int32_t{7});
    EXPECT_EQ(qvtGetPointFrequency(store), 250.0f);
    EXPECT_EQ(qvtGetPointFrameNumber(store), 7.0);
    ostrana::data_set analogs = root.create_set("Format/Data/Analogs", ostrana::data_shape{1, 1, 7}, ostrana::dt_float32);
    qvt::create_scalar_attribute(analogs, "SampleRate", 2500.0);
    EXPECT_EQ(qvtGetAnalogFrequency(store), 2500.0);

    // First and last frames: StartTime x SampleRate of the markers, in single precision.
    ostrana::data_group markers = root.retrieve_group("Format/Data/Markers");
    markers.retrieve_attribute("SampleRate").write(100.0);
    markers.retrieve_attribute("StartTime").write(0.5);
    EXPECT_EQ(qvtGetFirstFrame(store), 50.0);
    // 50 + 100 - 1. The 100 is the groups' frame count: the last frame does not use the 7 samples
    // of the imported point set, although qvtGetPointFrameNumber does.
    EXPECT_EQ(qvtGetLastFrame(store), 149.0);
    markers.retrieve_attribute("SampleRate").write(3.0);
    markers.retrieve_attribute("StartTime").write(0.1);
    // In single precision the product is about 0.300000012, in double about 0.3, so the exact
    // comparison fails if the getter computes in double. It also shows that the result is not
    // rounded to a whole frame.
    EXPECT_EQ(qvtGetFirstFrame(store), static_cast<double>(3.0f * 0.1f));
    EXPECT_EQ(qvtGetLastFrame(store), static_cast<double>(3.0f * 0.1f + 100.0f - 1.0f));

    root.retrieve_group("Format/Header").retrieve_attribute("PointMaximumInterpolationGap").write(std::int32_t{10});
    EXPECT_EQ(qvtGetMaxInterpolationGap(store), 10.0);
}

// A store with nothing in it: most getters fall back to 0, while two throw and name the path they
// could not find.
TEST_F(new_acquisition, missing_groups_read_as_zero_except_the_analog_frames)
{
    ostrana::data_store store;
    EXPECT_EQ(qvtGetFirstFrame(store), 0.0);
    // The same sum as for a filled store, with nothing in it: 0 + 0 - 1. A caller can therefore
    // meet a last frame below the first.
    EXPECT_EQ(qvtGetLastFrame(store), -1.0);
    EXPECT_EQ(qvtGetAnalogNumber(store), 0.0);
    EXPECT_EQ(qvtGetAnalogResolution(store), 0.0);
    EXPECT_EQ(qvtGetAnalogSampleNumberPerFrame(store), 0.0);
    EXPECT_EQ(qvtGetPointFrequency(store), 0.0f);
    EXPECT_EQ(translate([&] { qvtGetAnalogFrameNumber(store); }).message,
              "Impossible to retrieve group with path : 'Format/Data/AnalogsExport'");
    // Unlike the analog frame count, which asks for its own group, the point count already stops
    // at the parent group.
    EXPECT_EQ(translate([&] { qvtGetPointNumber(store); }).message,
              "Impossible to retrieve group with path : 'Format/Data'");
}

TEST_F(new_acquisition, without_arguments_it_has_no_channel_and_one_sample_per_frame)
{
    ostrana::data_store store = qvtNewAcquisition();
    EXPECT_EQ(qvtGetPointNumber(store), 0.0);
    EXPECT_EQ(qvtGetAnalogNumber(store), 0.0);
    EXPECT_EQ(qvtGetAnalogSampleNumberPerFrame(store), 1.0);
    EXPECT_EQ(qvtGetAnalogFrameNumber(store), 0.0);
    EXPECT_EQ(qvtGetPointFrameNumber(store), 0.0);
    // Omitted trailing arguments: 0 frames, 0 analogs, 1 sample per frame.
    ostrana::data_store points = qvtNewAcquisition(3);
    // A channel may have no frames: the set exists with its three components and a last dimension
    // of 0.
    EXPECT_EQ(qvt::list_channels(group(points, "Format/Data/Markers")).front().shape(true).dimensions(),
              (indices{3, 1, 0}));
    EXPECT_EQ(qvtGetAnalogNumber(qvtNewAcquisition(0, 10, 2)), 2.0);
    // The omitted ratio counts as 1, so the analog frames equal the 10 point frames.
    EXPECT_EQ(qvtGetAnalogFrameNumber(qvtNewAcquisition(0, 10, 2)), 10.0);
}

TEST_F(new_acquisition, a_ratio_below_one_or_a_negative_frame_count_is_refused)
{
    // 0 is the first value below the limit; -3 checks that negative ratios get the same message.
    for (int ratio : {0, -3})
    {
        auto error = translate([&] { qvtNewAcquisition(10, 100, 4, ratio); });
        EXPECT_EQ(error.type, PyExc_RuntimeError);
        EXPECT_EQ(error.message, "Ratio cannot be lower than 1");
    }
    auto error = translate([&] { qvtNewAcquisition(1, -1); });
    EXPECT_EQ(error.type, PyExc_RuntimeError);
    EXPECT_EQ(error.message, "The number of frames cannot be negative");
    // Channel counts no file holds are refused.
    for (const auto& [points, analogs, message] :
         {std::tuple{-2, 0, "Invalid number of point channels: -2. The number must be from 0 to 65535, the channels "
                            "a C3D file can hold"},
          std::tuple{0, 65536, "Invalid number of analog channels: 65536. The number must be from 0 to 65535, the "
                               "channels a C3D file can hold"}})
    {
        // Only one of the two counts is out of range in either case, so the message must name the
        // right kind of channel. 65536 is the first count above the limit.
        const auto refused = translate([&] { qvtNewAcquisition(points, 10, analogs); });
        EXPECT_EQ(refused.type, PyExc_RuntimeError);
        EXPECT_EQ(refused.message, message);
    }
}

// Google Test builds a new fixture object for every test, so changes to the store do not carry
// over to the next one. The store must be declared before analogs, whose initializer reads it. The
// group is a handle on that store: what the functions change through the store is seen through
// analogs.
class sizing : public new_acquisition
{
protected:
    ostrana::data_store store = qvtNewAcquisition(5, 100, 5, 1);
    ostrana::data_group analogs = group(store, "Format/Data/AnalogsExport");
};

TEST_F(sizing, analog_counts_append_unnamed_channels_or_remove_the_highest_indices)
{
    // From five channels down to three, indices 3 and 4 go.
    qvtSetAnalogNumber(store, 3);
    EXPECT_EQ(fixtures::set_names(analogs), unnamed(0, 3));
    // Asking for the present count changes nothing, and the negative count after it is refused
    // before any channel is removed.
    qvtSetAnalogNumber(store, 3);
    EXPECT_EQ(translate([&] { qvtSetAnalogNumber(store, -1); }).type, PyExc_RuntimeError);
    EXPECT_EQ(fixtures::set_names(analogs), unnamed(0, 3));
    qvtSetAnalogNumber(store, 5);
    EXPECT_EQ(fixtures::set_names(analogs), unnamed(0, 5));
    // The channels added again take the indices freed by the removal, so the sequence has no gap.
    EXPECT_EQ(indices_of(qvt::list_channels(analogs)), (indices{0, 1, 2, 3, 4}));

    // Only the highest indices go, whatever the names.
    analogs.create_hard_link("EMG", analogs.retrieve_set("unamed_0"));
    // Linking under a new name and then deleting the old one renames the channel: an HDF5 object
    // lives as long as a link to it remains, so EMG keeps index 0 and its data.
    analogs.delete_set("unamed_0");
    qvtSetAnalogNumber(store, 1);
    EXPECT_EQ(fixtures::set_names(analogs), names{"EMG"});

    // A name already taken stops the growth; the channels made before stay.
    qvt::create_channel(analogs, "unamed_3", 9, "");
    // New names are numbered from the present count, not from the highest index. With two
    // channels, EMG and unamed_3 at index 9, growth to five starts at unamed_2, which is made, and
    // then meets the taken unamed_3. The growth is not undone, so a caller that catches the error
    // has three channels.
    EXPECT_EQ(translate([&] { qvtSetAnalogNumber(store, 5); }).message,
              "You are trying to add a channel that already exists : 'unamed_3' already exists at given location");
    EXPECT_EQ(fixtures::set_names(analogs), (names{"EMG", "unamed_2", "unamed_3"}));
}

TEST_F(sizing, the_analog_ratio_sets_the_analog_frames_only_without_analog_channels)
{
    auto refused = translate([&] { qvtSetAnalogSampleNumberPerFrame(store, 10); });
    EXPECT_EQ(refused.type, PyExc_RuntimeError);
    EXPECT_EQ(refused.message, "Impossible to modify of the number of analog samples per 3D frames when the acquisition "
                               "already contains analog channels.");
    EXPECT_EQ(qvtGetAnalogSampleNumberPerFrame(store), 1.0);

    // Removing the analog channels is what lifts the refusal; the order of these two calls
    // matters.
    qvtSetAnalogNumber(store, 0);
    qvtSetAnalogSampleNumberPerFrame(store, 10);
    EXPECT_EQ(qvtGetAnalogSampleNumberPerFrame(store), 10.0);
    // The new ratio also updates the analog frame count: 100 frames x 10.
    EXPECT_EQ(qvtGetAnalogFrameNumber(store), 1000.0);
    EXPECT_EQ(translate([&] { qvtSetAnalogSampleNumberPerFrame(store, 0); }).message, "Ratio cannot be lower than 1");
    EXPECT_EQ(qvtGetAnalogSampleNumberPerFrame(store), 10.0);

    // A header without the attribute gets it as a scalar int32.
    group(store, "Format/Header").delete_attribute("NumberAnalogSamplesPerPointSample");
    // The write creates the attribute when it is missing, but not the header group itself, as the
    // end of this test shows.
    qvtSetAnalogSampleNumberPerFrame(store, 4);
    EXPECT_EQ(group(store, "Format/Header").retrieve_attribute("NumberAnalogSamplesPerPointSample").type(), ostrana::dt_int32);
    EXPECT_EQ(qvtGetAnalogSampleNumberPerFrame(store), 4.0);

    // The analog frame count is not cut to 32 bits.
    group(store, "Format/Data/Angles").retrieve_attribute("NumSamples").write(std::int64_t{3000000000});
    qvtSetAnalogSampleNumberPerFrame(store, 3);
    EXPECT_EQ(qvtGetAnalogFrameNumber(store), 9000000000.0);

    store.root().delete_group("Format/Header");
    EXPECT_EQ(translate([&] { qvtSetAnalogSampleNumberPerFrame(store, 2); }).message,
              "Impossible to retrieve group with path : 'Format/Header'");
}

TEST_F(sizing, point_counts_span_the_five_point_groups)
{
    ostrana::data_group data = group(store, "Format/Data");
    // Move point 1 to the angles: it keeps its index.
    data.retrieve_group("Angles").create_hard_link("LKnee", data.retrieve_set("Markers/unamed_1"));
    data.delete_set("Markers/unamed_1");
    // Four markers and one angle already make five, so nothing may be added. Counting the markers
    // alone would add a sixth point.
    qvt::set_point_count(store, 5);
    EXPECT_EQ(qvtGetPointNumber(store), 5.0);
    // The two new points go to Markers and are numbered on from 5; the name unamed_1, free since
    // the move, is not used again.
    qvt::set_point_count(store, 7);
    EXPECT_EQ(fixtures::set_names(data.retrieve_group("Markers")),
              (names{"unamed_0", "unamed_2", "unamed_3", "unamed_4", "unamed_5", "unamed_6"}));
    // Indices 0 and 1 stay, whichever group holds them: one marker and the moved angle.
    qvt::set_point_count(store, 2);
    EXPECT_EQ(fixtures::set_names(data.retrieve_group("Markers")), names{"unamed_0"});
    EXPECT_EQ(fixtures::set_names(data.retrieve_group("Angles")), names{"LKnee"});
    EXPECT_EQ(translate([&] { qvt::set_point_count(store, -4); }).message,
              "Invalid number of point channels: -4. The number must be from 0 to 65535, the channels a C3D file can "
              "hold");
    EXPECT_EQ(qvtGetPointNumber(store), 2.0);
}

TEST_F(sizing, frame_counts_resize_the_point_channels_and_keep_their_values)
{
    ostrana::data_group markers = group(store, "Format/Data/Markers");
    ostrana::data_set first = markers.retrieve_set("unamed_0");
    // 3 components x 1 x 100 frames. The last dimension runs fastest, so values 0 to 99 are the
    // first component, 100 to 199 the second and 200 to 299 the third.
    std::vector<double> values(300);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<double>(i);
    first.select(ostrana::data_shape{3, 1, 100}, false).write_values(values);

    qvt::resize_point_channels(store, 200);
    for (const auto& name : names{"Angles", "Forces", "Markers", "Moments", "Powers"})
        EXPECT_EQ(group(store, "Format/Data/" + name).retrieve_attribute("NumSamples").read<std::uint64_t>(), 200u);
    EXPECT_EQ(first.shape(true).dimensions(), (indices{3, 1, 200}));
    std::vector<double> grown;
    first.read_values(grown);
    EXPECT_EQ(grown[99], 99.0);
    // With 200 frames a component takes 200 places. The first keeps 0 to 99 and is filled with NaN
    // from place 100 on, and the second now starts at place 200 with its old first value, 100. The
    // values must move with their frame, not stay at their flat position.
    EXPECT_TRUE(std::isnan(grown[100]));
    EXPECT_EQ(grown[200], 100.0);

    qvt::resize_point_channels(store, 50);
    EXPECT_EQ(first.shape(true).dimensions(), (indices{3, 1, 50}));
    // Resizing the points leaves the analog side alone: the count and the data stay at 100 through
    // both the growth and the cut.
    EXPECT_EQ(qvtGetAnalogFrameNumber(store), 100.0);
    EXPECT_EQ(analogs.retrieve_set("unamed_0").shape(true).dimensions(), (indices{1, 1, 100}));

    EXPECT_EQ(translate([&] { qvt::resize_point_channels(store, -1); }).message, "The number of frames cannot be negative");
    EXPECT_EQ(qvtGetPointFrameNumber(store), 50.0);

    // A set of region references keeps its size, the store saying why.
    const std::uint64_t block[] = {0, 0, 0, 3, 1, 50};
    markers.create_set("reference", markers.retrieve_set("unamed_2").select(block, 6, false));
    // The set that cannot be resized is passed over with a logged error and no exception, so one
    // marker may be left with fewer frames than its group declares.
    qvt::resize_point_channels(store, 60);
    EXPECT_EQ(markers.retrieve_set("reference").shape(true).dimensions(), (indices{3, 1, 50}));
    EXPECT_TRUE(logged_error("The number of dimensions for the resizing is not the same than the original number of "
                             "dimensions"));

    // Sets the count directly, without reference to the 60 point frames.
    qvt::set_analogs_export_samples(store, 1234);
    EXPECT_EQ(qvtGetAnalogFrameNumber(store), 1234.0);
}

// Converting a double to an integer type that cannot hold it is undefined in C++, so NaN and
// values out of range need an answer of their own before the conversion.
TEST(whole_counts, are_truncated_toward_zero_and_kept_in_range)
{
    EXPECT_EQ(qvt::whole_count(2.9), 2);
    // The lower bound is 0, so this gives 0 and not the -2 that truncation alone would give.
    EXPECT_EQ(qvt::whole_count(-2.9), 0);
    EXPECT_EQ(qvt::whole_count(std::nan("")), 0);
    EXPECT_EQ(qvt::whole_count(1e30), std::numeric_limits<std::int64_t>::max());
    // 2 to the power 53, up to which a double holds every whole number exactly, comes through
    // unchanged.
    EXPECT_EQ(qvt::whole_count(9007199254740992.0), 9007199254740992);
}

} // namespace
