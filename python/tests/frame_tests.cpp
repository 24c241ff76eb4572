// The time base as the store holds it after the frame and rate setters: attributes of every
// channel group and channel set, channel shapes, event times and the header's gap.
#include "embedded_python.h"
#include "store_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using indices = std::vector<std::int64_t>;

// The groups that run at the point rate. The analog group is checked apart, because its rate and
// sample count are multiplied by the samples per frame.
const std::vector<std::string> point_groups = {"Data/Angles", "Data/Forces", "Data/Markers", "Data/Moments",
                                               "Data/Powers"};

// The helpers are static and keep no state: each test makes its own store, calls the setters and
// reads the raw attributes back, so that a getter cannot hide a wrong stored value.
class time_base : public python_test
{
protected:
    // The group at path under "Format" ("Data/Markers", "Header", ...).
    static ostrana::data_group group(ostrana::data_store store, const std::string& path)
    {
        return store.root().retrieve_group("Format/" + path);
    }

    template <typename T>
    static T attribute(const ostrana::data_group& owner, const std::string& name)
    {
        return owner.retrieve_attribute(name).read<T>();
    }

    template <typename T>
    static T attribute(const ostrana::data_set& owner, const std::string& name)
    {
        return owner.retrieve_attribute(name).read<T>();
    }

    // An acquisition with points in Markers and Forces and analog channels, at 100 Hz.
    static ostrana::data_store acquisition_with_channels(int frames, int analogs, int ratio)
    {
        // `ratio` is the number of analog samples per point frame: 100 frames at a ratio of 10
        // give 1000 analog samples.
        ostrana::data_store store = qvtNewAcquisition(2, frames, analogs, ratio);
        // The extra channel in Forces gives the loops over the point groups a channel outside
        // Markers. It is added before the rate is set, so that the rate reaches it too.
        qvt::create_channel(group(store, "Data/Forces"), "F", 2, "");
        qvtSetFrequency(store, 100.0);
        return store;
    }

    static ostrana::data_set add_event_times(ostrana::data_store store, const std::string& name,
                                             const std::vector<float>& times)
    {
        // Times are a flat float32 list in seconds. The whole extent is selected before writing,
        // so the set holds exactly `times`.
        ostrana::data_set set =
            group(store, "Events").create_set(name, ostrana::data_shape({static_cast<std::int64_t>(times.size())}),
                                              ostrana::dt_float32);
        set.select(set.shape(false), false).write_values(times);
        return set;
    }

    static std::vector<float> times_of(const ostrana::data_set& set)
    {
        std::vector<float> times;
        set.read_values(times);
        return times;
    }
};

TEST_F(time_base, a_rate_reaches_every_point_and_analog_group_and_channel)
{
    ostrana::data_store store = acquisition_with_channels(100, 2, 10);
    // The new rate differs from the 100 Hz of the helper. Analog channels must go to 200 * 10 =
    // 2000, while the sample counts stay at 100 and 1000.
    qvtSetFrequency(store, 200.0);
    for (const auto& name : point_groups)
    {
        EXPECT_EQ(attribute<double>(group(store, name), "SampleRate"), 200.0) << name;
        EXPECT_EQ(attribute<std::uint64_t>(group(store, name), "NumSamples"), 100u) << name;
        for (const auto& channel : qvt::list_channels(group(store, name)))
            EXPECT_EQ(attribute<double>(channel, "SampleRate"), 200.0) << channel.name();
    }
    EXPECT_EQ(attribute<double>(group(store, "Data/AnalogsExport"), "SampleRate"), 2000.0);
    EXPECT_EQ(attribute<std::uint64_t>(group(store, "Data/AnalogsExport"), "NumSamples"), 1000u);
    for (const auto& channel : qvt::list_channels(group(store, "Data/AnalogsExport")))
        EXPECT_EQ(attribute<double>(channel, "SampleRate"), 2000.0) << channel.name();
    EXPECT_TRUE(errors().empty());
}

