// Reading the channel groups, the header and the event sets for an export.
#include "export_layout.h"

#include "distinct_name.h"
#include "layout.h"
#include "parameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_map>

namespace c3d {
namespace {

constexpr std::array<point_kind, 5> point_kinds = {point_kind::angle, point_kind::force, point_kind::marker,
                                                   point_kind::moment, point_kind::power};

std::string shape_text(const dimensions& dims)
{
    std::string out = "[";
    for (std::size_t i = 0; i < dims.size(); ++i)
        out += (i == 0 ? "" : ", ") + std::to_string(dims[i]);
    return out + "]";
}

// A channel and where it comes in the order of its family.
struct ordered_channel
{
    std::optional<double> index;
    std::string path;
    export_channel channel;
};

// The channels of one group: sets of shape [components (or more), 1 (or more), samples].
void read_channels(engine& e, group_handle group, const std::string& path, std::int64_t components,
                   point_kind kind, std::vector<ordered_channel>& out)
{
    for (const auto& name : e.set_names(group))
    {
        set_handle set = e.find_set(group, name);
        if (set == nullptr)
            continue;
        const dimensions dims = e.shape(set);
        if (dims.size() != 3 || dims[0] < components || dims[1] < 1)
            throw failure("The channel '" + path + "/" + name + "' has the shape " + shape_text(dims) + ", not [" +
                          std::to_string(components) + ", 1, samples]");
        ordered_channel c;
        c.index = e.number(set, "RelativeSetIndex");
        c.path = path + "/" + name;
        export_channel& ch = c.channel;
        ch.set = set;
        ch.samples = static_cast<std::uint64_t>(dims[2]);
        ch.kind = kind;
        ch.label = trim(e.text(set, "Label").value_or(e.text(set, "DisplayName").value_or(name)));
        ch.description = trim(e.text(set, "Description").value_or(""));
        ch.unit = trim(e.text(set, "Units").value_or(e.text(set, "Unit").value_or("")));
        const double gain = e.number(set, "Gain").value_or(0.0);
        ch.gain = std::isfinite(gain) && std::fabs(gain) <= 32767 ? static_cast<std::int32_t>(gain) : 0;
        ch.identity = {name, e.text(set, names::original_name)};
        out.push_back(std::move(c));
    }
}

// Ascending index; a channel whose index, kind and label an earlier one holds already is a second
// set of the same channel (the split makes one per occurrence of a repeated label) and is left
// out. Two channels of one index and different labels or kinds have no place each in the file:
// refused, rather than one of them left out. Channels without an index come last, in the order
// found.
std::vector<export_channel> in_index_order(std::vector<ordered_channel> found)
{
    std::stable_sort(found.begin(), found.end(), [](const ordered_channel& a, const ordered_channel& b) {
        if (a.index.has_value() != b.index.has_value())
            return a.index.has_value();
        return a.index.has_value() && *a.index < *b.index;
    });
    std::vector<export_channel> out;
    const ordered_channel* previous = nullptr;
    for (auto& c : found)
    {
        if (c.index && previous != nullptr && previous->index && *c.index == *previous->index)
        {
            // The kept channel is the last of out: previous's own was moved there.
            if (c.channel.label == out.back().label && c.channel.kind == out.back().kind)
                continue;
            std::ostringstream index;
            index << *c.index;
            throw failure("The channels '" + previous->path + "' and '" + c.path + "' have the same RelativeSetIndex " +
                          index.str() + ": a file has one place for both. Number the channels without repeating "
                          "an index to export them");
        }
        out.push_back(std::move(c.channel));
        previous = &c;
    }
    return out;
}

const char* point_type_of(point_kind kind)
{
    switch (kind)
    {
    case point_kind::angle: return "angle";
    case point_kind::force: return "force";
    case point_kind::marker: return "marker";
    case point_kind::moment: return "moment";
    case point_kind::power: return "power";
    }
    return "";
}

// The kind after an indefinite article, as a message names it ("an angle", "a marker").
std::string a_point_type(point_kind kind)
{
    return (kind == point_kind::angle ? "an " : "a ") + std::string(point_type_of(kind));
}

// A file types its points by label (a label listed in POINT:ANGLES is an angle, ...): points of
// two kinds that share a label would be read back as one kind. A point whose label an earlier
// point of another kind holds is written under the first free name of label_1, label_2, ... (the
// names a reader gives repeated labels), the points of its kind and label all under that name.
void separate_labels_of_kinds(engine& e, std::vector<export_channel>& points)
{
    distinct_names names;
    for (const auto& c : points)
        names.take(c.label);
    std::unordered_map<std::string, point_kind> first_kind;
    std::map<std::pair<std::string, point_kind>, std::string> renamed;
    for (auto& c : points)
    {
        const auto [owner, first] = first_kind.try_emplace(c.label, c.kind);
        if (first || owner->second == c.kind)
            continue;
        auto [entry, fresh] = renamed.try_emplace({c.label, c.kind});
        if (fresh)
        {
            const std::string name = names.give(c.label); // the label itself is taken
            entry->second = name;
            e.warning(std::string("The label '") + c.label + "' names " + a_point_type(owner->second) + " and " +
                      a_point_type(c.kind) + ": the " + point_type_of(c.kind) + " is written as '" + name +
                      "', so that reading the file keeps the kind of each point");
        }
        c.label = entry->second;
    }
}

double finite_or(std::optional<double> value, double otherwise)
{
    return value && std::isfinite(*value) ? *value : otherwise;
}

std::uint64_t count_of(std::optional<double> value)
{
    const double v = finite_or(value, 0.0);
    return v > 0 ? static_cast<std::uint64_t>(v) : 0;
}

std::string without(std::string text, char c)
{
    text.erase(std::remove(text.begin(), text.end(), c), text.end());
    return text;
}

// An event set: its times and what the event detection (or the module's append) wrote with them.
void read_event_set(engine& e, group_handle events, const std::string& name, std::vector<export_event>& out)
{
    set_handle set = e.find_set(events, name);
    if (set == nullptr)
        return;
    export_event ev;
    ev.context = e.text(set, "Context").value_or("");
    ev.subject = e.text(set, "Subject").value_or("");
    ev.description = e.text(set, "Description").value_or("");
    // Without a "Label", the label is the name after the context (the name joins both without
    // their underscores).
    if (auto label = e.text(set, "Label"))
        ev.label = *label;
    else
    {
        const std::string context = without(ev.context, '_');
        ev.label = name.compare(0, context.size(), context) == 0 ? name.substr(context.size()) : name;
    }
    // "Icons" holds 0 for an event without icon id; its "Type" then does not name icon 0. An id
    // set as it is ("ExplicitIcons") is 0 when it says so.
    const double icons = finite_or(e.number(set, "Icons"), 0.0);
    ev.icon = icons >= -32768 && icons <= 32767 ? static_cast<std::int32_t>(icons) : 0;
    if (ev.icon == 0 && !e.has_attribute(set, names::explicit_icons))
    {
        const auto type = e.text(set, "Type");
        if (type && *type != "General")
            ev.icon = -1;
    }
    std::vector<float> times;
    try
    {
        times = e.read_all(set);
    }
    catch (const failure&)
    {
        throw failure("The event set 'Format/Events/" + name + "' cannot be read as times");
    }
    for (float time : times)
    {
        ev.time = time;
        out.push_back(ev);
    }
}

std::vector<export_event> read_events(engine& e, group_handle format)
{
    std::vector<export_event> out;
    group_handle events = e.find_group(format, "Events");
    if (events == nullptr)
        return out;
    for (const auto& name : e.set_names(events))
        read_event_set(e, events, name, out);
    std::stable_sort(out.begin(), out.end(), [](const export_event& a, const export_event& b) {
        return a.time < b.time || (!std::isnan(a.time) && std::isnan(b.time));
    });
    return out;
}

std::int64_t first_frame_of(double start_time, double rate)
{
    if (!(rate > 0) || !std::isfinite(rate) || !std::isfinite(start_time))
        return 1;
    const double first = std::round(start_time * rate) + 1;
    // Written from frame 1, the data would move against the event times: nothing is written.
    if (first < 1)
    {
        std::ostringstream text;
        text << "The acquisition starts at frame ";
        if (first > -1e15)
            text << static_cast<long long>(first);
        else
            text << first;
        text << " (" << start_time
             << " s), before frame 1, the first frame a C3D file can number: its data would be written from "
                "frame 1 while its events keep their times. Start it at frame 1 or later to export it";
        throw failure(text.str());
    }
    if (first > static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        throw failure("The acquisition starts at frame " + std::to_string(first) +
                      ", beyond the frame numbers of a C3D file");
    return static_cast<std::int64_t>(first);
}

std::uint32_t analog_ratio_of(engine& e, group_handle header, const export_layout& l, std::uint64_t analog_samples)
{
    const double stated = finite_or(header != nullptr ? e.number(header, "NumberAnalogSamplesPerPointSample")
                                                       : std::nullopt,
                                    0.0);
    if (stated >= 1 && stated <= 65535)
        return static_cast<std::uint32_t>(stated);
    if (l.analogs.empty())
        return 0;
    // A file of analog channels without samples per frame is one no reader takes.
    if (l.frames > 0 && analog_samples > 0 && analog_samples % l.frames == 0 && analog_samples / l.frames <= 65535)
        return static_cast<std::uint32_t>(analog_samples / l.frames);
    throw failure("The acquisition has " + std::to_string(l.analogs.size()) +
                  " analog channels but no number of analog samples per point frame: \"Format/Header\" gives none "
                  "and the analog channels hold " + std::to_string(analog_samples) + " samples for " +
                  std::to_string(l.frames) + " frames. Set the number of analog samples per frame to export them");
}

// Channels whose sets do not hold the file's count (a set that did not follow a change of the
// frame count) are padded with NaN or cut: one warning for each way, naming every such channel
// with what it holds. kind is "point" or "analog", unit "frames" or "samples".
void warn_of_uneven_channels(engine& e, const std::vector<export_channel>& channels, std::uint64_t count,
                             const std::string& kind, const std::string& unit)
{
    std::string padded;
    std::string cut;
    for (const auto& c : channels)
    {
        if (c.samples == count)
            continue;
        std::string& list = c.samples < count ? padded : cut;
        list += (list.empty() ? "'" : ", '") + c.label + "' (" + std::to_string(c.samples) + ")";
    }
    const std::string file = "the file's " + std::to_string(count) + " " + unit;
    if (!padded.empty())
        e.warning("The " + kind + " channels " + padded + " hold fewer " + unit + " than " + file +
                  ": the missing ones are written as NaN");
    if (!cut.empty())
        e.warning("The " + kind + " channels " + cut + " hold more " + unit + " than " + file +
                  ": those beyond are left out");
}

// The import's rotation set, or a segment group with its poses (what detect-rotations makes of it).
bool holds_rotations(engine& e, group_handle data)
{
    if (e.find_set(data, names::rotations_set) != nullptr)
        return true;
    group_handle segments = e.find_group(data, names::segments_path);
    if (segments == nullptr)
        return false;
    const auto children = e.group_names(segments);
    return std::any_of(children.begin(), children.end(), [&](const std::string& name) {
        group_handle segment = e.find_group(segments, name);
        return segment != nullptr && e.find_set(segment, names::pose_set) != nullptr;
    });
}

} // namespace

const char* point_group_name(point_kind kind)
{
    switch (kind)
    {
    case point_kind::angle: return "Angles";
    case point_kind::force: return "Forces";
    case point_kind::marker: return "Markers";
    case point_kind::moment: return "Moments";
    case point_kind::power: return "Powers";
    }
    return "";
}

export_layout read_export_layout(engine& e)
{
    export_layout l;
    group_handle format = e.find_group(names::format_group);
    group_handle data = format != nullptr ? e.find_group(format, names::data_group) : nullptr;
    if (data == nullptr)
        throw failure("The acquisition has no group \"Format/Data\" to export");

    // Points: the time base is the markers' (the module moves the first frame there), else that
    // of the first point group there is.
    std::vector<ordered_channel> points;
    group_handle timing = e.find_group(data, point_group_name(point_kind::marker));
    for (point_kind kind : point_kinds)
    {
        const std::string name = point_group_name(kind);
        group_handle group = e.find_group(data, name);
        if (group == nullptr)
            continue;
        if (timing == nullptr)
            timing = group;
        l.unit_parameter_set[static_cast<std::size_t>(kind)] = e.has_attribute(group, names::unit_parameter_set);
        read_channels(e, group, "Format/Data/" + name, 3, kind, points);
    }
    if (timing == nullptr)
        throw failure("The acquisition has no point group under \"Format/Data\" (Markers, Angles, Forces, Moments, "
                      "Powers): it is not laid out for an export");
    l.points = in_index_order(std::move(points));
    separate_labels_of_kinds(e, l.points);
    l.point_rate = finite_or(e.number(timing, "SampleRate"), 0.0);
    l.frames = count_of(e.number(timing, "NumSamples"));
    l.first_frame = first_frame_of(finite_or(e.number(timing, "StartTime"), 0.0), l.point_rate);

    std::uint64_t analog_samples = 0;
    if (group_handle analogs = e.find_group(data, "AnalogsExport"))
    {
        std::vector<ordered_channel> found;
        read_channels(e, analogs, "Format/Data/AnalogsExport", 1, point_kind::marker, found);
        l.analogs = in_index_order(std::move(found));
        l.analogs_found_by_own_name = !e.has_attribute(analogs, names::keeps_original_names);
        l.analog_rate = finite_or(e.number(analogs, "SampleRate"), 0.0);
        analog_samples = count_of(e.number(analogs, "NumSamples"));
    }

    group_handle header = e.find_group(format, names::header_group);
    l.analog_ratio = analog_ratio_of(e, header, l, analog_samples);
    if (!(l.analog_rate > 0))
        l.analog_rate = l.point_rate * l.analog_ratio;
    if (!l.analogs.empty() && analog_samples != l.frames * l.analog_ratio)
        e.warning("The analog channels hold " + std::to_string(analog_samples) + " samples, the file " +
                  std::to_string(l.frames) + " frames of " + std::to_string(l.analog_ratio) +
                  ": samples beyond are left out, missing ones written as NaN");
    warn_of_uneven_channels(e, l.points, l.frames, "point", "frames");
    warn_of_uneven_channels(e, l.analogs, l.frames * l.analog_ratio, "analog", "samples");
    if (header != nullptr)
    {
        const double gap = finite_or(e.number(header, "PointMaximumInterpolationGap"), 0.0);
        l.max_interpolation_gap = static_cast<std::int32_t>(std::clamp(gap, 0.0, 65535.0));
    }
    l.events = read_events(e, format);
    l.holds_rotations = holds_rotations(e, data);
    return l;
}

} // namespace c3d
