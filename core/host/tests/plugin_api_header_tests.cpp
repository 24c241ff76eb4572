// The plug-in interface header on its own (included first, compiled with -Wpedantic): its
// records and tables keep every slot where plug-ins expect it, and the slots that the core
// fills with one function in several tables have one type.
#include <ostrana/plugin_api.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

using namespace ostrana;

namespace {

// Turns a position in a table into a byte offset, so the checks below can count entries instead of
// bytes. With an 8-byte reserved_slot, slot(4) is 32; with a 4-byte one it is 16. It must stay
// constexpr because static_assert evaluates it at compile time.
constexpr std::size_t slot(std::size_t index)
{
    return index * sizeof(reserved_slot);
}

// Demands the exact same type, not merely a convertible one. Applied to decltype(table::member) it
// needs no object and compares the declared types, so for function pointers a changed parameter,
// return type or noexcept makes it false.
template <typename A, typename B>
constexpr bool same_type = std::is_same_v<A, B>;

// Records.
static_assert(offsetof(plugin_detail_api, name) == slot(0));
// Slots 1 to 3 lie between name and url, so adding or dropping a slot among them moves url and
// fails here even though those slots are not named.
static_assert(offsetof(plugin_detail_api, url) == slot(4));
static_assert(offsetof(data_format_api, identifier) == slot(0));
static_assert(offsetof(data_format_api, vendor) == slot(3));
static_assert(offsetof(data_format_api, capabilities) == slot(4));
static_assert(offsetof(data_format_api, detect_signature) == slot(6));
static_assert(offsetof(data_format_api, read_metadata) == slot(7));
static_assert(offsetof(data_format_api, write) == slot(9));
// Together with the next check this gives version exactly one slot, padding included: it starts at
// 10 and reserved starts at 11. A wider version field would push reserved back.
static_assert(offsetof(data_format_api, version) == slot(10));
static_assert(offsetof(data_format_api, reserved) == slot(11));
// Both this record and data_format_api begin with identifier, but they part ways soon after:
// version is slot 5 here and slot 10 there. The kind of record therefore has to be known before
// later slots are read.
static_assert(offsetof(callable_unit_api, identifier) == slot(0));
static_assert(offsetof(callable_unit_api, category) == slot(2));
static_assert(offsetof(callable_unit_api, declare_properties) == slot(3));
static_assert(offsetof(callable_unit_api, evaluate) == slot(4));
static_assert(offsetof(callable_unit_api, version) == slot(5));
static_assert(offsetof(callable_unit_api, deprecation_date) == slot(7));
static_assert(offsetof(callable_unit_api, reserved) == slot(8));

// engine_array: four 64-bit fields in this order.
static_assert(offsetof(engine_array, num_elements) == 0);
// These offsets are plain byte counts, not slot() values, because the fields are 64 bits wide
// whatever the slot size. With a 4-byte slot, slot(3) would be 12, while data still has to sit at
// 24.
static_assert(offsetof(engine_array, num_dimensions) == 8);
static_assert(offsetof(engine_array, dimensions) == 16);
static_assert(offsetof(engine_array, data) == 24);

// Callable arguments, platform, context.
static_assert(offsetof(callable_argument_api, add_property) == slot(0));
static_assert(offsetof(callable_argument_api, get_root_group) == slot(1));
static_assert(offsetof(callable_argument_api, get_number) == slot(4));
static_assert(offsetof(callable_argument_api, get_string) == slot(5));
static_assert(offsetof(callable_argument_api, get_integer_list) == slot(7));
static_assert(offsetof(callable_argument_api, get_string_list) == slot(9));
static_assert(offsetof(callable_argument_api, add_contextual_message) == slot(10));
static_assert(offsetof(callable_argument_api, is_provided) == slot(11));
// Version 2 leaves is_provided at slot 11 and places get_log_stream directly behind it, so the
// addition does not disturb the position that version 1 uses.
static_assert(offsetof(callable_argument_api_v2, is_provided) == slot(11));
static_assert(offsetof(callable_argument_api_v2, get_log_stream) == slot(12));
// Whatever precedes integer_2 must fill two whole slots, which is 16 bytes when a slot has 8.
// Narrower members packed together would bring it forward and fail the check.
static_assert(offsetof(platform_api, integer_2) == slot(2));
static_assert(offsetof(platform_api, os) == slot(5));
static_assert(offsetof(platform_api, platform) == slot(6));
static_assert(offsetof(context_api, get_device) == slot(1));
static_assert(offsetof(context_api, add_contextual_message) == slot(2));
static_assert(offsetof(context_api_v2, get_log_stream) == slot(3));
// Version 3 repeats the check on get_log_stream before testing its own release_handle at slot 4:
// growth happens behind the existing entries.
static_assert(offsetof(context_api_v3, get_log_stream) == slot(3));
static_assert(offsetof(context_api_v3, release_handle) == slot(4));

// Devices and logging.
static_assert(offsetof(binary_device_api, clear) == slot(6));
// The typed calls come in four runs of eleven slots, and each run is pinned at its first and last
// member. Scalar reads span 7 to 17 and array reads 18 to 28, so an array read sits eleven slots
// after its scalar partner. A type added to or removed from a run shifts the end of that run and
// everything behind it.
static_assert(offsetof(binary_device_api, read_boolean) == slot(7));
static_assert(offsetof(binary_device_api, read_float64) == slot(17));
static_assert(offsetof(binary_device_api, read_boolean_array) == slot(18));
static_assert(offsetof(binary_device_api, read_float64_array) == slot(28));
// This single slot separates the read runs from the write runs, which makes a write entry sit 23
// slots after the matching read: read_boolean 7 and write_boolean 30, read_float64_array 28 and
// write_float64_array 51.
static_assert(offsetof(binary_device_api, write_zeros) == slot(29));
static_assert(offsetof(binary_device_api, write_boolean) == slot(30));
static_assert(offsetof(binary_device_api, write_float64) == slot(40));
static_assert(offsetof(binary_device_api, write_boolean_array) == slot(41));
static_assert(offsetof(binary_device_api, write_float64_array) == slot(51));
// Slot 7 is where the three device tables visibly differ: read_boolean in binary_device_api,
// read_line here and is_sequential in device_api. A pointer to one table must not be used as
// another, because the call would land on an unrelated function.
static_assert(offsetof(device_text_api, read_line) == slot(7));
static_assert(offsetof(device_api, is_sequential) == slot(7));
static_assert(offsetof(device_api, data) == slot(9));
static_assert(offsetof(log_api, trace) == slot(0));
static_assert(offsetof(log_api, warning) == slot(3));
static_assert(offsetof(log_api, error) == slot(4));
// The entry has a new name in version 2 but keeps slot 4, the place of error in version 1. The
// position alone does not tell which of the two a table holds.
static_assert(offsetof(log_api_v2, error_v2) == slot(4));

// Group table, version 1: family boundaries and the slots the shipped plug-ins call.
static_assert(offsetof(data_group_api, create_group) == slot(0));
static_assert(offsetof(data_group_api, is_valid) == slot(2));
static_assert(offsetof(data_group_api, retrieve_group) == slot(5));
static_assert(offsetof(data_group_api, visit_group_children) == slot(6));
static_assert(offsetof(data_group_api, list_attributes_name) == slot(9));
static_assert(offsetof(data_group_api, split_attribute_group) == slot(11));
// Attribute entries form four runs of twelve slots, one per element type: scalar creation 12 to
// 23, array creation 24 to 35, scalar reads 37 to 48, array reads 49 to 60. The offset within a
// run depends on the type alone; float32 is the tenth entry, hence 21, 33, 46 and 58.
static_assert(offsetof(data_group_api, create_attribute_boolean) == slot(12));
static_assert(offsetof(data_group_api, create_attribute_uint64) == slot(20));
static_assert(offsetof(data_group_api, create_attribute_float32) == slot(21));
static_assert(offsetof(data_group_api, create_attribute_string) == slot(23));
static_assert(offsetof(data_group_api, create_attribute_boolean_array) == slot(24));
static_assert(offsetof(data_group_api, create_attribute_float32_array) == slot(33));
static_assert(offsetof(data_group_api, create_attribute_string_array) == slot(35));
// This slot sits between the creation and the read runs, so a read is 25 slots after the matching
// creation rather than 24: create_attribute_boolean is 12 and read_attribute_boolean is 37.
static_assert(offsetof(data_group_api, exists_attribute) == slot(36));
static_assert(offsetof(data_group_api, read_attribute_boolean) == slot(37));
static_assert(offsetof(data_group_api, read_attribute_int64) == slot(44));
static_assert(offsetof(data_group_api, read_attribute_float32) == slot(46));
static_assert(offsetof(data_group_api, read_attribute_float64) == slot(47));
static_assert(offsetof(data_group_api, read_attribute_string) == slot(48));
static_assert(offsetof(data_group_api, read_attribute_boolean_array) == slot(49));
static_assert(offsetof(data_group_api, read_attribute_float32_array) == slot(58));
static_assert(offsetof(data_group_api, read_attribute_float64_array) == slot(59));
static_assert(offsetof(data_group_api, read_attribute_string_array) == slot(60));
static_assert(offsetof(data_group_api, attribute_base_type) == slot(61));
static_assert(offsetof(data_group_api, attribute_shape) == slot(62));
static_assert(offsetof(data_group_api, create_hard_link) == slot(63));
static_assert(offsetof(data_group_api, create_hard_link_alias) == slot(64));

// Set table, version 1.
static_assert(offsetof(data_set_api, create_set) == slot(0));
static_assert(offsetof(data_set_api, create_set_references) == slot(2));
static_assert(offsetof(data_set_api, is_valid) == slot(4));
static_assert(offsetof(data_set_api, read_selection) == slot(6));
static_assert(offsetof(data_set_api, read_set_region) == slot(7));
static_assert(offsetof(data_set_api, read_set_references) == slot(9));
static_assert(offsetof(data_set_api, retrieve_set) == slot(10));
static_assert(offsetof(data_set_api, shape) == slot(11));
static_assert(offsetof(data_set_api, resize_set) == slot(13));
static_assert(offsetof(data_set_api, write_set_region) == slot(14));
static_assert(offsetof(data_set_api, select) == slot(16));
static_assert(offsetof(data_set_api, copy_attribute_set) == slot(18));
static_assert(offsetof(data_set_api, copy_attribute_group) == slot(19));
static_assert(offsetof(data_set_api, list_attributes_name) == slot(20));
static_assert(offsetof(data_set_api, split_attribute_set) == slot(21));
// From here to attribute_shape the set table follows the attribute order of the group table, moved
// back by eleven slots: create_attribute_boolean goes from 12 to 23, exists_attribute from 36 to
// 47, attribute_shape from 62 to 73. A new position in one table should be weighed against the
// other.
static_assert(offsetof(data_set_api, create_attribute_boolean) == slot(23));
static_assert(offsetof(data_set_api, create_attribute_int64) == slot(30));
static_assert(offsetof(data_set_api, create_attribute_uint64) == slot(31));
static_assert(offsetof(data_set_api, create_attribute_float32) == slot(32));
static_assert(offsetof(data_set_api, create_attribute_float64) == slot(33));
static_assert(offsetof(data_set_api, create_attribute_string) == slot(34));
static_assert(offsetof(data_set_api, create_attribute_boolean_array) == slot(35));
static_assert(offsetof(data_set_api, create_attribute_int64_array) == slot(42));
static_assert(offsetof(data_set_api, create_attribute_float32_array) == slot(44));
static_assert(offsetof(data_set_api, create_attribute_string_array) == slot(46));
static_assert(offsetof(data_set_api, exists_attribute) == slot(47));
static_assert(offsetof(data_set_api, read_attribute_boolean) == slot(48));
static_assert(offsetof(data_set_api, read_attribute_int64) == slot(55));
static_assert(offsetof(data_set_api, read_attribute_float32) == slot(57));
static_assert(offsetof(data_set_api, read_attribute_string) == slot(59));
static_assert(offsetof(data_set_api, read_attribute_boolean_array) == slot(60));
static_assert(offsetof(data_set_api, read_attribute_float32_array) == slot(69));
static_assert(offsetof(data_set_api, read_attribute_string_array) == slot(71));
static_assert(offsetof(data_set_api, attribute_base_type) == slot(72));
static_assert(offsetof(data_set_api, attribute_shape) == slot(73));

// Version 2 tables.
static_assert(offsetof(data_group_api_v2, split_attribute_group) == slot(11));
// Version 2 has one entry where version 1 has a run of twelve typed ones. Four runs shrink from 48
// slots to 4, so create_hard_link moves forward by 44, from 63 to 19. Version 1 offsets therefore
// do not hold in this table beyond slot 11.
static_assert(offsetof(data_group_api_v2, create_attribute) == slot(12));
static_assert(offsetof(data_group_api_v2, create_attribute_array) == slot(13));
static_assert(offsetof(data_group_api_v2, exists_attribute) == slot(14));
static_assert(offsetof(data_group_api_v2, read_attribute) == slot(15));
// The order changes here as well as the count. In version 1 attribute_base_type comes directly
// before attribute_shape, after all the reads; in version 2 attribute_shape stands between the two
// read entries and attribute_base_type follows them.
static_assert(offsetof(data_group_api_v2, attribute_shape) == slot(16));
static_assert(offsetof(data_group_api_v2, read_attribute_array) == slot(17));
static_assert(offsetof(data_group_api_v2, attribute_base_type) == slot(18));
static_assert(offsetof(data_group_api_v2, create_hard_link) == slot(19));
static_assert(offsetof(data_group_api_v2, create_hard_link_alias) == slot(20));
// Entries with the _v2 suffix take over the slots of their version 1 counterparts: create_set at
// 0, read_selection at 6, write_set_region at 14. Entries such as resize_set and select keep both
// name and slot.
static_assert(offsetof(data_set_api_v2, create_set_v2) == slot(0));
static_assert(offsetof(data_set_api_v2, read_selection_v2) == slot(6));
static_assert(offsetof(data_set_api_v2, read_set_region_keep_dims_v2) == slot(8));
static_assert(offsetof(data_set_api_v2, read_set_references_v2) == slot(9));
static_assert(offsetof(data_set_api_v2, resize_set) == slot(13));
static_assert(offsetof(data_set_api_v2, write_set_region_v2) == slot(14));
static_assert(offsetof(data_set_api_v2, write_set_region_keep_dims_v2) == slot(15));
static_assert(offsetof(data_set_api_v2, select) == slot(16));
static_assert(offsetof(data_set_api_v2, split_attribute_group) == slot(22));
// The attribute entries begin at 23 as in version 1, and they again lie eleven slots behind those
// of the version 2 group table: 12 and 23 for create_attribute, 18 and 29 for attribute_base_type.
static_assert(offsetof(data_set_api_v2, create_attribute) == slot(23));
static_assert(offsetof(data_set_api_v2, create_attribute_array) == slot(24));
static_assert(offsetof(data_set_api_v2, read_attribute_array) == slot(28));
static_assert(offsetof(data_set_api_v2, attribute_base_type) == slot(29));
// Version 3 of the set table is version 2's slot list and one slot more.
static_assert(offsetof(data_set_api_v3, set_type) == sizeof(data_set_api_v2));
static_assert(offsetof(data_set_api_v3, set_type) == slot(30));
static_assert(offsetof(data_group_api_v3, create_attribute) == slot(12));
static_assert(offsetof(data_group_api_v3, create_hard_link_alias) == slot(20));
static_assert(offsetof(data_group_api_v3, same_object) == slot(21));
// The size check closes the table: same_object is slot 21, so 22 slots leave no room behind it.
// Appending a member here fails the build; further entries belong in a later version, as version 4
// does it.
static_assert(sizeof(data_group_api_v3) == slot(22));
// Version 4 of the group table is version 3's slot list and three slots more.
static_assert(offsetof(data_group_api_v4, same_object) == slot(21));
// Version 3 has 22 slots, so remove_link has to be slot 22, which is 176 bytes in with 8-byte
// slots. Inserting a member earlier in version 4 would break this equality.
static_assert(offsetof(data_group_api_v4, remove_link) == sizeof(data_group_api_v3));
static_assert(offsetof(data_group_api_v4, remove_attribute) == slot(23));
static_assert(offsetof(data_group_api_v4, object_key) == slot(24));
static_assert(sizeof(data_group_api_v4) == slot(25));
// Version 4 of the set table is version 3's slot list and two slots more.
static_assert(offsetof(data_set_api_v4, set_type) == slot(30));
// The size of version 3 serves as the expected offset, so a slot added to version 3 alone is
// caught here, although that table has no size check of its own.
static_assert(offsetof(data_set_api_v4, storage_blocks) == sizeof(data_set_api_v3));
static_assert(offsetof(data_set_api_v4, resize_refusal) == slot(32));
static_assert(sizeof(data_set_api_v4) == slot(33));
// Version 5 of the group table is version 4's slot list and one slot more.
static_assert(offsetof(data_group_api_v5, object_key) == slot(24));
static_assert(offsetof(data_group_api_v5, list_link_names) == sizeof(data_group_api_v4));
static_assert(sizeof(data_group_api_v5) == slot(26));
// Version 5 of the set table is version 4's slot list and one slot more.
static_assert(offsetof(data_set_api_v5, resize_refusal) == slot(32));
static_assert(offsetof(data_set_api_v5, storage_layout) == sizeof(data_set_api_v4));
static_assert(sizeof(data_set_api_v5) == slot(34));
// Version 6 of the set table is version 5's slot list and one slot more.
static_assert(offsetof(data_set_api_v6, storage_layout) == slot(33));
static_assert(offsetof(data_set_api_v6, storage_filters) == sizeof(data_set_api_v5));
static_assert(sizeof(data_set_api_v6) == slot(35));
// Version 7 of the set table is version 6's slot list and one slot more.
static_assert(offsetof(data_set_api_v7, storage_filters) == slot(34));
// The same chain as in the earlier versions: version 6 is 35 slots long, the new entry takes slot
// 35, and the total becomes 36. A further version would repeat the three checks: last old entry,
// first new entry, total size.
static_assert(offsetof(data_set_api_v7, retrieve_set_caching_chunks) == sizeof(data_set_api_v6));
static_assert(sizeof(data_set_api_v7) == slot(36));

// One function serves these slots, so their types agree.
static_assert(same_type<decltype(callable_argument_api::get_root_group), decltype(context_api::get_root_group)>);
static_assert(same_type<decltype(callable_argument_api::add_contextual_message),
                        decltype(context_api::add_contextual_message)>);
static_assert(same_type<decltype(callable_argument_api_v2::get_log_stream), decltype(context_api_v2::get_log_stream)>);
static_assert(same_type<decltype(binary_device_api::name), decltype(device_text_api::name)>);
static_assert(same_type<decltype(binary_device_api::set_exceptions), decltype(device_api::set_exceptions)>);
static_assert(same_type<decltype(binary_device_api::seek_current), decltype(device_api::seek_current)>);
static_assert(same_type<decltype(data_group_api::is_valid), decltype(data_set_api::is_valid)>);
static_assert(same_type<decltype(data_group_api::list_set_children_name), decltype(data_set_api::list_set_children_name)>);
static_assert(same_type<decltype(data_group_api::list_attributes_name), decltype(data_set_api::list_attributes_name)>);
static_assert(same_type<decltype(data_group_api::split_attribute_set), decltype(data_set_api::split_attribute_set)>);
// Both members belong to the same table, so the compiler accepts either function in either slot.
// Take care when filling the table by position, since a swap of the two raises no type error.
static_assert(same_type<decltype(data_group_api::split_attribute_set), decltype(data_group_api::split_attribute_group)>);
static_assert(same_type<decltype(data_group_api::exists_attribute), decltype(data_set_api::exists_attribute)>);
// One float32 read stands for the scalar read run, and the string array read below stands for the
// array run; the other element types are not compared between the two tables.
static_assert(same_type<decltype(data_group_api::read_attribute_float32), decltype(data_set_api::read_attribute_float32)>);
static_assert(same_type<decltype(data_group_api::read_attribute_string_array),
                        decltype(data_set_api::read_attribute_string_array)>);
static_assert(same_type<decltype(data_group_api::attribute_shape), decltype(data_set_api::attribute_shape)>);
static_assert(same_type<decltype(data_group_api::create_hard_link), decltype(data_group_api::create_hard_link_alias)>);
// From here some pairs cross versions: equal types let a function written for the version 1 slot
// be placed unchanged in the newer table, even where the slot number differs, as for
// attribute_shape at 62 and 16.
static_assert(same_type<decltype(data_group_api::visit_group_children), decltype(data_group_api_v2::visit_group_children)>);
static_assert(same_type<decltype(data_group_api::attribute_shape), decltype(data_group_api_v2::attribute_shape)>);
static_assert(same_type<decltype(data_group_api::create_hard_link), decltype(data_group_api_v2::create_hard_link)>);
static_assert(same_type<decltype(data_set_api::create_set_reference), decltype(data_set_api_v2::create_set_reference)>);
static_assert(same_type<decltype(data_set_api::select_keep_dims), decltype(data_set_api_v2::select_keep_dims)>);
static_assert(same_type<decltype(data_set_api::copy_attribute_group), decltype(data_set_api_v2::copy_attribute_group)>);
static_assert(same_type<decltype(data_group_api_v2::read_attribute), decltype(data_set_api_v2::read_attribute)>);
static_assert(same_type<decltype(data_group_api_v2::read_attribute_array), decltype(data_set_api_v2::read_attribute_array)>);
static_assert(same_type<decltype(data_group_api_v3::same_object), decltype(data_group_api_v4::same_object)>);
static_assert(same_type<decltype(data_group_api_v2::create_hard_link), decltype(data_group_api_v4::create_hard_link)>);
// The paired names differ here, since one entry tests and the other removes. The check ties the
// declared type of remove_attribute to that of exists_attribute, so changing either one alone
// fails.
static_assert(same_type<decltype(data_group_api::exists_attribute), decltype(data_group_api_v4::remove_attribute)>);
static_assert(same_type<decltype(data_group_api_v4::object_key), decltype(data_group_api_v5::object_key)>);
static_assert(same_type<decltype(data_group_api::list_group_children_name), decltype(data_group_api_v5::list_link_names)>);
static_assert(same_type<decltype(data_set_api_v4::resize_refusal), decltype(data_set_api_v5::resize_refusal)>);
static_assert(same_type<decltype(data_set_api_v5::storage_layout), decltype(data_set_api_v6::storage_filters)>);

} // namespace

