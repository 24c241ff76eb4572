// Analog channels: appending, editing, relabelling, removing and sizing them, and their values.
// Editing functions with outputs answer with what qvtGetAnalogs gives after the change.
#include "binding.h"

#include <algorithm>
#include <vector>

namespace {

// A channel is given by its index (int) or its label (std::string).
template <typename Key>
ostrana::data_set retrieve_analog(ostrana::data_store acquisition, const Key& key)
{
    return qvt::retrieve_channel(qvt::retrieve_analogs_export_group(acquisition), key);
}

// The analog frame count, the number of rows a values matrix must have.
std::uint64_t analog_frames(const ostrana::data_group& analogs)
{
    return qvt::read_scalar<std::uint64_t>(analogs, qvt::layout::num_samples);
}

// The matrix of a new analog channel, refused before anything is made or written; name is the
// channel's, for the refusal of a value.
void check_channel_matrix(const ostrana::data_group& analogs, PyObject* values, const std::string& name)
{
    qvt::check_values_matrix(values, analog_frames(analogs), 1, 1);
    qvt::check_matrix_element_type(values);
    qvt::check_matrix_values(values, 1, 0, name);
}

// A label becomes the name of the channel's set: a "/" would put the set into a sub-group, out
// of the channel listing.
void check_channel_name(const std::string& label)
{
    if (label.find('/') != std::string::npos)
        throw qvt::swig_error(qvt::runtime_error, "Invalid channel label : '" + label + "', it cannot hold '/'");
}

template <typename Key, typename Value>
void write_channel_attribute(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, const Key& key,
                             const char* attribute, const Value& value)
{
    qvt::write_scalar(retrieve_analog(acquisition, key), attribute, value);
    qvtGetAnalogs(values, info, acquisition);
}

void append_analog(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, const std::string& label,
                   PyObject* channel_values, const std::string& description)
{
    const ostrana::data_group analogs = qvt::retrieve_analogs_export_group(acquisition);
    check_channel_matrix(analogs, channel_values, label);
    check_channel_name(label);
    const auto count = static_cast<int>(qvtGetAnalogNumber(acquisition));
    ostrana::data_set channel = qvt::create_channel_with_values(analogs, channel_values, label, count, description);
    qvt::create_analog_attributes(channel);
    const double rate =
        static_cast<double>(qvtGetPointFrequency(acquisition)) * qvtGetAnalogSampleNumberPerFrame(acquisition);
    qvt::write_scalar(channel, qvt::layout::sample_rate, rate);
    qvtGetAnalogs(values, info, acquisition);
}

void check_gain(int gain)
{
    if (!qvt::layout::analog_gain_ranges().contains(gain))
        throw qvt::swig_error(qvt::runtime_error,
                              "Unknown gain. Read the documentation of this fuction to know the possible values");
}

// The source's values as float32 and every attribute, in listing order, onto the destination.
// Both sets have the same dimensions; the values are read before the destination is made.
void copy_channel(const ostrana::data_set& source, const std::vector<float>& source_values,
                  ostrana::data_set destination)
{
    destination.select(destination.shape(false), false).write_values(source_values);
    for (const auto& name : source.list_attributes_name())
        destination.copy_attribute(source.retrieve_attribute(name));
}

// Whether the channel named name, which keeps no "OriginalName", is the one a force platform's
// CHANNEL entries find under that name: never where the read marked the channels it made (this
// one was made after it); elsewhere not when another channel keeps the name as its
// "OriginalName" (the platform's own channel, relabelled, which this one was appended under the
// former name of). Only the names the platforms' entries look for are looked up.
bool platform_finds_by_name(const ostrana::data_group& analogs, const qvt::force_platform_metadata& platforms,
                            const std::string& name)
{
    if (analogs.exists_attribute(qvt::layout::keeps_original_names))
        return false;
    bool looked_for = false;
    for (std::int32_t p = 0; p < platforms.count && !looked_for && platforms.channels.holds(p); ++p)
        for (std::int64_t k = 0; k < platforms.used_channels(p) && k < platforms.channels.block(); ++k)
        {
            const std::int32_t number = platforms.channels.at(k, p);
            if (number >= 1 && static_cast<std::size_t>(number) <= platforms.channel_set_names.size() &&
                platforms.channel_set_names[static_cast<std::size_t>(number - 1)] == name)
                looked_for = true;
        }
    if (!looked_for)
        return true;
    const std::optional<ostrana::data_set> found = qvt::platform_channel_finder(analogs).find(name);
    return found && qvt::channel_name(*found) == name;
}

// A channel is relabelled by moving it into a new float32 set named after the label. A label
// naming another set of the group is refused before anything changes, and the channel's own
// name keeps the set (only "Label" is written): the old set is deleted only once the new one
// holds its values. The new set keeps the name the channel was read under ("OriginalName", which
// the read writes), by which the force platforms' CHANNEL entries find it; in an acquisition with
// force platforms whose read wrote none, the relabel writes it. A channel made after the read is
// given none, so that it never takes a platform channel's place.
template <typename Key>
void relabel_analog(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, const Key& key,
                    const std::string& new_label)
{
    ostrana::data_group analogs = qvt::retrieve_analogs_export_group(acquisition);
    const ostrana::data_set channel = qvt::retrieve_channel(analogs, key);
    const std::string name = qvt::channel_name(channel);
    if (new_label == name)
    {
        qvt::write_scalar(channel, qvt::layout::label, new_label);
        qvtGetAnalogs(values, info, acquisition);
        return;
    }
    check_channel_name(new_label);
    const auto children = analogs.list_object_children_name();
    if (std::find(children.begin(), children.end(), new_label) != children.end())
        throw qvt::swig_error(qvt::runtime_error, "You are trying to relabel a channel with a label that already exists : '" +
                                                      new_label + "' already exists at given location");
    // Channels may hold region references: their values and dimensions are those of the blocks.
    const ostrana::data_shape dims = channel.shape(true);
    std::vector<float> channel_values;
    if (!channel.select(dims, true).read_values(channel_values))
        throw qvt::swig_error(qvt::runtime_error, "Impossible to read the values of the channel '" + name + "'");
    bool keeps_name = false;
    if (!channel.exists_attribute(qvt::layout::original_name))
    {
        const qvt::force_platform_metadata platforms = qvt::read_force_platform_metadata(acquisition.root());
        keeps_name = platforms.count > 0 && platform_finds_by_name(analogs, platforms, name);
    }
    ostrana::data_set relabelled = analogs.create_set(new_label, dims, ostrana::dt_float32);
    if (!relabelled)
        throw qvt::swig_error(qvt::runtime_error, "Impossible to create the channel '" + new_label + "'");
    copy_channel(channel, channel_values, relabelled);
    qvt::write_scalar(relabelled, qvt::layout::label, new_label);
    if (keeps_name)
        qvt::create_scalar_attribute(relabelled, qvt::layout::original_name, name);
    qvt::delete_channel(analogs, channel);
    qvtGetAnalogs(values, info, acquisition);
}

template <typename Key>
void remove_analog(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, const Key& key)
{
    const ostrana::data_group analogs = qvt::retrieve_analogs_export_group(acquisition);
    const ostrana::data_set channel = qvt::retrieve_channel(analogs, key);
    // The index the channel was found under (in the label form, its own "RelativeSetIndex").
    const auto removed = static_cast<int>(qvt::relative_set_index(channel));
    qvt::delete_channel(analogs, channel);
    qvt::shift_channel_indices(analogs, removed);
    qvtGetAnalogs(values, info, acquisition);
}

template <typename Key>
void set_analog_values(ostrana::data_store acquisition, const Key& key, PyObject* values)
{
    const ostrana::data_group analogs = qvt::retrieve_analogs_export_group(acquisition);
    const ostrana::data_set channel = qvt::retrieve_channel(analogs, key);
    qvt::check_values_matrix(values, analog_frames(analogs), 1, 1);
    qvt::check_channel_write(channel, values, 1, 0);
    qvt::write_matrix_to_set(channel, values, 1, 0);
}

} // namespace

