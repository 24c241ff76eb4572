// Analog channels: reading values, information, rates and counts.
#include "binding.h"

#include <fmt/format.h>

namespace {

using channel_list = std::vector<ostrana::data_set>;

// A missing analog group lists no channel.
channel_list analog_channels(ostrana::data_store acquisition)
{
    return qvt::list_channels(acquisition.root().retrieve_group(qvt::layout::analogs_export_group));
}

// Channel name to its values: one-dimensional arrays, a float for a channel of one sample.
qvt::py_ref analog_values(const channel_list& channels)
{
    // The dict is held by a py_ref while it fills, so an exception from reading a channel drops it
    // instead of leaking it.
    qvt::py_ref values = qvt::checked(PyDict_New());
    for (const auto& channel : channels)
        qvt::set_dict_item(values.get(), qvt::channel_name(channel), qvt::set_to_python(channel, false, true).get());
    return values;
}

// The input range of the channel's gain code (0 for a channel without one); a code outside the
// table is refused, naming the channel.
qvt::py_ref gain_range(const ostrana::data_set& channel)
{
    // read_scalar gives 0 for a missing attribute, so a channel without a gain is still looked up,
    // as code 0, and passes only if the table has an entry for 0.
    const auto code = qvt::read_scalar<std::int32_t>(channel, qvt::layout::gain);
    const auto& ranges = qvt::layout::analog_gain_ranges();
    const auto range = ranges.find(code);
    // The message reads the first and last entries of the table, so the table must not be empty
    // when a code is refused.
    if (range == ranges.end())
        throw qvt::swig_error(qvt::runtime_error,
                              fmt::format("The analog channel '{}' holds the gain code {}, which is none of the known "
                                          "codes {} to {}",
                                          qvt::channel_name(channel), code, ranges.begin()->first,
                                          ranges.rbegin()->first));
    return qvt::checked(PyFloat_FromDouble(range->second));
}

// "units", "frequency" (of the first channel), then channel name to "Label", "Offset", "Scale",
// "Description" and gain range.
qvt::py_ref analogs_info(const channel_list& channels)
{
    qvt::py_ref info = qvt::checked(PyDict_New());
    // With no channels the result is an empty dict without even the "units" or "frequency" keys.
    // Returning here also protects channels.front() below, which needs at least one element.
    if (channels.empty())
        return info;
    qvt::set_dict_item(info.get(), "units", qvt::channel_units_dict("ANALOGS", channels).get());
    // One dict per field, each keyed by channel name, so a scale is found as info["scale"][name].
    // This is the reverse of the nesting a caller might expect from analog_channel_info, where
    // info["scale"] is the value itself.
    qvt::py_ref labels = qvt::checked(PyDict_New());
    qvt::py_ref offsets = qvt::checked(PyDict_New());
    qvt::py_ref scales = qvt::checked(PyDict_New());
    qvt::py_ref descriptions = qvt::checked(PyDict_New());
    qvt::py_ref gains = qvt::checked(PyDict_New());
    for (const auto& channel : channels)
    {
        const std::string name = qvt::channel_name(channel);
        qvt::add_attribute_to_dict(labels.get(), name, channel, qvt::layout::label);
        qvt::add_attribute_to_dict(scales.get(), name, channel, qvt::layout::scale);
        qvt::add_attribute_to_dict(offsets.get(), name, channel, qvt::layout::offset);
        qvt::add_attribute_to_dict(descriptions.get(), name, channel, qvt::layout::description);
        // A single channel with an unknown gain code throws out of the loop, so the whole call
        // fails and no partial information is returned.
        qvt::set_dict_item(gains.get(), name, gain_range(channel).get());
    }
    qvt::add_attribute_to_dict(info.get(), "frequency", channels.front(), qvt::layout::sample_rate);
    // The filled dicts are attached under lower-case keys, which callers must match exactly.
    qvt::set_dict_item(info.get(), "label", labels.get());
    qvt::set_dict_item(info.get(), "offset", offsets.get());
    qvt::set_dict_item(info.get(), "scale", scales.get());
    qvt::set_dict_item(info.get(), "description", descriptions.get());
    qvt::set_dict_item(info.get(), "gain", gains.get());
    return info;
}

// The flat counterpart of analogs_info for one channel: each key leads straight to the value, and
// units and frequency come from this channel's own attributes. An unknown gain code throws here as
// well.
qvt::py_ref analog_channel_info(const ostrana::data_set& channel)
{
    qvt::py_ref info = qvt::checked(PyDict_New());
    qvt::add_attribute_to_dict(info.get(), "label", channel, qvt::layout::label);
    qvt::add_attribute_to_dict(info.get(), "units", channel, qvt::layout::unit);
    qvt::add_attribute_to_dict(info.get(), "scale", channel, qvt::layout::scale);
    qvt::add_attribute_to_dict(info.get(), "offset", channel, qvt::layout::offset);
    qvt::add_attribute_to_dict(info.get(), "description", channel, qvt::layout::description);
    qvt::set_dict_item(info.get(), "gain", gain_range(channel).get());
    qvt::add_attribute_to_dict(info.get(), "frequency", channel, qvt::layout::sample_rate);
    return info;
}

// Key is an int or a std::string, and the overloads of retrieve_channel decide how it is looked
// up. Both results are built before either output is assigned, so an exception leaves the caller's
// pointers as they were; release() then hands both references to the caller.
template <typename Key>
void read_analog_channel(ostrana::data_store acquisition, const Key& key, PyObject*& values, PyObject*& info)
{
    const ostrana::data_set channel =
        qvt::retrieve_channel(acquisition.root().retrieve_group(qvt::layout::analogs_export_group), key);
    qvt::py_ref channel_values = qvt::set_to_python(channel, false, true);
    qvt::py_ref channel_info = analog_channel_info(channel);
    values = channel_values.release();
    info = channel_info.release();
}

} // namespace

