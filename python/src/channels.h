// Channels of the acquisition: one set per channel in a channel group, identified by its
// "RelativeSetIndex" (read as unsigned 64-bit) or its "Label". Listing, ordering, lookup,
// creation, deletion and renumbering. Analog channels are numbered within their group, point
// channels across the five point groups together, from 0 without gaps.
#pragma once

#include "python_api.h"

#include <ostrana/data_group.h>
#include <ostrana/data_set.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvt {

// Every set directly under the group, in the store's listing order (ascending name). A missing
// group lists none (the store logs the failed lookup).
std::vector<ostrana::data_set> list_channels(const ostrana::data_group& group);
// The channels of the five point groups under "Format/Data" (data), group after group in the
// order Angles, Forces, Markers, Moments, Powers, each in listing order. A missing point group
// lists none.
std::vector<ostrana::data_set> list_point_channels(const ostrana::data_group& data);

// The channel's "RelativeSetIndex" as unsigned 64-bit; 0 when it has none (the store logs).
std::uint64_t relative_set_index(const ostrana::data_set& channel);
// Whether a's index is below b's.
bool relative_set_index_less(const ostrana::data_set& a, const ostrana::data_set& b);
// Sorts the channels by ascending index, reading each index once; equal indices keep their
// order.
void sort_channels(std::vector<ostrana::data_set>& channels);
// The same, answering the index of each channel in the new order; none for a channel without
// "RelativeSetIndex" (sorted as 0).
std::vector<std::optional<std::uint64_t>> sort_indexed_channels(std::vector<ostrana::data_set>& channels);

// The last component of the set's full path ("" for an invalid set).
std::string channel_name(const ostrana::data_set& channel);

// Components of the channels of a group: 3 when its "DeviceType" is exactly "Mocap", else 1.
std::uint64_t group_components(const ostrana::data_group& group);

// The first set, in listing order, whose index equals index (sign-extended, compared as
// unsigned: a negative index matches no ordinary channel), respectively whose "Label" equals
// label byte for byte (the set's name is not consulted).
std::optional<ostrana::data_set> find_channel_by_index(const ostrana::data_group& group, int index);
std::optional<ostrana::data_set> find_channel_by_label(const ostrana::data_group& group, const std::string& label);

// The same, throwing swig_error(runtime_error) "Unable to find channel with given index :  '<index>'"
// or "Unable to find channel with given label :  '<label>'" (two blanks) when there is none.
ostrana::data_set retrieve_channel(const ostrana::data_group& group, int index);
ostrana::data_set retrieve_channel(const ostrana::data_group& group, const std::string& label);

// A point channel, searched in the point groups of data ("Format/Data") in the order of
// list_point_channels; owner receives the group that holds it. Throws as retrieve_channel.
ostrana::data_set retrieve_point_channel(const ostrana::data_group& data, int index, ostrana::data_group& owner);
ostrana::data_set retrieve_point_channel(const ostrana::data_group& data, const std::string& label,
                                         ostrana::data_group& owner);

// Creates the float64 channel set name of shape [components, 1, frames] (components of the
// group, frames its "NumSamples"), holding the store's fill value (NaN), with the scalar
// attributes Description, RelativeSetIndex (int32), Label (= name), Unit ("Unknown"), and
// SampleRate and StartTime copied from the group. Throws swig_error(runtime_error) "You are
// trying to add a channel that already exists : '<name>' already exists at given location"
// before anything is made, and "Impossible to create the channel '<name>'" when the store
// refuses the set.
ostrana::data_set create_channel(ostrana::data_group group, const std::string& name, int index,
                                 const std::string& description);
// create_channel, then the matrix's columns 0 to components - 1 written into it
// (write_matrix_to_set). The caller checks the matrix first (check_values_matrix); a matrix
// that is no float32 or float64 array throws after the channel is made.
ostrana::data_set create_channel_with_values(ostrana::data_group group, PyObject* values, const std::string& name,
                                             int index, const std::string& description);

// Deletes the channel's set from the group; throws swig_error(runtime_error) "Impossible to
// delete set with path : '<name>'" when the group has no set of the channel's name. Nothing
// else (indices, other channels) changes.
void delete_channel(ostrana::data_group group, const ostrana::data_set& channel);
// Lowers by one every index of the group above removed_index (sign-extended, compared as
// unsigned: a negative one changes nothing). Call it on each point group after deleting a point.
void shift_channel_indices(ostrana::data_group group, int removed_index);
// Deletes, as delete_channel does, every channel of the group whose index is at least count
// (negative: none); stops at the first that cannot be deleted.
void remove_trailing_channels(ostrana::data_group group, int count);
// The same over the five point groups of data, with one count for all.
void remove_trailing_point_channels(const ostrana::data_group& data, int count);

} // namespace qvt
