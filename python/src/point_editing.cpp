// Point channels: adding, removing, renaming, retyping and describing them. Functions with two
// outputs return, after their change, what qvtGetPoints returns.
#include "binding.h"

#include <algorithm>

namespace {

// The point group of a point type text ("marker" -> "Markers", ...), matched byte for byte.
const std::string& point_group_of(const std::string& type)
{
    const auto& groups = qvt::layout::point_type_groups();
    const auto found = groups.find(type);
    if (found == groups.end())
        throw qvt::swig_error(qvt::runtime_error, "Unsupported point type : \"" + type + "\"");
    return found->second;
}

// "Format/Data/<group>" of the type, or the group message when the acquisition lacks it.
ostrana::data_group point_type_group(ostrana::data_store acquisition, const std::string& type)
{
    return qvt::retrieve_group_path(acquisition.root(), qvt::layout::data_group, point_group_of(type));
}

// A channel's set is named by its label: a "/" would file it in a sub-group, out of every
// listing (a NUL never gets here: text arguments refuse it).
void check_channel_name(const std::string& name)
{
    if (!name.empty() && name.find('/') == std::string::npos)
        return;
    throw qvt::swig_error(qvt::runtime_error, "Invalid channel label : '" + name +
                                                  "', a label must be non-empty and hold neither '/' nor NUL");
}

// Links the channel's set as name in destination, then removes the source's link of the
// channel's own name; nothing is copied. The new link is made first and checked, so a channel
// whose link cannot be made (name taken, group missing) stays where it was. A channel that
// already bears that name in that group is left alone.
void move_channel(ostrana::data_group destination, ostrana::data_group source, const ostrana::data_set& channel,
                  const std::string& name)
{
    if (!channel)
        return;
    const std::string current = qvt::channel_name(channel);
    if (destination == source && current == name)
        return;
    if (!destination.create_hard_link(name, channel))
        throw qvt::swig_error(qvt::runtime_error, "Impossible to move the channel '" + current + "' to '" + name +
                                                      "' in the group '" + destination.name() +
                                                      "': the name is already taken there");
    qvt::delete_channel(std::move(source), channel);
}

// Relinks the channel under new_name in its own group, unless it already bears that name.
void rename_channel(const ostrana::data_group& owner, const ostrana::data_set& channel, const std::string& new_name)
{
    if (qvt::channel_name(channel) != new_name)
        move_channel(owner, owner, channel, new_name);
}

template <typename Key>
void remove_point(ostrana::data_store acquisition, const Key& key)
{
    const ostrana::data_group data = qvt::retrieve_data_group(acquisition);
    ostrana::data_group owner;
    const ostrana::data_set channel = qvt::retrieve_point_channel(data, key, owner);
    int removed = 0;
    if constexpr (std::is_same_v<Key, int>)
        removed = key;
    else
        removed = static_cast<int>(qvt::relative_set_index(channel));
    qvt::delete_channel(owner, channel);
    for (const auto& name : qvt::layout::point_group_names())
        qvt::shift_channel_indices(data.retrieve_group(name), removed);
}

template <typename Key>
void set_point_type(ostrana::data_store acquisition, const Key& key, const std::string& type)
{
    const std::string& group_name = point_group_of(type);
    const ostrana::data_group data = qvt::retrieve_data_group(acquisition);
    ostrana::data_group owner;
    const ostrana::data_set channel = qvt::retrieve_point_channel(data, key, owner);
    const std::string name = qvt::channel_name(channel);
    const ostrana::data_group destination =
        qvt::retrieve_group_path(acquisition.root(), qvt::layout::data_group, group_name);
    move_channel(destination, owner, channel, name);
    // Only a channel that has the attribute gets the type (the store logs the others).
    qvt::write_scalar(destination.retrieve_set(name), qvt::layout::metric_type, type);
}

template <typename Key>
void set_point_label(ostrana::data_store acquisition, const Key& key, const std::string& new_label)
{
    check_channel_name(new_label);
    const ostrana::data_group data = qvt::retrieve_data_group(acquisition);
    ostrana::data_group owner;
    const ostrana::data_set channel = qvt::retrieve_point_channel(data, key, owner);
    // The label is written once the set bears its new name: a refused rename changes nothing.
    rename_channel(owner, channel, new_label);
    qvt::write_scalar(channel, qvt::layout::label, new_label);
}

template <typename Key>
void set_point_description(ostrana::data_store acquisition, const Key& key, const std::string& description)
{
    const ostrana::data_group data = qvt::retrieve_data_group(acquisition);
    ostrana::data_group owner;
    const ostrana::data_set channel = qvt::retrieve_point_channel(data, key, owner);
    qvt::write_scalar(channel, qvt::layout::description, description);
}

} // namespace

