// What the engine tells of how a set's values are stored, as far as the order of reading them
// goes (whether its chunks may be compressed, and whether each holds one signal), and whether
// anything but the file stands between the set and its values.
#pragma once

#include "engine_tables.h"
#include "set_records.h"

namespace ostrana::signal {

// What the store caches of a set's chunks unless told otherwise (HDF5's default).
inline constexpr std::uint64_t default_chunk_cache_bytes = 1024 * 1024;

struct stored_chunks
{
    // Compressed, or not told (an earlier host, a layout other than chunked, a set of references):
    // a chunk read again is decompressed again, and what may stand between the file and the values
    // (a filter missing) is found only by reading them.
    bool may_be_compressed = true;
    // Each chunk holds samples of one signal alone: extents of 1 in every dimension but the axis.
    bool one_signal_each = false;
    // The chunks' extents along the axis and along the first dimension; 0 when not told.
    std::uint64_t axis_extent = 0;
    std::uint64_t first_extent = 0;
};

// Asks the engine's fifth set table (no value is read); the defaults where it is missing.
stored_chunks chunks_of(const set_record& record, const engine_tables& tables);

// What the engine tells of whether a set's values can be read, without reading one (which would
// decompress, and leave cached, a whole chunk).
struct stored_values
{
    // Told readable: stored in the set itself (compact, contiguous or chunked), through no filter
    // or only through filters that can all be undone here.
    bool readable = false;
    // Otherwise, where told, the identifier of the first filter that cannot be undone here (an
    // HDF5 filter plug-in missing, as for LZF from h5py); 0 when none is told so.
    std::uint64_t missing_filter = 0;
};

// Asks the engine's fifth and sixth set tables; not told readable where either is missing (an
// earlier host), and for a set of references or a virtual set.
stored_values stored_values_of(const set_record& record, const engine_tables& tables);

// What the engine tells of a set's chunks where they pass through a filter (no value is read).
struct filtered_chunks
{
    // The bytes of one chunk; 0 where the set is not chunked, its chunks pass through no filter, or
    // the engine does not tell.
    std::uint64_t bytes = 0;
    // Whether a chunk spans the set's whole extent along the axis.
    bool span_axis = false;
};

filtered_chunks filtered_chunks_of(const set_record& record, const engine_tables& tables);

// The bytes of chunks the store is to cache of a set worked on in parts: one chunk's, where its
// filtered chunks are each larger than the store caches by default and span the set's whole extent
// along the axis. The kept samples of such a chunk are written into part of it and the set shrinks
// within it, and each of these reads it whole again, undoing its filters, and writes it again,
// unless the store caches it (one 12 MB chunk with a checksum was read three times and written
// twice, and cost a third more than read in parts). 0 otherwise: where chunks follow each other
// along the axis, kept samples fill whole chunks, written unread, and a cache would only take each
// chunk once more.
std::uint64_t chunk_cache_bytes_for(const filtered_chunks& chunks);

} // namespace ostrana::signal
