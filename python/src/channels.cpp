// Channels of the acquisition: listing, ordering, lookup, creation, deletion and renumbering.
#include "binding.h"

#include <algorithm>
#include <utility>

namespace qvt {
namespace {

// An index argument as the unsigned value the stored indices are compared with.
std::uint64_t stored_form(int index)
{
    // Sign extension comes first, so -1 becomes 2^64 - 1 and the later comparisons are unsigned: a
    // negative argument compares above ordinary indices instead of below them.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(index));
}

[[noreturn]] void channel_not_found(int index)
{
    throw swig_error(runtime_error, "Unable to find channel with given index :  '" + std::to_string(index) + "'");
}

[[noreturn]] void channel_not_found(const std::string& label)
{
    throw swig_error(runtime_error, "Unable to find channel with given label :  '" + label + "'");
}

// Opens the sets one at a time in the group's listing order and stops at the first match, so among
// duplicates the first listed wins. No match gives nullopt, which leaves the choice of raising an
// error to the caller.
template <typename Match>
std::optional<ostrana::data_set> find_channel(const ostrana::data_group& group, Match&& matches)
{
    for (const auto& name : group.list_set_children_name())
    {
        ostrana::data_set channel = group.retrieve_set(name);
        if (matches(channel))
            return channel;
    }
    return std::nullopt;
}

// Searches the point groups in the order of layout::point_group_names() and takes the first hit.
// The owner is assigned only on a hit, so it keeps its earlier value when the lookup throws.
template <typename Key>
ostrana::data_set retrieve_point_channel_by(const ostrana::data_group& data, const Key& key, ostrana::data_group& owner)
{
    for (const auto& name : layout::point_group_names())
    {
        ostrana::data_group group = data.retrieve_group(name);
        // The key's type selects the lookup at compile time; a plain if would not compile, since
        // an int does not convert to the label's std::string.
        if (auto channel = [&] {
                if constexpr (std::is_same_v<Key, int>)
                    return find_channel_by_index(group, key);
                else
                    return find_channel_by_label(group, key);
            }())
        {
            owner = std::move(group);
            return std::move(*channel);
        }
    }
    channel_not_found(key);
}

} // namespace

std::vector<ostrana::data_set> list_channels(const ostrana::data_group& group)
{
    std::vector<ostrana::data_set> channels;
    for (const auto& name : group.list_set_children_name())
        channels.push_back(group.retrieve_set(name));
    return channels;
}

// Channels come group after group, in listing order within a group. They are not ordered by index,
// so a caller that needs that sorts them.
std::vector<ostrana::data_set> list_point_channels(const ostrana::data_group& data)
{
    std::vector<ostrana::data_set> channels;
    for (const auto& name : layout::point_group_names())
    {
        auto group_channels = list_channels(data.retrieve_group(name));
        std::move(group_channels.begin(), group_channels.end(), std::back_inserter(channels));
    }
    return channels;
}

std::uint64_t relative_set_index(const ostrana::data_set& channel)
{
    return read_scalar<std::uint64_t>(channel, layout::relative_set_index);
}

// Reads both attributes from the store at each comparison; sort_indexed_channels reads an index
// once per channel instead.
bool relative_set_index_less(const ostrana::data_set& a, const ostrana::data_set& b)
{
    return relative_set_index(a) < relative_set_index(b);
}

void sort_channels(std::vector<ostrana::data_set>& channels)
{
    sort_indexed_channels(channels);
}

// Sorts in place and returns the indices in the same new order, so result i belongs to
// channels[i]. A channel without an index sorts as 0 but is reported as nullopt, which lets
// channels_to_numpy leave it out: indices 2, none, 0 become none, 0, 2.
std::vector<std::optional<std::uint64_t>> sort_indexed_channels(std::vector<ostrana::data_set>& channels)
{
    std::vector<std::pair<std::optional<std::uint64_t>, ostrana::data_set>> keyed;
    keyed.reserve(channels.size());
    for (auto& channel : channels)
    {
        std::optional<std::uint64_t> index;
        if (channel.exists_attribute(layout::relative_set_index))
            index = relative_set_index(channel);
        keyed.emplace_back(index, std::move(channel));
    }
    // Stability matters: channels sharing an index keep their given order, and channels_to_numpy
    // lets the last of them win.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first.value_or(0) < b.first.value_or(0); });
    std::vector<std::optional<std::uint64_t>> indices;
    indices.reserve(keyed.size());
    for (std::size_t i = 0; i < keyed.size(); ++i)
    {
        channels[i] = std::move(keyed[i].second);
        indices.push_back(keyed[i].first);
    }
    return indices;
}

// The part of the path after the last slash, so "/a/b" gives "b"; a path without a slash is
// returned whole.
std::string channel_name(const ostrana::data_set& channel)
{
    const std::string path = channel.name();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Sets the first dimension of the channels create_channel makes: 3 for a group whose device type
// is layout::mocap_device, 1 for another.
std::uint64_t group_components(const ostrana::data_group& group)
{
    return read_scalar<std::string>(group, layout::device_type) == layout::mocap_device ? 3 : 1;
}

std::optional<ostrana::data_set> find_channel_by_index(const ostrana::data_group& group, int index)
{
    const std::uint64_t wanted = stored_form(index);
    return find_channel(group, [&](const ostrana::data_set& channel) { return relative_set_index(channel) == wanted; });
}

std::optional<ostrana::data_set> find_channel_by_label(const ostrana::data_group& group, const std::string& label)
{
    return find_channel(group, [&](const ostrana::data_set& channel) {
        return read_scalar<std::string>(channel, layout::label) == label;
    });
}

ostrana::data_set retrieve_channel(const ostrana::data_group& group, int index)
{
    // The explicit move takes the set out of the optional; returning *channel alone would copy it.
    if (auto channel = find_channel_by_index(group, index))
        return std::move(*channel);
    channel_not_found(index);
}

ostrana::data_set retrieve_channel(const ostrana::data_group& group, const std::string& label)
{
    if (auto channel = find_channel_by_label(group, label))
        return std::move(*channel);
    channel_not_found(label);
}

ostrana::data_set retrieve_point_channel(const ostrana::data_group& data, int index, ostrana::data_group& owner)
{
    return retrieve_point_channel_by(data, index, owner);
}

ostrana::data_set retrieve_point_channel(const ostrana::data_group& data, const std::string& label,
                                         ostrana::data_group& owner)
{
    return retrieve_point_channel_by(data, label, owner);
}

// The existing name is refused before anything is created. The name also becomes the label, so
// find_channel_by_label can find the new channel by it.
ostrana::data_set create_channel(ostrana::data_group group, const std::string& name, int index,
                                 const std::string& description)
{
    if (group.exists_set(name))
        throw swig_error(runtime_error, "You are trying to add a channel that already exists : '" + name +
                                            "' already exists at given location");
    // The group, not the caller, decides the length: 100 samples and 3 components give the shape
    // {3, 1, 100}, with frames last as the matrix functions expect.
    const auto frames = read_scalar<std::uint64_t>(group, layout::num_samples);
    const auto components = group_components(group);
    // A count beyond the signed range is no shape the store can hold: the store refuses it below.
    const ostrana::data_shape shape{static_cast<std::int64_t>(components), 1, static_cast<std::int64_t>(frames)};
    ostrana::data_set channel = group.create_set(name, shape, ostrana::dt_float64);
    if (!channel)
        throw swig_error(runtime_error, "Impossible to create the channel '" + name + "'");
    create_scalar_attribute(channel, layout::description, description);
    create_scalar_attribute(channel, layout::relative_set_index, std::int32_t{index});
    create_scalar_attribute(channel, layout::label, name);
    create_scalar_attribute(channel, layout::unit, layout::unknown_unit);
    // The sample rate and start time are copied from the group, so the new channel starts with its
    // group's timing.
    create_scalar_attribute(channel, layout::sample_rate, read_scalar<double>(group, layout::sample_rate));
    create_scalar_attribute(channel, layout::start_time, read_scalar<double>(group, layout::start_time));
    return channel;
}

// Values are written from block 0 of the matrix, up to the smaller of its rows and the group's
// sample count. The matrix type is checked only once the channel exists, so callers run
// check_matrix_element_type beforehand to avoid leaving an empty channel behind.
ostrana::data_set create_channel_with_values(ostrana::data_group group, PyObject* values, const std::string& name,
                                             int index, const std::string& description)
{
    ostrana::data_set channel = create_channel(std::move(group), name, index, description);
    const auto components = channel.shape(true).dimension(0);
    write_matrix_to_set(channel, values, components > 0 ? static_cast<std::uint64_t>(components) : 0, 0);
    return channel;
}

// Only the last part of the channel's path is used, so the channel must belong to this group: a
// set of the same name here would be deleted otherwise. The remaining indices keep their values
// until shift_channel_indices closes the gap.
void delete_channel(ostrana::data_group group, const ostrana::data_set& channel)
{
    const std::string name = channel_name(channel);
    if (!group.exists_set(name))
        throw swig_error(runtime_error, "Impossible to delete set with path : '" + name + "'");
    group.delete_set(name);
}

// Closes the gap left by a deleted channel: with 2 removed, indices 0, 1, 3, 4 become 0, 1, 2, 3.
// Call it after the deletion, or the channel still at 2 would share its index with the one moved
// down from 3.
void shift_channel_indices(ostrana::data_group group, int removed_index)
{
    const std::uint64_t removed = stored_form(removed_index);
    for (const auto& channel : list_channels(group))
    {
        // The strict comparison leaves lower indices alone and keeps index - 1 from wrapping, as
        // an index above an unsigned value is at least 1.
        const std::uint64_t index = relative_set_index(channel);
        if (index > removed)
            write_scalar(channel, layout::relative_set_index, index - 1);
    }
}

// Deletes by index, not by position: a count of 5 keeps indices 0 to 4, and a count of 0 empties
// the group.
void remove_trailing_channels(ostrana::data_group group, int count)
{
    const std::uint64_t kept = stored_form(count);
    // The list is complete before the first deletion, so removing sets does not disturb the loop.
    for (const auto& channel : list_channels(group))
        if (relative_set_index(channel) >= kept)
            delete_channel(group, channel);
}

// The same count applies to each point group separately; it is a bound on the index, not a total
// shared between the groups.
void remove_trailing_point_channels(const ostrana::data_group& data, int count)
{
    for (const auto& name : layout::point_group_names())
        remove_trailing_channels(data.retrieve_group(name), count);
}

} // namespace qvt