// The position of an entry in the array is the number it is expected to have, so the order of the
// rows is part of the test. data_group_v1 is at index 7 and must equal 7; data_group_v2 is at the
// same index and must equal 39.
TEST(PluginApiHeader, EngineTableIdentifiersPairTheTwoVersions)
{
    const engine_api_id first_version[] = {
        engine_api_id::binary_device_native_v1, engine_api_id::binary_device_little_endian_v1,
        engine_api_id::binary_device_big_endian_v1, engine_api_id::binary_device_vax_v1,
        engine_api_id::callable_argument_v1, engine_api_id::platform_v1,
        engine_api_id::context_v1, engine_api_id::data_group_v1,
        engine_api_id::data_set_v1, engine_api_id::log_v1,
        engine_api_id::device_text_v1, engine_api_id::device_v1,
    };
    const engine_api_id second_version[] = {
        engine_api_id::binary_device_native_v2, engine_api_id::binary_device_little_endian_v2,
        engine_api_id::binary_device_big_endian_v2, engine_api_id::binary_device_vax_v2,
        engine_api_id::callable_argument_v2, engine_api_id::platform_v2,
        engine_api_id::context_v2, engine_api_id::data_group_v2,
        engine_api_id::data_set_v2, engine_api_id::log_v2,
        engine_api_id::device_text_v2, engine_api_id::device_v2,
    };
    // The bound is written by hand and must match the length of both arrays. Entries added without
    // raising it go untested, and a bound beyond the arrays would read past their end.
    for (unsigned id = 0; id < 12; ++id)
    {
        // The casts turn the enumerators into plain unsigned numbers that compare with id without
        // a sign mismatch. EXPECT_EQ lets the loop go on after a failure, so one run reports every
        // number that is off.
        EXPECT_EQ(static_cast<unsigned>(first_version[id]), id);
        EXPECT_EQ(static_cast<unsigned>(second_version[id]), id + 32);
    }
}