void qvtAppendAnalog(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& label,
                     PyObject* channel_values, std::string const& description)
{
    append_analog(values, info, std::move(acquisition), label, channel_values, description);
}

void qvtAppendAnalog(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& label,
                     PyObject* channel_values)
{
    append_analog(values, info, std::move(acquisition), label, channel_values, "");
}

void qvtSetAnalogDescription(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, int index,
                             std::string const& description)
{
    write_channel_attribute(values, info, std::move(acquisition), index, qvt::layout::description, description);
}

void qvtSetAnalogDescription(PyObject*& values, PyObject*& info, ostrana::data_store acquisition,
                             std::string const& label, std::string const& description)
{
    write_channel_attribute(values, info, std::move(acquisition), label, qvt::layout::description, description);
}

void qvtSetAnalogGain(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, int index, int gain)
{
    check_gain(gain);
    write_channel_attribute(values, info, std::move(acquisition), index, qvt::layout::gain, std::int32_t{gain});
}

void qvtSetAnalogGain(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& label,
                      int gain)
{
    check_gain(gain);
    write_channel_attribute(values, info, std::move(acquisition), label, qvt::layout::gain, std::int32_t{gain});
}

void qvtSetAnalogLabel(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, int index,
                       std::string const& new_label)
{
    relabel_analog(values, info, std::move(acquisition), index, new_label);
}

void qvtSetAnalogLabel(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& label,
                       std::string const& new_label)
{
    relabel_analog(values, info, std::move(acquisition), label, new_label);
}