// The channels are listed once and used for both results, so values and information describe the
// same channels. The outputs are set only after both dicts are complete, and the caller then owns
// them.
void qvtGetAnalogs(PyObject*& values, PyObject*& info, ostrana::data_store acquisition)
{
    const channel_list channels = analog_channels(acquisition);
    qvt::py_ref channel_values = analog_values(channels);
    qvt::py_ref channels_info = analogs_info(channels);
    values = channel_values.release();
    info = channels_info.release();
}

// The index goes unchanged to retrieve_channel; no range check happens here.
void qvtGetAnalog(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, int index)
{
    read_analog_channel(acquisition, index, values, info);
}

// Shares the path of the index overload, with the text as the lookup key.
void qvtGetAnalog(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& label)
{
    read_analog_channel(acquisition, label, values, info);
}

// Returns a new reference built by channels_to_numpy from the whole channel list, rather than the
// dict by name that qvtGetAnalogs gives.
PyObject* qvtGetAnalogsValues(ostrana::data_store acquisition)
{
    channel_list channels = analog_channels(acquisition);
    return qvt::channels_to_numpy(channels).release();
}

// Counts the names of the group's child sets without reading any samples; four sets give 4.0.
double qvtGetAnalogNumber(ostrana::data_store acquisition)
{
    // A missing group lists no sets.
    return static_cast<double>(
        acquisition.root().retrieve_group(qvt::layout::analogs_export_group).list_set_children_name().size());
}

// The count is read from a stored attribute, not measured on a channel; a missing attribute gives
// 0.0. The cast to double is exact up to 2^53 samples.
double qvtGetAnalogFrameNumber(ostrana::data_store acquisition)
{
    return static_cast<double>(qvt::read_scalar<std::uint64_t>(qvt::retrieve_analogs_export_group(acquisition),
                                                                qvt::layout::num_samples));
}

// Read from the imported analogs set, while analogs_info takes "frequency" from the first exported
// channel, so the two come from separate attributes. A missing one gives 0.0.
double qvtGetAnalogFrequency(ostrana::data_store acquisition)
{
    return qvt::read_scalar<double>(acquisition.root().retrieve_set(qvt::layout::imported_analogs_set),
                                    qvt::layout::sample_rate);
}

// The stored 32-bit integer converts to double exactly; without the attribute the result is 0.0.
double qvtGetAnalogResolution(ostrana::data_store acquisition)
{
    return qvt::read_scalar<std::int32_t>(acquisition.root().retrieve_group(qvt::layout::analog_metadata_group),
                                          qvt::layout::analog_bits);
}

// Taken from the header as stored, not derived from the analog and frame rates, so changing either
// rate does not change this value.
double qvtGetAnalogSampleNumberPerFrame(ostrana::data_store acquisition)
{
    return qvt::read_scalar<std::int32_t>(acquisition.root().retrieve_group(qvt::layout::header_group),
                                          qvt::layout::analog_samples_per_frame);
}
