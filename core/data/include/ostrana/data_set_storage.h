// What stored values a set's values are, how they are laid out, and whether a set can take other
// extents, asked without reading a value or changing anything: callers that change sets in place
// find out beforehand which sets share values, which resizes the store would refuse, and in
// which order the stored values are best read and written.
#pragma once

#include <ostrana/data_object_key.h>
#include <ostrana/export.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrana {

class data_group;
class data_set;

// A block of a stored set of values: the set's key (object_key) and, per dimension of that set,
// where the block starts and how many elements it spans.
struct stored_block
{
    data_object_key set{};
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint64_t> counts;
    bool operator==(const stored_block&) const = default;
};

// The blocks of stored sets of values that the set's values are: for a set of values, the set
// itself, whole; for a set of region references, the block that each reference designates (the
// smallest block holding its region), in reference order, looked through as reads look through
// them (a set of one reference to a set of one reference gives the block the inner one
// designates); references to empty regions give none. Writing into a set writes into exactly
// these values. None when they cannot be told: an invalid set, a reference whose target is gone
// or is itself a set of references that reads do not look through. Reads no value.
OSTRANA_API std::optional<std::vector<stored_block>> storage_blocks(const data_set& set);

// Why resize would not give a set these extents.
enum class resize_refusal
{
    none = 0,           // the set takes them (or has them already)
    invalid_set,        // not a valid set
    references,         // a set of region references: its extents follow the referenced blocks
    rank,               // not one extent per dimension of the set
    read_only,          // the store (or the file, held by HDF5 for reading only) takes no change
    fixed_extents,      // stored with fixed extents (HDF5's contiguous or compact layout)
    beyond_maximum,     // beyond the maximum extents the set was made with
};

// Answers what resize(extents) would meet, without resizing nor logging anything.
OSTRANA_API resize_refusal refusal_to_resize(const data_set& set, const std::vector<std::uint64_t>& extents);

// How HDF5 lays out a set's stored values.
enum class storage_layout_kind : std::uint8_t
{
    compact = 1,    // in the set's header
    contiguous = 2, // in one block of the file
    chunked = 3,    // in chunks of equal extents, each stored, cached and filtered apart
    mapped = 4,     // in other sets, mapped by HDF5 (its virtual layout)
};

// A set's own stored values: their layout, how many filters (compression among them) they pass
// through, and for a chunked set the extents of its chunks, one per dimension.
struct stored_layout
{
    storage_layout_kind layout = storage_layout_kind::contiguous;
    std::uint64_t filters = 0;
    std::vector<std::uint64_t> chunk_extents;
    bool operator==(const stored_layout&) const = default;
};

// How the set's own values are stored; filters and chunk extents only for a chunked set. None
// when it cannot be told: an invalid set, or a set of region references (its values are stored
// in the sets it refers to). Reads no value.
OSTRANA_API std::optional<stored_layout> storage_layout(const data_set& set);

// A filter a set's stored values pass through: HDF5's identifier of it (1 deflate, 2 shuffle,
// 3 fletcher32, 4 szip, 5 nbit, 6 scale-offset; from 256 on, filters registered by others, as
// 32000 for LZF), and whether it can be undone here to read the values (registered in this
// process or found as an HDF5 plug-in, with its decoder).
struct stored_filter
{
    std::uint64_t identifier = 0;
    bool decodable = false;
    bool operator==(const stored_filter&) const = default;
};

// The filters of a chunked set's own stored values, in the order they are applied when written;
// none for a set of another layout. None as well (nullopt) when it cannot be told: an invalid set,
// or a set of region references. Reads no value; may load an HDF5 filter plug-in to tell.
OSTRANA_API std::optional<std::vector<stored_filter>> storage_filters(const data_set& set);

// The set at name from group, as data_group::retrieve_set finds it, opened so that HDF5 caches up
// to chunk_cache_bytes of its chunks rather than its default of 1 MiB (less is taken as the
// default): a chunk that fits is read, and its filters undone, once however many reads and writes
// of its parts follow, and its filters applied and written once, when it leaves the cache or the
// set is closed. A chunk that does not fit is read whole again, filters undone, at each read or
// write of any part of it, and written again at each write. The cache holds the chunks until the
// set is closed: for a set worked on in parts and closed once done. An invalid set where group
// holds no set of that name (logged as data_group::retrieve_set does).
OSTRANA_API data_set retrieve_set_caching_chunks(const data_group& group, const std::string& name,
                                                 std::uint64_t chunk_cache_bytes);

} // namespace ostrana