// Analog channels follow the frame count as point channels do, so that a setter given values of
// the new length keeps them all.
TEST_F(time_base, a_frame_count_resizes_point_and_analog_channels)
{
    ostrana::data_store store = acquisition_with_channels(100, 2, 10);
    ostrana::data_set marker = group(store, "Data/Markers").retrieve_set("unamed_0");
    // Three components of 100 frames. Values are laid out component by component, so frame f of
    // component c holds c * 100 + f.
    std::vector<double> written(300);
    for (std::size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<double>(i);
    ASSERT_TRUE(marker.select(marker.shape(false), false).write_values(written));
    qvtSetFrameNumber(store, 200);
    for (const auto& name : point_groups)
    {
        EXPECT_EQ(attribute<std::uint64_t>(group(store, name), "NumSamples"), 200u) << name;
        for (const auto& channel : qvt::list_channels(group(store, name)))
            EXPECT_EQ(channel.shape(false).dimensions(), (indices{3, 1, 200})) << channel.name();
    }
    EXPECT_EQ(attribute<std::uint64_t>(group(store, "Data/AnalogsExport"), "NumSamples"), 2000u);
    for (const auto& channel : qvt::list_channels(group(store, "Data/AnalogsExport")))
        EXPECT_EQ(channel.shape(false).dimensions(), (indices{1, 1, 2000})) << channel.name();
    // Each component keeps its frames, the new ones holding the fill value.
    std::vector<double> values;
    ASSERT_TRUE(marker.read_values(values));
    ASSERT_EQ(values.size(), 600u);
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t f = 0; f < 200; ++f)
        {
            // After the resize a component spans 200 values: frame 0 of the second one moves from
            // position 100 to 200 but must still hold 100. Enlarging the buffer without moving the
            // components would fail here. The fill value is NaN, which equals nothing, hence
            // isnan.
            const double value = values[c * 200 + f];
            if (f < 100)
                EXPECT_EQ(value, static_cast<double>(c * 100 + f));
            else
                EXPECT_TRUE(std::isnan(value)) << c << ", " << f;
        }
    EXPECT_TRUE(errors().empty());
}

TEST_F(time_base, a_negative_frame_count_changes_nothing)
{
    ostrana::data_store store = acquisition_with_channels(100, 0, 10);
    // The call also passes a new ratio of 5. The header must still hold 10 afterwards, so the
    // count has to be checked before the ratio or any group is written.
    EXPECT_EQ(translate([&] { qvtSetFrameNumber(store, -1, 5); }).message, "The number of frames cannot be negative");
    EXPECT_EQ(attribute<std::int32_t>(group(store, "Header"), "NumberAnalogSamplesPerPointSample"), 10);
    EXPECT_EQ(attribute<std::uint64_t>(group(store, "Data/Markers"), "NumSamples"), 100u);
    EXPECT_EQ(attribute<std::uint64_t>(group(store, "Data/AnalogsExport"), "NumSamples"), 1000u);
}

TEST_F(time_base, a_first_frame_sets_the_start_of_every_group_and_channel)
{
    ostrana::data_store store = acquisition_with_channels(100, 2, 10);
    // Frame 50 at 100 Hz is 0.5 s. The start is a time, so the analog group gets the same 0.5 with
    // no ratio applied.
    qvtSetFirstFrame(store, 50);
    for (const auto& name : point_groups)
    {
        EXPECT_EQ(attribute<double>(group(store, name), "StartTime"), 0.5) << name;
        for (const auto& channel : qvt::list_channels(group(store, name)))
            EXPECT_EQ(attribute<double>(channel, "StartTime"), 0.5) << channel.name();
    }
    EXPECT_EQ(attribute<double>(group(store, "Data/AnalogsExport"), "StartTime"), 0.5);
    for (const auto& channel : qvt::list_channels(group(store, "Data/AnalogsExport")))
        EXPECT_EQ(attribute<double>(channel, "StartTime"), 0.5) << channel.name();
    EXPECT_TRUE(errors().empty());
}

