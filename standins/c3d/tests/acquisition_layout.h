// Acquisitions laid out as the Python module lays them out, for the tests of the export and the
// export tool: after an import (the point groups and "AnalogsExport" split from the imported
// sets, the attributes the module adds, events and rotations detected), and created from nothing
// (the initial tree, channels made as the module's channel functions make them, then rates,
// values, a first frame and events as a script would set them).
#pragma once

#include "c3d_test_support.h"

#include <ostrana/data_exporter.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace c3d_testing {

using strings = std::vector<std::string>;

// Point groups and the point type each receives, in the module's order.
inline const std::pair<const char*, const char*> point_groups[] = {
    {"Angles", "angle"}, {"Forces", "force"}, {"Markers", "marker"}, {"Moments", "moment"}, {"Powers", "power"}};

template <typename Object>
strings texts_of(const Object& object, const std::string& name)
{
    strings out;
    if (object && object.exists_attribute(name))
        object.retrieve_attribute(name).read_values(out);
    return out;
}

template <typename Object>
void put_text(Object object, const std::string& name, const std::string& value)
{
    object.create_attribute(name, ostrana::data_shape(), ostrana::dt_string).write(value.c_str());
}

template <typename T, typename Object>
void put_scalar(Object object, const std::string& name, ostrana::data_type type, const T& value)
{
    object.create_attribute(name, ostrana::data_shape(), type).write(value);
}

// ---- After an import --------------------------------------------------------------------------

// How the channel sets hold their values: copies (split-set, what the module runs) or region
// references into the imported sets (slice-set).
enum class channel_sets
{
    copies,
    references,
};

inline const char* split_callable(channel_sets kind)
{
    return kind == channel_sets::copies ? "zandok.data-modifier.split-set" : "zandok.data-modifier.slice-set";
}

// The time base of an imported set on a group that has none of its own.
inline void take_time_base(ostrana::data_group group, const ostrana::data_set& imported_set)
{
    for (const char* name : {"StartTime", "NumSamples", "SampleRate"})
        if (!group.exists_attribute(name) && imported_set.exists_attribute(name))
            group.copy_attribute(imported_set.retrieve_attribute(name));
}

// One point group: the labels of the points of its type as the label filter, then "DeviceType"
// and the descriptions of POINT:DESCRIPTIONS by "RelativeSetIndex".
inline void split_point_group(ostrana::data_group root, const std::string& group, const std::string& type,
                              channel_sets kind)
{
    const ostrana::data_set points =
        root.exists_set("Format/Data/Points") ? root.retrieve_set("Format/Data/Points") : ostrana::data_set();
    const strings labels = texts_of(points, "Labels");
    const strings types = texts_of(points, "Types");
    // Each label once: the split takes every channel of a label.
    strings filter;
    for (std::size_t j = 0; j < types.size() && j < labels.size(); ++j)
        if (types[j] == type && std::find(filter.begin(), filter.end(), labels[j]) == filter.end())
            filter.push_back(labels[j]);
    const std::string path = "Format/Data/" + group;
    if (filter.empty())
    {
        ostrana::data_group made = root.create_group(path);
        if (points)
            take_time_base(made, points);
        put_text(made, "DeviceType", "Mocap");
        return;
    }
    evaluate(root, {{"callable_unit", split_callable(kind)},
                    {"SourceSet", "Format/Data/Points"},
                    {"LabelsFilter", filter},
                    {"DestinationGroup", path},
                    {"SourceAttributesSplit",
                     strings{"Units", "Unit", "Types", "MetricType", "Labels", "Label", "Descriptions", "Description"}}});
    ostrana::data_group g = root.retrieve_group(path);
    // A label that a point of another type shares brings that point in too: it goes.
    for (const auto& name : g.list_set_children_name())
    {
        std::string metric;
        ostrana::data_set set = g.retrieve_set(name);
        if (set.exists_attribute("MetricType"))
            set.retrieve_attribute("MetricType").read(metric);
        if (metric != type)
            g.delete_set(name);
    }
    put_text(g, "DeviceType", "Mocap");
    const strings descriptions = root.exists_group("Format/Metadata/POINT")
                                     ? texts_of(root.retrieve_group("Format/Metadata/POINT"), "DESCRIPTIONS")
                                     : strings();
    for (const auto& name : g.list_set_children_name())
    {
        ostrana::data_set set = g.retrieve_set(name);
        if (!set.exists_attribute("RelativeSetIndex"))
            continue;
        std::uint64_t index = 0;
        set.retrieve_attribute("RelativeSetIndex").read(index);
        put_text(set, "Description", index < descriptions.size() ? descriptions[index] : std::string());
    }
}