void qvtSetAnalogOffset(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, int index, int offset)
{
    write_channel_attribute(values, info, std::move(acquisition), index, qvt::layout::offset, std::int32_t{offset});
}

void qvtSetAnalogOffset(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& label,
                        int offset)
{
    write_channel_attribute(values, info, std::move(acquisition), label, qvt::layout::offset, std::int32_t{offset});
}

void qvtSetAnalogScale(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, int index, float scale)
{
    write_channel_attribute(values, info, std::move(acquisition), index, qvt::layout::scale, scale);
}

void qvtSetAnalogScale(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& label,
                       float scale)
{
    write_channel_attribute(values, info, std::move(acquisition), label, qvt::layout::scale, scale);
}

void qvtSetAnalogUnit(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, int index,
                      std::string const& unit)
{
    write_channel_attribute(values, info, std::move(acquisition), index, qvt::layout::unit, unit);
}

void qvtSetAnalogUnit(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& label,
                      std::string const& unit)
{
    write_channel_attribute(values, info, std::move(acquisition), label, qvt::layout::unit, unit);
}

void qvtRemoveAnalog(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& label)
{
    remove_analog(values, info, std::move(acquisition), label);
}

void qvtRemoveAnalog(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, int index)
{
    remove_analog(values, info, std::move(acquisition), index);
}

void qvtSetAnalogValues(ostrana::data_store acquisition, int index, PyObject* values)
{
    set_analog_values(std::move(acquisition), index, values);
}

void qvtSetAnalogValues(ostrana::data_store acquisition, std::string const& label, PyObject* values)
{
    set_analog_values(std::move(acquisition), label, values);
}

void qvtSetAnalogsValues(ostrana::data_store acquisition, PyObject* values)
{
    const ostrana::data_group analogs = qvt::retrieve_analogs_export_group(acquisition);
    const auto channels = static_cast<std::uint64_t>(qvtGetAnalogNumber(acquisition));
    qvt::check_values_matrix(values, analog_frames(analogs), channels, 1);
    qvt::check_matrix_element_type(values);
    qvt::check_channels_write(analogs, values);
    qvt::write_matrix_to_channels(analogs, values);
}

void qvtSetAnalogNumber(ostrana::data_store acquisition, int count)
{
    qvt::check_channel_count(count, "analog");
    const double current = qvtGetAnalogNumber(acquisition);
    const ostrana::data_group analogs = qvt::retrieve_analogs_export_group(acquisition);
    if (current > count)
        qvt::remove_trailing_channels(analogs, count);
    else
        qvt::append_unnamed_channels(analogs, static_cast<int>(current), count);
}

void qvtSetAnalogSampleNumberPerFrame(ostrana::data_store acquisition, int ratio)
{
    qvt::check_samples_per_frame(ratio, qvtGetPointFrequency(acquisition));
    const ostrana::data_group analogs = qvt::retrieve_analogs_export_group(acquisition);
    if (!analogs.list_set_children_name().empty())
        throw qvt::swig_error(qvt::runtime_error, "Impossible to modify of the number of analog samples per 3D frames "
                                                  "when the acquisition already contains analog channels.");
    qvt::write_or_create_scalar(qvt::retrieve_group_path(acquisition.root(), "Format", "Header"),
                                qvt::layout::analog_samples_per_frame, std::int32_t{ratio});
    // The point frame count is an unsigned 64-bit count: the product is kept whole, not cut
    // to 32 bits.
    const double samples = qvtGetPointFrameNumber(acquisition) * ratio;
    qvt::write_scalar(analogs, qvt::layout::num_samples, qvt::whole_count(samples));
    // The group's rate follows the ratio as the frame count does: channels made afterwards take
    // it, and an export writes it as the file's analog rate.
    if (analogs.exists_attribute(qvt::layout::sample_rate))
        qvt::write_scalar(analogs, qvt::layout::sample_rate,
                          static_cast<double>(qvtGetPointFrequency(acquisition)) * ratio);
}

void qvtSetAnalogResolution(ostrana::data_store acquisition, int bits)
{
    const auto& allowed = qvt::layout::analog_resolutions();
    if (std::find(allowed.begin(), allowed.end(), bits) == allowed.end())
        throw qvt::swig_error(qvt::runtime_error, "Invalid analog resolution.");
    qvt::write_or_create_scalar(qvt::retrieve_group_path(acquisition.root(), qvt::layout::analog_metadata_group),
                                qvt::layout::analog_bits, std::int32_t{bits});
}

void qvtClearAnalogs(ostrana::data_store acquisition)
{
    ostrana::data_group analogs = qvt::retrieve_analogs_export_group(acquisition);
    for (const auto& name : analogs.list_set_children_name())
        analogs.delete_set(name);
}
