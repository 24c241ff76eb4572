// Acquisitions built for the C++ suites straight through the data library, so that the module's
// helpers are checked against stores they did not make themselves.
#pragma once

#include <ostrana/data_group.h>
#include <ostrana/data_set.h>
#include <ostrana/data_shape.h>
#include <ostrana/data_store.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fixtures {

// The value a fixture channel holds at component c, frame f: base + 1000 c + f.
inline double channel_value(double base, std::int64_t component, std::int64_t frame)
{
    return base + 1000.0 * static_cast<double>(component) + static_cast<double>(frame);
}

// A float64 set of dims ([components, 1, frames]) filled with channel_value, with
// "RelativeSetIndex" (int32) when index is given, "Label" (the name unless told) and "Unit".
inline ostrana::data_set add_channel(ostrana::data_group group, const std::string& name, std::optional<std::int32_t> index,
                                     std::vector<std::int64_t> dims, double base = 0.0,
                                     std::optional<std::string> label = std::nullopt, const std::string& unit = "mm")
{
    ostrana::data_set set = group.create_set(name, ostrana::data_shape(dims), ostrana::dt_float64);
    const std::int64_t frames = dims.back();
    std::int64_t components = 1;
    for (std::size_t i = 0; i + 1 < dims.size(); ++i)
        components *= dims[i];
    std::vector<double> values;
    for (std::int64_t c = 0; c < components; ++c)
        for (std::int64_t f = 0; f < frames; ++f)
            values.push_back(channel_value(base, c, f));
    set.select(ostrana::data_shape(dims), false).write_values(values);
    if (index)
        set.create_attribute("RelativeSetIndex", ostrana::data_shape(false), ostrana::dt_int32).write(*index);
    set.create_attribute("Label", ostrana::data_shape(false), ostrana::dt_string).write(label.value_or(name));
    set.create_attribute("Unit", ostrana::data_shape(false), ostrana::dt_string).write(unit);
    return set;
}

// A channel group as a new acquisition has it, with the frame count and device type given.
inline ostrana::data_group add_channel_group(ostrana::data_group parent, const std::string& path, std::uint64_t frames,
                                             const std::string& device)
{
    ostrana::data_group group = parent.create_group(path);
    group.create_attribute("DeviceType", ostrana::data_shape(false), ostrana::dt_string).write(device);
    group.create_attribute("NumSamples", ostrana::data_shape(false), ostrana::dt_int64).write(frames);
    group.create_attribute("SampleRate", ostrana::data_shape(false), ostrana::dt_float64).write(100.0);
    group.create_attribute("StartTime", ostrana::data_shape(false), ostrana::dt_float64).write(0.5);
    return group;
}

// The channels' "RelativeSetIndex" values in order, -1 for a channel without one.
inline std::vector<std::int64_t> indices_of(const std::vector<ostrana::data_set>& channels)
{
    std::vector<std::int64_t> indices;
    for (const auto& channel : channels)
        indices.push_back(channel.exists_attribute("RelativeSetIndex")
                              ? channel.retrieve_attribute("RelativeSetIndex").read<std::int64_t>()
                              : -1);
    return indices;
}

// The names of the sets directly under a group.
inline std::vector<std::string> set_names(const ostrana::data_group& group)
{
    return group.list_set_children_name();
}

} // namespace fixtures