inline void split_analog_group(ostrana::data_group root, channel_sets kind)
{
    evaluate(root, {{"callable_unit", split_callable(kind)},
                    {"SourceSet", "Format/Data/Analogs"},
                    {"SourceAttributesSplit", strings{"Units", "Unit", "Gain", "Gain", "Scales", "Scale", "Descriptions",
                                                      "Description", "Labels", "Label", "Scale", "Scale", "Offsets",
                                                      "Offset", "Types", "MetricType"}},
                    {"DestinationGroup", "Format/Data/AnalogsExport"}});
    if (!root.exists_group("Format/Data/AnalogsExport"))
        return;
    ostrana::data_group g = root.retrieve_group("Format/Data/AnalogsExport");
    if (root.exists_set("Format/Data/Analogs"))
        take_time_base(g, root.retrieve_set("Format/Data/Analogs"));
    put_text(g, "DeviceType", "ADC");
    // Each channel keeps the name the read gave it, which the force platforms find it by.
    for (const auto& name : g.list_set_children_name())
        put_text(g.retrieve_set(name), "OriginalName", name);
    put_scalar(g, "KeepsOriginalNames", ostrana::dt_int32, std::int32_t{1});
}

// The channels of the groups (those that exist) in ascending "RelativeSetIndex", equal ones in
// listing order.
inline std::vector<ostrana::data_set> channels_in_index_order(ostrana::data_group root, const strings& groups)
{
    std::vector<std::pair<std::uint64_t, ostrana::data_set>> keyed;
    for (const auto& path : groups)
    {
        if (!root.exists_group(path))
            continue;
        ostrana::data_group g = root.retrieve_group(path);
        for (const auto& name : g.list_set_children_name())
        {
            ostrana::data_set set = g.retrieve_set(name);
            std::uint64_t index = 0;
            if (set.exists_attribute("RelativeSetIndex"))
                set.retrieve_attribute("RelativeSetIndex").read(index);
            keyed.emplace_back(index, set);
        }
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ostrana::data_set> out;
    for (auto& [index, set] : keyed)
        out.push_back(set);
    return out;
}

inline strings point_group_paths()
{
    strings paths;
    for (const auto& [group, type] : point_groups)
        paths.push_back(std::string("Format/Data/") + group);
    return paths;
}

// What the module's reader does after the import: the failed status of the rotation detection,
// or of a missing "Format/Metadata", which fail the reading. For files whose every label names a
// set: the module numbers the channels again when the split leaves one out, this copy does not
// (damaged files go through the module's own layout, in python/tests).
inline pembrix::status lay_out_as_read(ostrana::data_group root, channel_sets kind = channel_sets::copies)
{
    for (const auto& [group, type] : point_groups)
        split_point_group(root, group, type, kind);
    split_analog_group(root, kind);
    if (pembrix::status s = detect_rotations(root); !s)
        return s;
    detect_events(root);
    put_text(root.retrieve_group("Format/Events"), "DeviceType", "EventToExport");
    if (!root.exists_group("Format/Metadata"))
        return pembrix::status(1, std::generic_category(), {"no Format/Metadata"});
    put_text(root.retrieve_group("Format/Metadata"), "DeviceType", "Metadata");
    return {};
}

// Imports a file and lays it out as the module's reader does.
inline pembrix::status read_acquisition(ostrana::data_group root, const std::string& path,
                                        channel_sets kind = channel_sets::copies)
{
    if (pembrix::status s = ostrana_testing::import_c3d_file(root, path); !s)
        return s;
    return lay_out_as_read(root, kind);
}

// ---- Created from nothing ---------------------------------------------------------------------

inline void create_channel_group(ostrana::data_group data, const std::string& name, const std::string& device)
{
    ostrana::data_group g = data.create_group(name);
    put_text(g, "DeviceType", device);
    put_scalar(g, "NumSamples", ostrana::dt_int64, std::int64_t{0});
    put_scalar(g, "SampleRate", ostrana::dt_float64, 0.0);
    put_scalar(g, "StartTime", ostrana::dt_float64, 0.0);
}

template <typename T, typename Object>
T number_of(const Object& object, const std::string& name)
{
    T value{};
    if (object.exists_attribute(name))
        object.retrieve_attribute(name).read(value);
    return value;
}

// A channel as the module creates one: a float64 set [3 or 1, 1, NumSamples] of the group with
// "Description", "RelativeSetIndex", "Label", "Unit", "SampleRate", "StartTime".
inline ostrana::data_set create_channel(ostrana::data_group group, const std::string& name, std::int32_t index,
                                        const std::string& description)
{
    const auto frames = static_cast<std::int64_t>(number_of<std::uint64_t>(group, "NumSamples"));
    std::string device;
    group.retrieve_attribute("DeviceType").read(device);
    ostrana::data_set set =
        group.create_set(name, ostrana::data_shape{device == "Mocap" ? 3 : 1, 1, frames}, ostrana::dt_float64);
    put_text(set, "Description", description);
    put_scalar(set, "RelativeSetIndex", ostrana::dt_int32, index);
    put_text(set, "Label", name);
    put_text(set, "Unit", "Unknown");
    put_scalar(set, "SampleRate", ostrana::dt_float64, number_of<double>(group, "SampleRate"));
    put_scalar(set, "StartTime", ostrana::dt_float64, number_of<double>(group, "StartTime"));
    return set;
}

// The tree of a new acquisition with its points (unnamed markers) and analog channels, F frames
// and R analog samples per frame.
inline void lay_out_new_acquisition(ostrana::data_group root, int points, int frames, int analogs, int ratio)
{
    root.create_group("Format");
    ostrana::data_group data = root.create_group("Format/Data");
    root.create_group("Format/Metadata");
    put_scalar(root.create_group("Format/Metadata/ANALOG"), "BITS", ostrana::dt_int32, std::int32_t{12});
    ostrana::data_group header = root.create_group("Format/Header");
    for (const char* name : {"NumberAnalogSamplesPerPointSample", "PointMaximumInterpolationGap",
                             "TotalAnalogSamplesPer3dSample"})
        put_scalar(header, name, ostrana::dt_int32, std::int32_t{0});
    put_text(root.create_group("Format/Events"), "DeviceType", "EventToExport");
    for (const auto& [group, type] : point_groups)
        create_channel_group(data, group, "Mocap");
    create_channel_group(data, "AnalogsExport", "EMG");

    for (const auto& [group, type] : point_groups)
        data.retrieve_group(group).retrieve_attribute("NumSamples").write(static_cast<std::uint64_t>(frames));
    header.retrieve_attribute("NumberAnalogSamplesPerPointSample").write(std::int32_t{ratio});
    ostrana::data_group analog = data.retrieve_group("AnalogsExport");
    analog.retrieve_attribute("NumSamples").write(static_cast<std::int64_t>(frames) * ratio);

    ostrana::data_group markers = data.retrieve_group("Markers");
    for (int i = 0; i < points; ++i)
        put_text(create_channel(markers, "unamed_" + std::to_string(i), i, ""), "MetricType", "marker");
    for (int i = 0; i < analogs; ++i)
    {
        ostrana::data_set set = create_channel(analog, "unamed_" + std::to_string(i), i, "");
        put_scalar(set, "Gain", ostrana::dt_int32, std::int32_t{0});
        put_scalar(set, "Offset", ostrana::dt_float32, 0.0F);
        put_scalar(set, "Scale", ostrana::dt_float32, 1.0F);
        put_text(set, "MetricType", "Analog");
    }
}

// The point rate, on the point groups and their channels; the analog rate follows the ratio.
inline void set_frequency(ostrana::data_group root, double rate)
{
    ostrana::data_group data = root.retrieve_group("Format/Data");
    auto write_rate = [](ostrana::data_group g, double value) {
        g.retrieve_attribute("SampleRate").write(value);
        for (const auto& name : g.list_set_children_name())
            g.retrieve_set(name).retrieve_attribute("SampleRate").write(value);
    };
    for (const auto& [group, type] : point_groups)
        write_rate(data.retrieve_group(group), rate);
    const auto ratio = number_of<std::int32_t>(root.retrieve_group("Format/Header"), "NumberAnalogSamplesPerPointSample");
    write_rate(data.retrieve_group("AnalogsExport"), rate * ratio);
}

// The first frame as the module numbers it (from 0): only the markers' "StartTime" moves.
inline void set_first_frame(ostrana::data_group root, int first)
{
    ostrana::data_group markers = root.retrieve_group("Format/Data/Markers");
    const float rate = static_cast<float>(number_of<double>(markers, "SampleRate"));
    markers.retrieve_attribute("StartTime").write(static_cast<float>(first) / rate);
}

// An event appended as the module appends one: the set of context + label (underscores removed)
// with "Context", "Icons", "Subject", "Description", "Type", and the time in order.
inline void append_event(ostrana::data_group root, const std::string& label, float time, const std::string& context,
                         const std::string& subject = "", const std::string& description = "", int id = -1)
{
    ostrana::data_group events = root.retrieve_group("Format/Events");
    std::string name = context + label;
    std::erase(name, '_');
    ostrana::data_set set = events.exists_set(name) ? events.retrieve_set(name)
                                                    : events.create_set(name, ostrana::data_shape{0}, ostrana::dt_float32);
    if (!set.exists_attribute("Context"))
        put_text(set, "Context", context);
    if (!set.exists_attribute("Icons"))
        set.create_attribute("Icons", ostrana::data_shape{1}, ostrana::dt_int32)
            .write_values(std::vector<std::int32_t>{id == -1 ? 0 : id});
    if (!set.exists_attribute("Subject"))
        put_text(set, "Subject", subject);
    if (!set.exists_attribute("Description"))
        put_text(set, "Description", description);
    if (!set.exists_attribute("Type"))
    {
        static const char* const names[] = {"General", "Foot Strike", "Foot Off"};
        const strings strikes = {"Foot_Strike", "FS", "FootStrike", "Foot Strike"};
        const strings offs = {"Foot_Off", "FO", "FootOff", "Foot Off"};
        std::string type = label;
        if (id >= 0 && id <= 2)
            type = names[id];
        else if (std::find(strikes.begin(), strikes.end(), label) != strikes.end())
            type = "Foot Strike";
        else if (std::find(offs.begin(), offs.end(), label) != offs.end())
            type = "Foot Off";
        put_text(set, "Type", type);
    }
    std::vector<float> times;
    set.read_values(times);
    times.insert(std::upper_bound(times.begin(), times.end(), time), time);
    const std::uint64_t size = times.size();
    set.resize(&size, 1);
    set.select(set.shape(false), false).write_values(times);
}

// Values a script would write: exact in float32, different for each point, component and frame;
// some points without coordinates (NaN).
inline double point_value(std::size_t point, int component, std::uint64_t frame)
{
    if (point % 7 == 3 && frame % 5 == 2)
        return std::numeric_limits<double>::quiet_NaN();
    return 1000.0 * static_cast<double>(point) + 100.0 * component + 0.5 * static_cast<double>(frame) + 0.25;
}

inline double analog_value(std::size_t channel, std::uint64_t sample)
{
    return 10.0 * static_cast<double>(channel) - 0.125 * static_cast<double>(sample);
}

inline void write_channel(ostrana::data_set set, const std::vector<double>& values)
{
    set.select(set.shape(false), false).write_values(values);
}

// A new acquisition as a script makes it: markers and angles with labels, descriptions and units,
// analog channels with gains, point_value and analog_value in every channel, a rate, a first
// frame and events.
struct scripted_acquisition
{
    int markers = 3;
    int angles = 1;
    int frames = 20;
    int analogs = 2;
    int ratio = 4;
    double rate = 100;
    int first_frame = 10; // as the module numbers it: the file's first frame is one more
};

// More than 255 points and analog channels: their lists continue in numbered parameters.
inline constexpr scripted_acquisition many_channels{.markers = 300, .angles = 2, .frames = 4, .analogs = 260, .ratio = 1};

inline std::string numbered(const char* prefix, int n)
{
    std::string digits = std::to_string(n);
    return prefix + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

struct scripted_event
{
    const char* label;
    float time;
    const char* context;
    const char* subject;
    const char* description;
    int id;
};

inline const scripted_event scripted_events[] = {
    {"Foot_Strike", 0.25F, "Left", "", "", -1},
    {"Foot_Strike", 0.15F, "Left", "", "", -1},
    {"Foot Off", 0.2F, "Right", "Pat", "toe off", 2},
    {"Start", 0.125F, "General", "", "", 0},
};

inline void build_scripted_acquisition(ostrana::data_group root, const scripted_acquisition& a)
{
    lay_out_new_acquisition(root, a.markers, a.frames, a.analogs, a.ratio);
    ostrana::data_group data = root.retrieve_group("Format/Data");
    ostrana::data_group markers = data.retrieve_group("Markers");
    ostrana::data_group angles = data.retrieve_group("Angles");
    for (int i = 0; i < a.angles; ++i)
        put_text(create_channel(angles, numbered("A", i), a.markers + i, ""), "MetricType", "angle");
    set_frequency(root, a.rate);
    set_first_frame(root, a.first_frame);

    auto fill_point = [&](ostrana::data_set set, const std::string& label, const std::string& unit) {
        const auto index = number_of<std::uint64_t>(set, "RelativeSetIndex");
        put_text(set, "Label", label);
        put_text(set, "Unit", unit);
        put_text(set, "Description", "point " + std::to_string(index));
        std::vector<double> values;
        for (int c = 0; c < 3; ++c)
            for (int f = 0; f < a.frames; ++f)
                values.push_back(point_value(index, c, static_cast<std::uint64_t>(f)));
        write_channel(set, values);
    };
    for (int i = 0; i < a.markers; ++i)
        fill_point(markers.retrieve_set("unamed_" + std::to_string(i)), numbered("M", i), "mm");
    for (int i = 0; i < a.angles; ++i)
        fill_point(angles.retrieve_set(numbered("A", i)), numbered("A", i), "deg");

    ostrana::data_group analog = data.retrieve_group("AnalogsExport");
    for (int i = 0; i < a.analogs; ++i)
    {
        ostrana::data_set set = analog.retrieve_set("unamed_" + std::to_string(i));
        put_text(set, "Label", numbered("EMG", i));
        put_text(set, "Unit", "V");
        put_text(set, "Description", "muscle " + std::to_string(i));
        set.retrieve_attribute("Gain").write(std::int32_t{i % 6});
        std::vector<double> values;
        for (int s = 0; s < a.frames * a.ratio; ++s)
            values.push_back(analog_value(static_cast<std::size_t>(i), static_cast<std::uint64_t>(s)));
        write_channel(set, values);
    }
    for (const auto& ev : scripted_events)
        append_event(root, ev.label, ev.time, ev.context, ev.subject, ev.description, ev.id);
}

// Exports the group to a file through the exporter, as the module's write does.
inline pembrix::status export_file(ostrana::data_group group, const std::string& path)
{
    pembrix::io_file file;
    file.open(path, pembrix::io_device::out | pembrix::io_device::trunc);
    pembrix::status s = ostrana::data_exporter(&file, "org.c3d.c3d").write(group);
    file.close();
    return s;
}

} // namespace c3d_testing
