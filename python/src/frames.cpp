// Frames, frequencies and the interpolation gap: the time base of the acquisition, kept in the
// "NumSamples", "SampleRate" and "StartTime" attributes of the channel groups and their sets.
#include "binding.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// The frame convention's group: first and last frames come from the markers.
const std::string markers_group = fmt::format("{}/{}", qvt::layout::data_group, qvt::layout::markers);

std::string group_path(const std::string& name)
{
    return fmt::format("{}/{}", qvt::layout::data_group, name);
}

// Writes value into the attribute of the group and of every channel it lists, where they have
// it (the store logs the others, a missing group included).
template <typename T>
void write_to_group_and_channels(const ostrana::data_group& group, const char* attribute, const T& value)
{
    qvt::write_scalar(group, attribute, value);
    for (const auto& channel : qvt::list_channels(group))
        qvt::write_scalar(channel, attribute, value);
}

// The point rate and frame count getters of an imported acquisition read its raw sets: they
// follow the setters (the sets themselves are neither resized nor resampled).
template <typename T>
void write_to_imported_set(const ostrana::data_group& root, const char* path, const char* attribute, const T& value)
{
    if (root.exists_set(path))
        qvt::write_scalar(root.retrieve_set(path), attribute, value);
}

// The markers' start time in seconds; 0 where the acquisition has none (no markers group, or no
// start set yet).
float stored_start_time(ostrana::data_store acquisition)
{
    const ostrana::data_group root = acquisition.root();
    if (!root.exists_group(markers_group))
        return 0.0f;
    const ostrana::data_group markers = root.retrieve_group(markers_group);
    return markers.exists_attribute(qvt::layout::start_time) ? qvt::read_scalar<float>(markers, qvt::layout::start_time)
                                                             : 0.0f;
}

// The event sets under "Format/Events" with their times moved by delta, each time checked as
// qvtAppendEvent checks it; an acquisition without the group has no event to move.
std::vector<std::pair<ostrana::data_set, std::vector<float>>> shifted_event_times(ostrana::data_store acquisition,
                                                                                  float delta)
{
    std::vector<std::pair<ostrana::data_set, std::vector<float>>> shifted;
    const ostrana::data_group root = acquisition.root();
    if (!root.exists_group(qvt::layout::events_group))
        return shifted;
    for (auto& events : qvt::list_channels(root.retrieve_group(qvt::layout::events_group)))
    {
        std::vector<float> times;
        if (!events.read_values(times))
            continue;
        for (auto& time : times)
            time = qvt::checked_event_time(static_cast<double>(time) + delta);
        shifted.emplace_back(std::move(events), std::move(times));
    }
    return shifted;
}

// The first frame is StartTime x SampleRate of the markers, in single precision: the new start
// is first / rate, refused before any write when the rate cannot give one, or when an event it
// moves would leave the single-precision times.
void set_first_frame(ostrana::data_store acquisition, int first, bool move_events)
{
    ostrana::data_group markers = acquisition.root().retrieve_group(markers_group);
    const auto rate = qvt::read_scalar<float>(markers, qvt::layout::sample_rate);
    if (rate == 0.0f || !std::isfinite(rate))
        throw qvt::swig_error(qvt::runtime_error,
                              fmt::format("Impossible to set the first frame with a point rate of {}: set the rate "
                                          "with qvtSetFrequency first",
                                          rate));
    const float old_start = stored_start_time(acquisition);
    const float start = static_cast<float>(first) / rate;
    // A tiny rate (read from a file, or set for an early first frame) may leave the time infinite.
    if (!std::isfinite(start))
        throw qvt::swig_error(qvt::runtime_error,
                              fmt::format("Impossible to set the first frame {} at the point rate {}: its start time "
                                          "({} / {} s) is beyond the single-precision numbers",
                                          first, rate, first, rate));
    const auto events = move_events ? shifted_event_times(acquisition, start - old_start)
                                    : std::vector<std::pair<ostrana::data_set, std::vector<float>>>();
    qvt::write_or_create_scalar(markers, qvt::layout::start_time, start);
    for (const auto& [set, times] : events)
        set.select(set.shape(false), false).write_values(times);
    const ostrana::data_group root = acquisition.root();
    for (const auto& name : qvt::layout::point_group_names())
        write_to_group_and_channels(root.retrieve_group(group_path(name)), qvt::layout::start_time, start);
    write_to_group_and_channels(root.retrieve_group(qvt::layout::analogs_export_group), qvt::layout::start_time, start);
}

} // namespace

