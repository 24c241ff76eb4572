// Point channels: writing values from NumPy matrices, the inverse of the value getters. Every
// check comes before the first write; no channel or attribute is created.
#include "binding.h"

namespace {

// Number of values a channel has in each frame. The shape check, the value checks and the writes
// below all use this one constant, so they agree on where the block of a channel starts and ends.
constexpr std::uint64_t point_components = 3;

// Key is an int index or a label, and its type selects the overload of retrieve_point_channel.
// That lookup also fills owner, so it has to run before the frame count is read from owner.
template <typename Key>
void set_point_values(ostrana::data_store acquisition, const Key& key, PyObject* values)
{
    const ostrana::data_group data = qvt::retrieve_data_group(acquisition);
    ostrana::data_group owner;
    const ostrana::data_set channel = qvt::retrieve_point_channel(data, key, owner);
    const auto frames = qvt::read_scalar<std::uint64_t>(owner, qvt::layout::num_samples);
    qvt::check_values_matrix(values, frames, 1, point_components);
    // The final 0 is the block to read: the matrix holds this one channel, whatever the channel's
    // index in the acquisition is.
    qvt::check_channel_write(channel, values, point_components, 0);
    qvt::write_matrix_to_set(channel, values, point_components, 0);
}

// Only the sets of the named group count. With 4 markers and 2 angles, a marker matrix is checked
// against 4 channels, not 6.
void set_group_values(ostrana::data_store acquisition, const char* group_name, PyObject* values)
{
    const ostrana::data_group group = qvt::retrieve_group_path(acquisition.root(), qvt::layout::data_group, group_name);
    const auto frames = qvt::read_scalar<std::uint64_t>(group, qvt::layout::num_samples);
    const auto channels = group.list_set_children_name().size();
    qvt::check_values_matrix(values, frames, channels, point_components);
    qvt::check_channels_write(group, values);
    qvt::write_matrix_to_channels(group, values);
}

} // namespace

void qvtSetPointValues(ostrana::data_store acquisition, int index, PyObject* values)
{
    set_point_values(acquisition, index, values);
}

void qvtSetPointValues(ostrana::data_store acquisition, std::string const& label, PyObject* values)
{
    set_point_values(acquisition, label, values);
}

void qvtSetPointsValues(ostrana::data_store acquisition, PyObject* values)
{
    const ostrana::data_group data = qvt::retrieve_data_group(acquisition);
    // The two getters return double, so whole_count and the cast bring the counts back to the
    // integers the shape check takes.
    const auto frames = static_cast<std::uint64_t>(qvt::whole_count(qvtGetPointFrameNumber(acquisition)));
    const auto count = static_cast<std::uint64_t>(qvt::whole_count(qvtGetPointNumber(acquisition)));
    qvt::check_values_matrix(values, frames, count, point_components);
    // The k-th channel in ascending index takes the k-th block, whichever group holds it: the
    // column order of qvtGetPointsValues.
    std::vector<ostrana::data_set> channels = qvt::list_point_channels(data);
    // Sorting makes k a position, not an index: channels with the indices 0, 2 and 5 take the
    // blocks 0, 1 and 2. Both loops below need this same order, or a channel would be checked
    // against one block and written from another.
    qvt::sort_channels(channels);
    // Every value is checked before the first channel is written.
    for (std::size_t k = 0; k < channels.size(); ++k)
        qvt::check_channel_write(channels[k], values, point_components, k);
    for (std::size_t k = 0; k < channels.size(); ++k)
        qvt::write_matrix_to_set(channels[k], values, point_components, k);
}

void qvtSetMarkersValues(ostrana::data_store acquisition, PyObject* values)
{
    set_group_values(acquisition, qvt::layout::markers, values);
}

void qvtSetAnglesValues(ostrana::data_store acquisition, PyObject* values)
{
    set_group_values(acquisition, qvt::layout::angles, values);
}

void qvtSetForcesValues(ostrana::data_store acquisition, PyObject* values)
{
    set_group_values(acquisition, qvt::layout::forces, values);
}

void qvtSetMomentsValues(ostrana::data_store acquisition, PyObject* values)
{
    set_group_values(acquisition, qvt::layout::moments, values);
}

void qvtSetPowersValues(ostrana::data_store acquisition, PyObject* values)
{
    set_group_values(acquisition, qvt::layout::powers, values);
}
