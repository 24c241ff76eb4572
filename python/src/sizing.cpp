// Sizing an acquisition: frame counts and channel counts.
#include "binding.h"

#include <array>
#include <limits>

namespace qvt {
namespace {

std::string unnamed_channel_name(std::int64_t index)
{
    return layout::unnamed_prefix + std::to_string(index);
}

} // namespace

void check_frame_count(int frames)
{
    // Zero passes. The check has to precede the cast to an unsigned 64-bit count in
    // resize_point_channels, where -1 would become 18446744073709551615.
    if (frames < 0)
        throw swig_error(runtime_error, "The number of frames cannot be negative");
}

void resize_point_channels(ostrana::data_store store, int frames)
{
    check_frame_count(frames);
    const ostrana::data_group data = retrieve_data_group(store);
    for (const auto& name : layout::point_group_names())
        resize_group_channels(data.retrieve_group(name), static_cast<std::uint64_t>(frames));
}

void resize_group_channels(ostrana::data_group group, std::uint64_t frames)
{
    write_scalar(group, layout::num_samples, frames);
    // Samples are the last dimension: a group of 3 components with 100 frames gives its channels
    // (3, 1, 100).
    const std::array<std::uint64_t, 3> dims = {group_components(group), 1, frames};
    for (auto& channel : list_channels(group))
        channel.resize(dims.data(), dims.size());
}

std::int64_t whole_count(double count)
{
    // The negated comparison also catches NaN, for which count > 0.0 is false; written as count <=
    // 0.0 it would let NaN reach the cast.
    if (!(count > 0.0))
        return 0;
    // 2^63 is the first double beyond the range.
    if (count >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    // Here the value lies strictly between 0 and 2^63, so the cast is defined: 12.9 gives 12 and
    // 0.9 gives 0.
    return static_cast<std::int64_t>(count);
}

void set_analogs_export_samples(ostrana::data_store store, std::uint64_t samples)
{
    // The channels follow the count, as the point channels follow theirs: a setter given values
    // of the new length then keeps them all.
    resize_group_channels(retrieve_analogs_export_group(store), samples);
}

void set_point_count(ostrana::data_store store, int count)
{
    check_channel_count(count, "point");
    const ostrana::data_group data = retrieve_data_group(store);
    const double current = qvtGetPointNumber(store);
    const ostrana::data_group markers = data.retrieve_group(layout::point_type_groups().at(layout::marker_type));
    // With 5 points and a count of 3, indices 3 and 4 are removed; with 3 points and a count of 5,
    // indices 3 and 4 are created. Equal counts reach the other branch, whose loop then makes
    // nothing.
    if (current > count)
        remove_trailing_point_channels(data, count);
    else
        create_unnamed_point_channels(markers, static_cast<int>(current), count);
}

void create_unnamed_point_channels(ostrana::data_group markers, int first, int end)
{
    // The end is exclusive, and a first index at or past it creates nothing. Each i stays below an
    // int, so the cast back to int loses nothing.
    for (std::int64_t i = first; i < end; ++i)
    {
        ostrana::data_set channel = create_channel(markers, unnamed_channel_name(i), static_cast<int>(i), "");
        create_scalar_attribute(channel, layout::metric_type, layout::marker_type);
    }
}

void append_unnamed_channels(ostrana::data_group analogs, int current, int requested)
{
    // Numbering starts at the current count, so 2 channels grown to 4 gain indices 2 and 3, each
    // used in both name and index.
    for (std::int64_t i = current; i < requested; ++i)
        create_analog_attributes(create_channel(analogs, unnamed_channel_name(i), static_cast<int>(i), ""));
}

void create_analog_attributes(ostrana::data_set channel)
{
    // The type of each literal matters, as it selects the stored type: std::int32_t for the gain,
    // float for the offset and scale.
    create_scalar_attribute(channel, layout::gain, std::int32_t{0});
    create_scalar_attribute(channel, layout::offset, 0.0f);
    create_scalar_attribute(channel, layout::scale, 1.0f);
    create_scalar_attribute(channel, layout::metric_type, layout::analog_metric);
}

} // namespace qvt