TEST_F(time_base, markers_without_a_start_time_get_one_in_single_precision)
{
    ostrana::data_store store = acquisition_with_channels(10, 0, 1);
    // With the attribute gone, the setter has to create it and choose its type itself, which the
    // check on float32 pins down.
    group(store, "Data/Markers").delete_attribute("StartTime");
    qvtSetFirstFrame(store, 3);
    const ostrana::data_attribute start = group(store, "Data/Markers").retrieve_attribute("StartTime");
    EXPECT_EQ(start.type(), ostrana::dt_float32);
    EXPECT_EQ(start.read<float>(), 3.0f / 100.0f);
    // The getter multiplies the stored start by the rate in single precision and then widens the
    // product. The expected value repeats that arithmetic, since rounding need not give back
    // exactly 3.
    EXPECT_EQ(qvtGetFirstFrame(store), static_cast<double>(3.0f / 100.0f * 100.0f));
}

TEST_F(time_base, events_follow_the_start_only_when_asked)
{
    ostrana::data_store store = acquisition_with_channels(100, 0, 1);
    qvtSetFirstFrame(store, 10);
    const ostrana::data_set strikes = add_event_times(store, "RightFoot Strike", {0.25f, 0.75f});
    const ostrana::data_set offs = add_event_times(store, "LeftFoot Off", {0.5f});

    // Without the third argument the start moves from 0.1 to 0.3 s and the events keep their
    // times.
    qvtSetFirstFrame(store, 30);
    EXPECT_EQ(times_of(strikes), (std::vector<float>{0.25f, 0.75f}));

    // Giving the argument at all makes the events follow, whether it is 0 or 1. The frames are 60
    // and then 80, so the start moves by about 0.3 s and then 0.2 s.
    for (const int flag : {0, 1})
    {
        // Start and event times are read before the setter, because each round begins where the
        // last one ended.
        const float before = qvt::read_scalar<float>(group(store, "Data/Markers"), "StartTime");
        const std::vector<float> strike_times = times_of(strikes);
        const std::vector<float> off_times = times_of(offs);
        qvtSetFirstFrame(store, 60 + flag * 20, flag);
        // Computed in float from the stored start, as the times are compared exactly; a shift
        // worked out in double could differ in the last bit.
        const float delta = static_cast<float>(60 + flag * 20) / 100.0f - before;
        EXPECT_EQ(times_of(strikes), (std::vector<float>{strike_times[0] + delta, strike_times[1] + delta})) << flag;
        EXPECT_EQ(times_of(offs), (std::vector<float>{off_times[0] + delta})) << flag;
    }
}

TEST_F(time_base, an_acquisition_without_events_moves_its_start_all_the_same)
{
    ostrana::data_store store = acquisition_with_channels(100, 0, 1);
    // The flag asks for events to be moved, but there is no group to look in. The start must still
    // become 0.2 s, read back as frame 20.
    store.root().delete_group("Format/Events");
    qvtSetFirstFrame(store, 20, 1);
    EXPECT_EQ(qvtGetFirstFrame(store), 20.0);
}

TEST_F(time_base, a_missing_gap_is_created_as_an_int32)
{
    ostrana::data_store store = qvtNewAcquisition();
    group(store, "Header").delete_attribute("PointMaximumInterpolationGap");
    // A missing gap reads as 0 and raises nothing; the setter then creates the attribute, and the
    // getter returns it as a double.
    EXPECT_EQ(qvtGetMaxInterpolationGap(store), 0.0);
    qvtSetMaxInterpolationGap(store, 10);
    EXPECT_EQ(group(store, "Header").retrieve_attribute("PointMaximumInterpolationGap").type(), ostrana::dt_int32);
    EXPECT_EQ(qvtGetMaxInterpolationGap(store), 10.0);
}

} // namespace
