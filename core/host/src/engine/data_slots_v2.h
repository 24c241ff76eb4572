// Slot functions that only the second-version (and later) data group and data set tables hold. Their typed
// slots take an element type code first (1 to 12, see data_type) and answer false, doing nothing,
// for any other code. Every other slot of those tables is a first-version one (data_slots.h).
#pragma once

#include <ostrana/plugin_api.h>

#include <cstdint>

namespace ostrana::engine {

// Attributes. value points to one value (a boolean is one byte); for a text it is the const char*
// itself. Reads answer whether the attribute exists: a text, and every array, arrives in the
// engine_array destination, whose old blocks are released.
bool create_group_attribute(std::uint8_t type, data_group_contextualized* group, const char* name,
                            const void* value);
bool create_set_attribute(std::uint8_t type, data_set_contextualized* set, const char* name, const void* value);
bool create_group_attribute_array(std::uint8_t type, data_group_contextualized* group, const char* name,
                                  const void* data, const std::int64_t* dimensions, std::uint64_t num_dimensions);
bool create_set_attribute_array(std::uint8_t type, data_set_contextualized* set, const char* name, const void* data,
                                const std::int64_t* dimensions, std::uint64_t num_dimensions);
bool read_attribute_of_type(std::uint8_t type, void* object, const char* name, void* destination);
bool read_attribute_array_of_type(std::uint8_t type, void* object, const char* name, engine_array* destination);

// Sets. A code outside the twelve element types gives an invalid set handle, recorded as a
// failed creation.
data_set_contextualized** create_set_v2(data_set_contextualized** out, std::uint8_t type,
                                        data_group_contextualized* parent, const char* name,
                                        const std::int64_t* dimensions, std::uint64_t num_dimensions);
// The answer of the reference read; false for a set of values or a null array.
bool read_set_references_v2(data_set_contextualized* set, data_selection_contextualized** handles,
                            std::uint64_t max);

// Values of selections and regions. Texts reach the plug-in as copies in C heap blocks, each
// released with free.
bool read_selection_v2(std::uint8_t type, data_selection_contextualized* selection, void* buffer);
bool read_set_region_v2(std::uint8_t type, data_set_contextualized* set, void* buffer, const std::uint64_t* region,
                        std::uint64_t region_size);
bool read_set_region_keep_dims_v2(std::uint8_t type, data_set_contextualized* set, void* buffer,
                                  const std::uint64_t* region, std::uint64_t region_size);
bool write_set_region_v2(std::uint8_t type, data_set_contextualized* set, const void* data,
                         const std::uint64_t* region, std::uint64_t region_size);
bool write_set_region_keep_dims_v2(std::uint8_t type, data_set_contextualized* set, const void* data,
                                   const std::uint64_t* region, std::uint64_t region_size);

// The third-version set table's own slot: the set's type code as the store gives it (1 to 12, the
// referenced code plus 100 for a set of region references, 200 for references of mixed types),
// 0 for a null or invalid set.
std::uint8_t set_type(data_set_contextualized* set);

// The third-version group table's own slot: whether two group handles, or two set handles, hold
// one stored object whatever links reached it; false for null, invalid or mixed handles.
bool same_object(void* a, void* b);

// The fourth-version group table's own slots. Removals answer whether the name was there and is
// gone, add a message to the handle's context otherwise, and record each removal made. The key
// is the stored object's (open file number, header address); false, key untouched, for a null or
// invalid group or set handle.
bool remove_link(data_group_contextualized* group, const char* name);
bool remove_attribute(void* object, const char* name);
bool object_key(void* handle, std::uint64_t* key);

// The fifth-version group table's own slot: every link name of the group in increasing name
// order, what they lead to unopened; an empty list for a null or invalid group.
engine_array* list_link_names(engine_array* out, data_group_contextualized* group);

// The fourth-version set table's own slots, which change nothing: the blocks of stored sets of
// values that a set's values are (all zero when they cannot be told), and what a resize to the
// extents would meet (an ostrana_resize_refusals code).
engine_array* storage_blocks(engine_array* out, data_set_contextualized* set);
std::uint8_t resize_refusal(data_set_contextualized* set, const std::uint64_t* dimensions,
                            std::uint64_t num_dimensions);

// The fifth-version set table's own slot, which changes nothing: the layout code of a set's own
// stored values (ostrana_storage_layouts), their filter count and, if chunked, the chunk extents;
// all zero for a null or invalid set or a set of region references.
engine_array* storage_layout(engine_array* out, data_set_contextualized* set);

// The sixth-version set table's own slot, which changes nothing: each filter of a set's own stored
// values, its identifier and 1 when it can be undone here (else 0); empty for a set of a layout
// other than chunked, all zero for a null or invalid set or a set of region references.
engine_array* storage_filters(engine_array* out, data_set_contextualized* set);

// The seventh-version set table's own slot: the set at name from group, opened with a chunk cache
// of chunk_cache_bytes (the store's default where less); null for a null or non-group handle or
// a null name.
data_set_contextualized** retrieve_set_caching_chunks(data_set_contextualized** out, data_group_contextualized* group,
                                                      const char* name, std::uint64_t chunk_cache_bytes);

} // namespace ostrana::engine