void qvtAppendPoint(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& type,
                    std::string const& label, PyObject* point_values)
{
    ostrana::data_group group = point_type_group(acquisition, type);
    const auto frames = qvt::read_scalar<std::uint64_t>(group, qvt::layout::num_samples);
    qvt::check_values_matrix(point_values, frames, 1, 3);
    // Every refusal comes before the channel is made: a refused matrix leaves no point behind.
    qvt::check_matrix_element_type(point_values);
    qvt::check_matrix_values(point_values, 3, 0, label);
    check_channel_name(label);
    const int index = static_cast<int>(qvtGetPointNumber(acquisition));
    ostrana::data_set channel = qvt::create_channel_with_values(std::move(group), point_values, label, index, "");
    qvt::create_scalar_attribute(channel, qvt::layout::metric_type, type);
    qvtGetPoints(values, info, acquisition);
}

void qvtClearPoints(ostrana::data_store acquisition)
{
    for (const auto& name : qvt::layout::point_group_names())
    {
        ostrana::data_group group = qvt::retrieve_group_path(acquisition.root(), qvt::layout::data_group, name);
        for (const auto& set : group.list_set_children_name())
            group.delete_set(set);
    }
}

void qvtRemovePoint(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& label)
{
    remove_point(acquisition, label);
    qvtGetPoints(values, info, acquisition);
}

void qvtRemovePoint(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, int index)
{
    remove_point(acquisition, index);
    qvtGetPoints(values, info, acquisition);
}

void qvtSetPointNumber(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, int count)
{
    qvt::set_point_count(acquisition, count);
    qvtGetPoints(values, info, acquisition);
}

void qvtSetPointsUnit(ostrana::data_store acquisition, std::string const& type, std::string const& unit)
{
    const ostrana::data_group group = point_type_group(acquisition, type);
    // A set without "Unit" is not given one; the store logs it and the others are still written.
    for (const auto& channel : qvt::list_channels(group))
        qvt::write_scalar(channel, qvt::layout::unit, unit);
}

void qvtSetPointType(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, int index,
                     std::string const& type)
{
    set_point_type(acquisition, index, type);
    qvtGetPoints(values, info, acquisition);
}

void qvtSetPointType(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& label,
                     std::string const& type)
{
    set_point_type(acquisition, label, type);
    qvtGetPoints(values, info, acquisition);
}

void qvtSetPointLabel(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& label,
                      std::string const& new_label)
{
    set_point_label(acquisition, label, new_label);
    qvtGetPoints(values, info, acquisition);
}

void qvtSetPointLabel(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, int index,
                      std::string const& new_label)
{
    set_point_label(acquisition, index, new_label);
    qvtGetPoints(values, info, acquisition);
}

void qvtSetPointDescription(PyObject*& values, PyObject*& info, ostrana::data_store acquisition,
                            std::string const& label, std::string const& description)
{
    set_point_description(acquisition, label, description);
    qvtGetPoints(values, info, acquisition);
}

void qvtSetPointDescription(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, int index,
                            std::string const& description)
{
    set_point_description(acquisition, index, description);
    qvtGetPoints(values, info, acquisition);
}