double qvtGetFirstFrame(ostrana::data_store acquisition)
{
    const ostrana::data_group markers = acquisition.root().retrieve_group(markers_group);
    const auto rate = qvt::read_scalar<float>(markers, qvt::layout::sample_rate);
    const auto start = qvt::read_scalar<float>(markers, qvt::layout::start_time);
    return static_cast<double>(rate * start);
}

double qvtGetLastFrame(ostrana::data_store acquisition)
{
    const ostrana::data_group markers = acquisition.root().retrieve_group(markers_group);
    const auto frames = static_cast<float>(qvt::read_scalar<std::uint64_t>(markers, qvt::layout::num_samples));
    const auto rate = qvt::read_scalar<float>(markers, qvt::layout::sample_rate);
    const auto start = qvt::read_scalar<float>(markers, qvt::layout::start_time);
    return static_cast<double>(rate * start + frames - 1.0f);
}

double qvtGetMaxInterpolationGap(ostrana::data_store acquisition)
{
    return qvt::read_scalar<std::int32_t>(acquisition.root().retrieve_group(qvt::layout::header_group),
                                          qvt::layout::max_interpolation_gap);
}

void qvtSetMaxInterpolationGap(ostrana::data_store acquisition, int gap)
{
    qvt::check_interpolation_gap(gap);
    qvt::write_or_create_scalar(qvt::retrieve_group_path(acquisition.root(), qvt::layout::header_group),
                                qvt::layout::max_interpolation_gap, std::int32_t{gap});
}

void qvtSetFrameNumber(ostrana::data_store acquisition, int frames)
{
    qvt::resize_point_channels(acquisition, frames);
    write_to_imported_set(acquisition.root(), qvt::layout::imported_points_set, qvt::layout::num_samples,
                          static_cast<std::uint64_t>(frames));
    // The analog channels follow: new samples hold NaN.
    const double samples = static_cast<double>(frames) * qvtGetAnalogSampleNumberPerFrame(acquisition);
    qvt::set_analogs_export_samples(acquisition, static_cast<std::uint64_t>(qvt::whole_count(samples)));
}

void qvtSetFrameNumber(ostrana::data_store acquisition, int frames, int samples_per_frame)
{
    // A refused count changes nothing, the ratio included.
    qvt::check_frame_count(frames);
    qvtSetAnalogSampleNumberPerFrame(acquisition, samples_per_frame);
    qvtSetFrameNumber(acquisition, frames);
}

void qvtSetFrequency(ostrana::data_store acquisition, double rate)
{
    // Without analog samples per frame (a store that is no acquisition) the rate alone counts.
    qvt::check_point_rate(rate, std::max(qvtGetAnalogSampleNumberPerFrame(acquisition), 1.0),
                          stored_start_time(acquisition));
    const ostrana::data_group root = acquisition.root();
    for (const auto& name : qvt::layout::point_group_names())
        write_to_group_and_channels(root.retrieve_group(group_path(name)), qvt::layout::sample_rate, rate);
    const double analog_rate = rate * qvtGetAnalogSampleNumberPerFrame(acquisition);
    write_to_group_and_channels(root.retrieve_group(qvt::layout::analogs_export_group), qvt::layout::sample_rate,
                                analog_rate);
    write_to_imported_set(root, qvt::layout::imported_points_set, qvt::layout::sample_rate, rate);
    write_to_imported_set(root, qvt::layout::imported_analogs_set, qvt::layout::sample_rate, analog_rate);
}

void qvtSetFirstFrame(ostrana::data_store acquisition, int first)
{
    set_first_frame(acquisition, first, false);
}

void qvtSetFirstFrame(ostrana::data_store acquisition, int first, int)
{
    // The third argument asks for the events to follow, whatever its value.
    set_first_frame(acquisition, first, true);
}
