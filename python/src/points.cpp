// Point channels: reading values, information, rates and counts.
#include "binding.h"

#include <fmt/format.h>

namespace {

using channel_list = std::vector<ostrana::data_set>;

// Joins the two names with a slash, so that one retrieve_group call from the root reaches the
// group: "Markers" under "Format/Data" gives "Format/Data/Markers".
std::string point_group_path(const std::string& group)
{
    return fmt::format("{}/{}", qvt::layout::data_group, group);
}

// The point rate and frame count: the imported point set when there is one, else the angles
// group (every point group of a new acquisition has the same values).
template <typename T>
T read_from_point_source(ostrana::data_store acquisition, const char* attribute)
{
    ostrana::data_group root = acquisition.root();
    // The set is tested for before it is retrieved, as an acquisition may not have one. T is the
    // type the attribute is read as: double for the rate, std::uint64_t for the frame count.
    if (root.exists_set(qvt::layout::imported_points_set))
        return qvt::read_scalar<T>(root.retrieve_set(qvt::layout::imported_points_set), attribute);
    return qvt::read_scalar<T>(root.retrieve_group(point_group_path(qvt::layout::angles)), attribute);
}

// Channel name to its values, (frames, 3) arrays; a later channel of a name replaces the values
// of an earlier one and keeps its position.
qvt::py_ref point_values(const channel_list& channels)
{
    // Since equal names share one entry, the size of this dictionary can be smaller than the
    // number of channels. qvtGetPointNumber counts the sets themselves.
    qvt::py_ref values = qvt::checked(PyDict_New());
    for (const auto& channel : channels)
        qvt::set_dict_item(values.get(), qvt::channel_name(channel), qvt::set_to_python(channel, true, true).get());
    return values;
}

qvt::py_ref new_info()
{
    return qvt::checked(PyDict_New());
}

// "frequency" and "units" of one point group; units shared under "ALL" + prefix.
qvt::py_ref point_group_info(const std::string& prefix, const channel_list& channels)
{
    // A group without channels gives an empty dictionary, with neither key in it. The early return
    // also keeps front() from being called on an empty vector, which is undefined.
    qvt::py_ref info = new_info();
    if (channels.empty())
        return info;
    // The first channel speaks for the whole group here; the rates of the others are not compared
    // with it.
    qvt::add_attribute_to_dict(info.get(), "frequency", channels.front(), qvt::layout::sample_rate);
    qvt::set_dict_item(info.get(), "units", qvt::channel_units_dict(prefix, channels).get());
    return info;
}

// "frequency", "firstFrame" (numbered from 1), "units", "label" and "description" of the
// channels of every point group.
qvt::py_ref points_info(const channel_list& channels)
{
    qvt::py_ref info = new_info();
    if (channels.empty())
        return info;
    // Rate and start time are taken from this channel alone and stand for all the channels in the
    // list.
    const ostrana::data_set& first = channels.front();
    qvt::add_attribute_to_dict(info.get(), "frequency", first, qvt::layout::sample_rate);
    const auto rate = qvt::read_scalar<float>(first, qvt::layout::sample_rate);
    const auto start = qvt::read_scalar<float>(first, qvt::layout::start_time);
    // Start time times rate is the number of frames before the first one, and 1 is added because
    // numbering starts at 1. A start of 0.5 at a rate of 100 gives 51, and a start of 0 gives 1.
    // The result is not rounded and reaches Python as a float.
    const float first_frame = start * rate + 1.0F;
    qvt::set_dict_item(info.get(), "firstFrame", qvt::checked(PyFloat_FromDouble(first_frame)).get());
    // The prefix is empty because the list spans every point group, so shared units come under
    // plain "ALL".
    qvt::set_dict_item(info.get(), "units", qvt::channel_units_dict("", channels).get());
    // Both pairs must have the same type, or the braced list could not be used as a range.
    for (const auto& [key, attribute] : {std::pair{"label", qvt::layout::label},
                                         std::pair{"description", qvt::layout::description}})
    {
        // Each attribute gets its own inner dictionary, keyed by channel name as in point_values,
        // so one name finds a channel's values, label and description.
        qvt::py_ref texts = new_info();
        for (const auto& channel : channels)
            qvt::add_attribute_to_dict(texts.get(), qvt::channel_name(channel), channel, attribute);
        qvt::set_dict_item(info.get(), key, texts.get());
    }
    return info;
}

// Information on a single channel: the entries are the attributes themselves, not dictionaries by
// channel name as in points_info, and there is no "firstFrame".
qvt::py_ref point_channel_info(const ostrana::data_set& channel)
{
    qvt::py_ref info = new_info();
    qvt::add_attribute_to_dict(info.get(), "frequency", channel, qvt::layout::sample_rate);
    // The plural attribute wins when the channel has it; otherwise the singular one is read. Both
    // end up under the key "units".
    qvt::add_attribute_to_dict(info.get(), "units", channel,
                               channel.exists_attribute(qvt::layout::units) ? qvt::layout::units : qvt::layout::unit);
    qvt::add_attribute_to_dict(info.get(), "label", channel, qvt::layout::label);
    qvt::add_attribute_to_dict(info.get(), "description", channel, qvt::layout::description);
    return info;
}

// Outputs are set only once both are built, so that a failure leaks nothing.
void hand_over(qvt::py_ref values, qvt::py_ref info, PyObject*& values_out, PyObject*& info_out)
{
    // From here the caller owns both references. The old contents of the outputs are overwritten
    // without being released, so they must not own anything on entry.
    values_out = values.release();
    info_out = info.release();
}

// The values stay in a py_ref while the information is built, so an exception from
// point_group_info releases them and leaves both outputs untouched.
void read_point_group(ostrana::data_store acquisition, const std::string& group, const std::string& prefix,
                      PyObject*& values, PyObject*& info)
{
    const channel_list channels = qvt::list_channels(acquisition.root().retrieve_group(point_group_path(group)));
    qvt::py_ref channel_values = point_values(channels);
    hand_over(std::move(channel_values), point_group_info(prefix, channels), values, info);
}

// The lookup needs somewhere to put the owning group, but reading uses only the channel, so owner
// is not looked at afterwards.
template <typename Key>
void read_point_channel(ostrana::data_store acquisition, const Key& key, PyObject*& values, PyObject*& info)
{
    ostrana::data_group owner;
    const ostrana::data_set channel = qvt::retrieve_point_channel(qvt::retrieve_data_group(acquisition), key, owner);
    qvt::py_ref channel_values = qvt::set_to_python(channel, true, true);
    hand_over(std::move(channel_values), point_channel_info(channel), values, info);
}

// Returns a new reference, which release() passes to the caller.
PyObject* point_group_matrix(ostrana::data_store acquisition, const std::string& group)
{
    channel_list channels = qvt::list_channels(acquisition.root().retrieve_group(point_group_path(group)));
    return qvt::channels_to_numpy(channels).release();
}

} // namespace