TEST(PluginApiHeader, LaterVersionsAddThirtyTwoAtATime)
{
    // An identifier is its version 1 number plus 32 for each later version. data_group starts at
    // 7, so version 3 is 7 + 64 = 71 and version 5 is 7 + 128 = 135.
    EXPECT_EQ(static_cast<unsigned>(engine_api_id::data_group_v3), static_cast<unsigned>(engine_api_id::data_group_v1) + 64);
    EXPECT_EQ(static_cast<unsigned>(engine_api_id::data_set_v3), static_cast<unsigned>(engine_api_id::data_set_v1) + 64);
    EXPECT_EQ(static_cast<unsigned>(engine_api_id::data_group_v4), static_cast<unsigned>(engine_api_id::data_group_v1) + 96);
    // The literal backs up the relative check above: the difference would still hold if both
    // enumerators moved together, while 103 ties the value itself down.
    EXPECT_EQ(static_cast<unsigned>(engine_api_id::data_group_v4), 103u);
    EXPECT_EQ(static_cast<unsigned>(engine_api_id::data_set_v4), static_cast<unsigned>(engine_api_id::data_set_v1) + 96);
    EXPECT_EQ(static_cast<unsigned>(engine_api_id::data_set_v4), 104u);
    EXPECT_EQ(static_cast<unsigned>(engine_api_id::data_group_v5), static_cast<unsigned>(engine_api_id::data_group_v1) + 128);
    EXPECT_EQ(static_cast<unsigned>(engine_api_id::data_group_v5), 135u);
    // The set table is now measured from the preceding version instead of from version 1, giving
    // 104, 136, 168 and 200. A wrong value in the middle of the chain shows up in the steps on
    // both sides of it.
    EXPECT_EQ(static_cast<unsigned>(engine_api_id::data_set_v5), static_cast<unsigned>(engine_api_id::data_set_v4) + 32);
    EXPECT_EQ(static_cast<unsigned>(engine_api_id::data_set_v5), 136u);
    EXPECT_EQ(static_cast<unsigned>(engine_api_id::data_set_v6), static_cast<unsigned>(engine_api_id::data_set_v5) + 32);
    EXPECT_EQ(static_cast<unsigned>(engine_api_id::data_set_v6), 168u);
    EXPECT_EQ(static_cast<unsigned>(engine_api_id::data_set_v7), static_cast<unsigned>(engine_api_id::data_set_v6) + 32);
    EXPECT_EQ(static_cast<unsigned>(engine_api_id::data_set_v7), 200u);
}

TEST(PluginApiHeader, RecordKindsLeaveTwoUnassigned)
{
    EXPECT_EQ(static_cast<int>(plugin_api_id::detail), 0);
    EXPECT_EQ(static_cast<int>(plugin_api_id::data_format), 1);
    // callable_unit is 3, not the 2 that implicit numbering would give it directly after
    // data_format. Closing the gap would change the number by which this record kind is known.
    EXPECT_EQ(static_cast<int>(plugin_api_id::callable_unit), 3);
}
