// Slot functions of the data group and data set tables. Both tables of a version, and the tables
// of the next version, hold many of them, always as these same functions.
#pragma once

#include <ostrana/plugin_api.h>

#include <cstdint>

namespace ostrana::engine {

// Groups (group table slots 0 to 6 and 63).
data_group_contextualized** create_group(data_group_contextualized** out, data_group_contextualized* parent,
                                         const char* name);
bool exists_group(data_group_contextualized* group, const char* name);
// Any handle: group, set or selection.
bool is_valid(void* handle);
engine_array* list_group_children_name(engine_array* out, data_group_contextualized* group);
engine_array* list_set_children_name(engine_array* out, data_group_contextualized* group);
data_group_contextualized** retrieve_group(data_group_contextualized** out, data_group_contextualized* parent,
                                           const char* name);
bool visit_group_children(data_group_contextualized* group, visit_group_callback callback, void* a, void* b);
void create_hard_link(data_group_contextualized* group, const char* name, void* target);

// Copies of one attribute: group table slots 7 and 8, set table slots 18 and 19.
void copy_set_attribute_to_group(data_group_contextualized* destination, data_set_contextualized* source,
                                 const char* name);
void copy_group_attribute_to_group(data_group_contextualized* destination, data_group_contextualized* source,
                                   const char* name);
void copy_set_attribute_to_set(data_set_contextualized* destination, data_set_contextualized* source,
                               const char* name);
void copy_group_attribute_to_set(data_set_contextualized* destination, data_group_contextualized* source,
                                 const char* name);

// An attribute of a group or a set split over sets, one value each (slots 10 and 11 of the group
// table, 21 and 22 of the set table); the two differ only in the name they record.
void split_attribute_set(data_set_contextualized* const* destinations, const std::uint64_t* indices,
                         std::uint64_t count, const char* new_name, void* source, const char* attribute);
void split_attribute_group(data_set_contextualized* const* destinations, const std::uint64_t* indices,
                           std::uint64_t count, const char* new_name, void* source, const char* attribute);

// Attributes of a group or a set, the object handle (group table slots 9, 36, 60 to 62).
engine_array* list_attributes_name(engine_array* out, void* object);
bool exists_attribute(void* object, const char* name);
std::uint8_t attribute_base_type(void* object, const char* name);
engine_array* read_attribute_string_array(engine_array* out, void* object, const char* name);
engine_array* attribute_shape(engine_array* out, void* object, const char* name);

// Sets (set table slots 0 to 3 and 6 to 17).
data_set_contextualized** create_set(data_set_contextualized** out, data_group_contextualized* parent,
                                     const char* name, const std::int64_t* dimensions, std::uint64_t num_dimensions);
data_set_contextualized** create_set_reference(data_set_contextualized** out, data_group_contextualized* parent,
                                               const char* name, const std::uint64_t* counts, std::uint64_t num_counts,
                                               data_set_contextualized* source, const std::uint64_t* offsets,
                                               std::uint64_t num_offsets);
data_set_contextualized** create_set_references(data_set_contextualized** out, data_group_contextualized* parent,
                                                const char* name, data_selection_contextualized* const* selections,
                                                std::uint64_t count);
bool exists_set(data_group_contextualized* group, const char* name);
bool read_selection(data_selection_contextualized* selection, float* buffer);
// Writes one selection handle per reference of a set of references, at most max of them.
void read_set_references(data_set_contextualized* set, data_selection_contextualized** handles, std::uint64_t max);
void read_set_region(data_set_contextualized* set, float* buffer, const std::uint64_t* region,
                     std::uint64_t region_size);
void read_set_region_keep_dims(data_set_contextualized* set, float* buffer, const std::uint64_t* region,
                               std::uint64_t region_size);
data_set_contextualized** retrieve_set(data_set_contextualized** out, data_group_contextualized* parent,
                                       const char* name);
engine_array* set_shape(engine_array* out, data_set_contextualized* set);
engine_array* set_shape_keep_dims(engine_array* out, data_set_contextualized* set);
void resize_set(data_set_contextualized* set, const std::uint64_t* dimensions, std::uint64_t num_dimensions);
void write_set_region(data_set_contextualized* set, const float* data, const std::uint64_t* region,
                      std::uint64_t region_size);
void write_set_region_keep_dims(data_set_contextualized* set, const float* data, const std::uint64_t* region,
                                std::uint64_t region_size);
data_selection_contextualized** select_region(data_selection_contextualized** out, data_set_contextualized* set,
                                              const std::uint64_t* region, std::uint64_t region_size);
data_selection_contextualized** select_region_keep_dims(data_selection_contextualized** out,
                                                        data_set_contextualized* set, const std::uint64_t* region,
                                                        std::uint64_t region_size);

// Slots that all four data tables, group and set of both versions, hold under the same names.
template <typename Api>
constexpr void fill_object_slots(Api& table)
{
    table.is_valid = &is_valid;
    table.list_set_children_name = &list_set_children_name;
    table.list_attributes_name = &list_attributes_name;
    table.split_attribute_set = &split_attribute_set;
    table.split_attribute_group = &split_attribute_group;
    table.exists_attribute = &exists_attribute;
    table.attribute_base_type = &attribute_base_type;
    table.attribute_shape = &attribute_shape;
}

// The untyped slots of the group tables of both versions.
template <typename Api>
constexpr void fill_group_slots(Api& table)
{
    fill_object_slots(table);
    table.create_group = &create_group;
    table.exists_group = &exists_group;
    table.list_group_children_name = &list_group_children_name;
    table.retrieve_group = &retrieve_group;
    table.visit_group_children = &visit_group_children;
    table.copy_attribute_set = &copy_set_attribute_to_group;
    table.copy_attribute_group = &copy_group_attribute_to_group;
    table.create_hard_link = &create_hard_link;
    table.create_hard_link_alias = &create_hard_link;
}

// The untyped slots of the set tables of every version.
template <typename Api>
constexpr void fill_set_slots(Api& table)
{
    fill_object_slots(table);
    table.create_set_reference = &create_set_reference;
    table.create_set_references = &create_set_references;
    table.exists_set = &exists_set;
    table.retrieve_set = &retrieve_set;
    table.shape = &set_shape;
    table.shape_keep_dims = &set_shape_keep_dims;
    table.resize_set = &resize_set;
    table.select = &select_region;
    table.select_keep_dims = &select_region_keep_dims;
    table.copy_attribute_set = &copy_set_attribute_to_set;
    table.copy_attribute_group = &copy_group_attribute_to_set;
}

} // namespace ostrana::engine
