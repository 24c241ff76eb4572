// What the tests compare of a laid-out acquisition, read from the store as the Python module reads
// it: point channels over the five point groups and analog channels in "RelativeSetIndex" order
// (one set per index), rates, frames, event sets, the header and the metadata parameters.
#pragma once

#include "acquisition_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <tuple>

namespace c3d_testing {

// Turns a laid-out store into plain values that tests can compare and print. view_of walks
// "Format/Data" and "Format/Events": channels_of gathers channels with their index, in_index_order
// sorts them and drops the index, and event sets are keyed by name. metadata_of flattens
// "Format/Metadata" separately into one line of text per parameter. Equality treats NaN samples as
// equal, so gaps in the data don't make two matching views differ, and the stream operators
// describe a channel or event set in a failure message.
inline std::string trimmed(const std::string& text)
{
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    return last == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Takes the first text when the attribute holds several, and gives an empty string when texts_of
// returns none, so front() is never called on an empty list.
template <typename Object>
std::string text_of(const Object& object, const std::string& name)
{
    const strings all = texts_of(object, name);
    return all.empty() ? std::string() : all.front();
}

// Floats equal bit for bit, any NaN equal to any NaN.
inline bool same_values(const std::vector<float>& a, const std::vector<float>& b)
{
    // The four-iterator form also compares lengths: a vector that is only a prefix of the other is
    // unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); });
}

struct channel_view
{
    std::string group;
    std::string label;
    std::string description; // without the blanks that pad C3D texts
    std::string unit;
    std::int32_t gain = 0;
    std::vector<float> values;

    // Written out rather than defaulted because the vector's own == would make a channel with a
    // NaN sample unequal to itself.
    bool operator==(const channel_view& o) const
    {
        return std::tie(group, label, description, unit, gain) ==
                   std::tie(o.group, o.label, o.description, o.unit, o.gain) &&
               same_values(values, o.values);
    }
};

inline std::ostream& operator<<(std::ostream& out, const channel_view& c)
{
    return out << c.group << "/" << c.label << " '" << c.description << "' " << c.unit << " gain " << c.gain << " ("
               << c.values.size() << " values)";
}

struct event_view
{
    std::vector<float> times;
    strings attributes; // Context, Label, Subject, Description, Type, then the icon id
    bool operator==(const event_view& o) const { return same_values(times, o.times) && attributes == o.attributes; }
};

inline std::ostream& operator<<(std::ostream& out, const event_view& e)
{
    out << e.times.size() << " times:";
    for (float t : e.times)
        out << " " << t;
    for (const auto& a : e.attributes)
        out << " '" << a << "'";
    return out;
}

struct acquisition_view
{
    std::vector<channel_view> points;
    std::vector<channel_view> analogs;
    double point_rate = 0;
    double start_time = 0;
    std::uint64_t frames = 0;
    double analog_rate = 0;
    std::uint64_t analog_samples = 0;
    std::map<std::string, event_view> events;
};

// Appends to out, so one vector can be passed through several groups; the index is kept beside the
// channel for in_index_order to sort by.
inline void channels_of(const ostrana::data_group& group, const std::string& name,
                        std::vector<std::pair<std::uint64_t, channel_view>>& out)
{
    for (const auto& set_name : group.list_set_children_name())
    {
        const ostrana::data_set set = group.retrieve_set(set_name);
        const auto index = number_of<std::uint64_t>(set, "RelativeSetIndex");
        // The first set met with an index wins, also across earlier calls on the same out. If one
        // group gave index 4, a set with index 4 in a later group is skipped before its values are
        // read.
        if (std::any_of(out.begin(), out.end(), [&](const auto& c) { return c.first == index; }))
            continue;
        channel_view c;
        c.group = name;
        c.label = text_of(set, "Label");
        c.description = trimmed(text_of(set, "Description"));
        c.unit = set.exists_attribute("Units") ? text_of(set, "Units") : text_of(set, "Unit");
        c.gain = number_of<std::int32_t>(set, "Gain");
        set.read_values(c.values);
        out.emplace_back(index, std::move(c));
    }
}

inline std::vector<channel_view> in_index_order(std::vector<std::pair<std::uint64_t, channel_view>> found)
{
    // Indices are unique after channels_of, so the unstable sort still gives one definite order.
    // Gaps close up: indices 7, 0, 3 end at positions 2, 0, 1, so a position in the result need
    // not equal the index.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<channel_view> out;
    for (auto& f : found)
        out.push_back(std::move(f.second));
    return out;
}

inline acquisition_view view_of(const ostrana::data_group& root)
{
    acquisition_view v;
    const ostrana::data_group data = root.retrieve_group("Format/Data");
    std::vector<std::pair<std::uint64_t, channel_view>> points;
    // All point groups share one vector, which makes an index unique over the groups together.
    for (const auto& [group, type] : point_groups)
        channels_of(data.retrieve_group(group), group, points);
    v.points = in_index_order(std::move(points));
    const ostrana::data_group markers = data.retrieve_group("Markers");
    v.point_rate = number_of<double>(markers, "SampleRate");
    v.start_time = number_of<double>(markers, "StartTime");
    v.frames = number_of<std::uint64_t>(markers, "NumSamples");

    const ostrana::data_group analogs = data.retrieve_group("AnalogsExport");
    // A fresh vector, since analog indices are counted apart: analog 0 must not be dropped because
    // a point has index 0.
    std::vector<std::pair<std::uint64_t, channel_view>> found;
    channels_of(analogs, "AnalogsExport", found);
    v.analogs = in_index_order(std::move(found));
    v.analog_rate = number_of<double>(analogs, "SampleRate");
    v.analog_samples = number_of<std::uint64_t>(analogs, "NumSamples");

    const ostrana::data_group events = root.retrieve_group("Format/Events");
    for (const auto& name : events.list_set_children_name())
    {
        const ostrana::data_set set = events.retrieve_set(name);
        event_view e;
        set.read_values(e.times);
        for (const char* a : {"Context", "Label", "Subject", "Description", "Type"})
            e.attributes.push_back(text_of(set, a));
        std::vector<std::int32_t> icons;
        // The icon is optional, but an entry is pushed either way, so attributes has six entries
        // and positions stay comparable. Only the first icon id is kept.
        if (set.exists_attribute("Icons"))
            set.retrieve_attribute("Icons").read_values(icons);
        e.attributes.push_back(icons.empty() ? "none" : std::to_string(icons.front()));
        v.events[name] = std::move(e);
    }
    return v;
}

// A parameter as text: element type, shape, values (texts without their padding blanks).
inline std::string parameter_text(const ostrana::data_attribute& a)
{
    std::string out = std::to_string(static_cast<int>(a.type())) + " [";
    const ostrana::data_shape shape = a.shape();
    // Each dimension is followed by a blank, so 3 by 2 reads "[3 2 ]" and a shape without
    // dimensions "[]".
    for (auto d : shape.dimensions())
        out += std::to_string(d) + " ";
    out += "]";
    // Texts return here because everything below reads the values as double.
    if (a.type() == ostrana::dt_string)
    {
        strings texts;
        a.read_values(texts);
        for (const auto& t : texts)
            out += " '" + trimmed(t) + "'";
        return out;
    }
    std::vector<double> values;
    a.read_values(values);
    for (double v : values)
    {
        char number[32];
        // Nine significant digits tell any two 32-bit floats apart, but longer integers are
        // rounded: 1234567891 prints as 1.23456789e+09. The longest result, with blank, sign and
        // exponent, fits well within 32 characters.
        std::snprintf(number, sizeof number, " %.9g", v);
        out += number;
    }
    return out;
}

// GROUP:NAME -> parameter_text, over the groups of "Format/Metadata".
inline std::map<std::string, std::string> metadata_of(const ostrana::data_group& root)
{
    std::map<std::string, std::string> out;
    const ostrana::data_group metadata = root.retrieve_group("Format/Metadata");
    for (const auto& group : metadata.list_group_children_name())
    {
        const ostrana::data_group g = metadata.retrieve_group(group);
        // Only attributes directly on each child group are listed; groups nested deeper are not
        // visited.
        for (const auto& name : g.list_attributes_name())
            out[group + ":" + name] = parameter_text(g.retrieve_attribute(name));
    }
    return out;
}

} // namespace c3d_testing
