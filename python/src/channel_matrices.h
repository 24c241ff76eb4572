// Channel matrices and unit dictionaries. A channel matrix is a two-dimensional NumPy array of
// one row per frame and a block of columns per channel (3 for points, 1 for analogs), channels
// in ascending "RelativeSetIndex": column k * components + c is component c of the k-th
// channel. Matrices made here are float64, C-ordered and new; matrices taken here are float32
// or float64 arrays of any layout and byte order. Channel sets may hold values or region
// references; copies never read or write past the matrix or the channel.
#pragma once

#include "py_ref.h"

#include <ostrana/data_group.h>
#include <ostrana/data_set.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvt {

// The channels side by side: channels is sorted by index in place; the matrix has the frames of
// the lowest-indexed channel as rows and channels.size() * components columns, components being
// the product of the first channel's dimensions but the last. A channel's block holds its
// values up to the smaller of its own and the matrix's frames and components; everything else
// (the rest of a shorter channel, channels without an index, with the index of an earlier one,
// or that cannot be read) is NaN. No channel: a zero-dimensional array holding NaN.
py_ref channels_to_numpy(std::vector<ostrana::data_set>& channels);

// The dimensions values has as a matrix: an array's dimensions, [length] for a list, [1] for
// anything else (so nested lists are never matrices).
std::vector<std::int64_t> py_dimensions(PyObject* values);

// Throws swig_error(runtime_error) unless values is a matrix of frames rows and
// channels * components columns, in this order of checks: "Given matrix should have 2
// dimensions, current has : <n>", "Given matrix should have row number equals to the number of
// frames in the acquisition , current has : <rows>", "Given matrix should have column number
// equals to the number of extracted points multiplied by <components>, current has : <columns>".
void check_values_matrix(PyObject* values, std::uint64_t frames, std::uint64_t channels, std::uint64_t components);

// Writes columns components * block to components * block + components - 1 of the matrix into
// components 0 to components - 1 of the channel, frame by frame, up to the smaller of the
// matrix's rows and the channel's frames; columns the matrix lacks are skipped. Throws the
// dimension message of check_values_matrix for a value that is no two-dimensional array, then
// swig_error(runtime_error, "Given matrix should have type as float or double, maybe try casting
// your array matrix.astype(np.float64) or matrix.astype(np.float32)") for another dtype, both
// before any write. A write the store refuses is logged by the store and the next component is
// written.
void write_matrix_to_set(ostrana::data_set channel, PyObject* matrix, std::uint64_t components, std::uint64_t block);

// Throws the dimension message of check_values_matrix unless values is a two-dimensional
// array, then the element type message of write_matrix_to_set unless it is float32 or float64:
// the checks write_matrix_to_set makes, for callers that must refuse a matrix before they
// create the channel it goes into.
void check_matrix_element_type(PyObject* values);

// Throws the refusal of check_channel_value, naming the channel, for the first value of columns
// components * block to components * block + components - 1 of the matrix (every row) that no
// channel can hold: a finite number beyond the single-precision range. Throws as
// check_matrix_element_type first. Callers check every channel they write before the first write.
void check_matrix_values(PyObject* matrix, std::uint64_t components, std::uint64_t block, std::string_view channel);

// The checks of a write of block `block` of the matrix into the channel, made before any write:
// throws as check_matrix_element_type, then swig_error(runtime_error, "Impossible to write the
// values of the channel '<name>': it holds <n> samples, the matrix <rows> rows") unless the
// channel holds as many frames as the matrix has rows (so that no value given is dropped and no
// sample is left out), then as check_matrix_values.
void check_channel_write(const ostrana::data_set& channel, PyObject* matrix, std::uint64_t components,
                         std::uint64_t block);

// Spreads the matrix over the group's channels: the k-th distinct index in ascending order takes
// block k (the first set listed with an index wins it; later ones are left unwritten). Throws as
// write_matrix_to_set, at the first channel, before any write. Callers check the matrix against
// every channel first (check_channels_write).
void write_matrix_to_channels(const ostrana::data_group& group, PyObject* matrix);

// check_channel_write for every channel write_matrix_to_channels would write, with its block.
void check_channels_write(const ostrana::data_group& group, PyObject* matrix);

// The units of the channels ("Units" where a channel has it, else "Unit"): {"ALL" + prefix:
// unit} when they all agree (always for one channel), else {channel name: unit} in the given
// order; an empty dict for no channel. Units are str decoded with "surrogateescape".
py_ref channel_units_dict(const std::string& prefix, const std::vector<ostrana::data_set>& channels);

} // namespace qvt