// One listing serves both outputs, so values and information describe the same channels. The
// editing functions with two outputs call this last, to return the state after their change.
void qvtGetPoints(PyObject*& values, PyObject*& info, ostrana::data_store acquisition)
{
    const channel_list channels = qvt::list_point_channels(qvt::retrieve_data_group(acquisition));
    qvt::py_ref channel_values = point_values(channels);
    hand_over(std::move(channel_values), points_info(channels), values, info);
}

// The prefix only affects the key of shared units: here it is "ALLMARKERS".
void qvtGetMarkers(PyObject*& values, PyObject*& info, ostrana::data_store acquisition)
{
    read_point_group(acquisition, qvt::layout::markers, "MARKERS", values, info);
}

void qvtGetAngles(PyObject*& values, PyObject*& info, ostrana::data_store acquisition)
{
    read_point_group(acquisition, qvt::layout::angles, "ANGLES", values, info);
}

void qvtGetForces(PyObject*& values, PyObject*& info, ostrana::data_store acquisition)
{
    read_point_group(acquisition, qvt::layout::forces, "FORCES", values, info);
}

void qvtGetMoments(PyObject*& values, PyObject*& info, ostrana::data_store acquisition)
{
    read_point_group(acquisition, qvt::layout::moments, "MOMENTS", values, info);
}

void qvtGetPowers(PyObject*& values, PyObject*& info, ostrana::data_store acquisition)
{
    read_point_group(acquisition, qvt::layout::powers, "POWERS", values, info);
}

void qvtGetPoint(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, int index)
{
    read_point_channel(acquisition, index, values, info);
}

void qvtGetPoint(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& label)
{
    read_point_channel(acquisition, label, values, info);
}

// Read as double and then narrowed to float, which keeps about seven significant digits.
float qvtGetPointFrequency(ostrana::data_store acquisition)
{
    return static_cast<float>(read_from_point_source<double>(acquisition, qvt::layout::sample_rate));
}

// A double holds whole numbers exactly up to 2^53. qvtSetPointsValues converts the count back
// before it checks a matrix.
double qvtGetPointFrameNumber(ostrana::data_store acquisition)
{
    return static_cast<double>(read_from_point_source<std::uint64_t>(acquisition, qvt::layout::num_samples));
}

// Adds up the sets of all point groups: 4 markers and 2 angles give 6. qvtAppendPoint uses this
// number as the index of the new channel, which therefore follows 0 to 5.
double qvtGetPointNumber(ostrana::data_store acquisition)
{
    const ostrana::data_group data = qvt::retrieve_data_group(acquisition);
    std::size_t count = 0;
    for (const auto& name : qvt::layout::point_group_names())
        count += data.retrieve_group(name).list_set_children_name().size();
    return static_cast<double>(count);
}

// An unknown type and a group without channels both give an empty text, whereas the functions that
// change points throw on an unknown type. The first channel's unit stands for the group.
std::string qvtGetPointsUnit(ostrana::data_store acquisition, std::string const& type)
{
    const auto& groups = qvt::layout::point_type_groups();
    const auto group = groups.find(type);
    if (group == groups.end())
        return {};
    const channel_list channels = qvt::list_channels(acquisition.root().retrieve_group(point_group_path(group->second)));
    if (channels.empty())
        return {};
    // The singular attribute only: a channel holding "Units" alone reads as no unit.
    return qvt::read_scalar<std::string>(channels.front(), qvt::layout::unit);
}

// The counterpart of qvtSetPointsValues: a matrix read here can be written back there while the
// channels and their indices stay the same.
PyObject* qvtGetPointsValues(ostrana::data_store acquisition)
{
    channel_list channels = qvt::list_point_channels(acquisition.root().retrieve_group(qvt::layout::data_group));
    return qvt::channels_to_numpy(channels).release();
}

PyObject* qvtGetMarkersValues(ostrana::data_store acquisition)
{
    return point_group_matrix(acquisition, qvt::layout::markers);
}

PyObject* qvtGetAnglesValues(ostrana::data_store acquisition)
{
    return point_group_matrix(acquisition, qvt::layout::angles);
}

PyObject* qvtGetForcesValues(ostrana::data_store acquisition)
{
    return point_group_matrix(acquisition, qvt::layout::forces);
}

PyObject* qvtGetMomentsValues(ostrana::data_store acquisition)
{
    return point_group_matrix(acquisition, qvt::layout::moments);
}

PyObject* qvtGetPowersValues(ostrana::data_store acquisition)
{
    return point_group_matrix(acquisition, qvt::layout::powers);
}
