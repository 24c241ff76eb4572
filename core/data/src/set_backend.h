// Sets on plain HDF5 identifiers: chunked creation, lookup, resizing, element type and shape.
#pragma once

#include "hdf5_object.h"

#include <ostrana/data_shape.h>
#include <ostrana/data_type.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ostrana::details {

// Chunk dimensions for a set of that shape and element size: about 16 KiB for a set of 1 MiB,
// twice as much for every tenfold growth, between 8 KiB and 1 MiB; a smaller set is one chunk.
// Empty for a shape without dimensions. benchmarks/store_chunks.py copies the rule for the
// benchmarks' baselines: change both together.
std::vector<hsize_t> guess_chunk(const data_shape& shape, std::size_t element_size);

// Fill the record on success; log and leave it invalid otherwise.
void create_set_at(data_set_pimpl& result, hid_t group, const std::string& name, const data_shape& shape,
                   data_type type);
// access: the dataset access property list the set is opened with (H5P_DEFAULT: HDF5's own).
void retrieve_set_at(data_set_pimpl& result, hid_t group, const std::string& name, hid_t access = H5P_DEFAULT);

void resize_set(hid_t set, const std::uint64_t* dims, std::uint64_t ndims);

// The number of elements of the set's dataspace, -1 when it cannot be read.
std::int64_t element_count(hid_t set);
// The set stores dataset-region references.
bool holds_references(hid_t set);

// Those of a set of region references are worked out once and kept with the record.
data_type set_type(const data_set_pimpl& set);
data_shape set_shape(const data_set_pimpl& set, bool squeeze);
// The shape of a set known to hold values (its dataspace).
data_shape value_set_shape(hid_t set);

} // namespace ostrana::details
