// The second-version data group and data set tables: typed slots that take the element type as a
// code, every other slot the very function of the first-version tables. The third-version tables
// hold the second version's slots and, for sets, the set's type, for groups, whether two handles
// hold one object; the fourth-version group table holds the third one's slots and the removal of
// links and attributes and the key of a stored object, the fourth-version set table the third
// one's slots and what stored values a set's values are and whether a resize would be taken; the
// fifth-version group table holds the fourth one's slots and the names of every link of a group,
// the fifth-version set table the fourth one's slots and how a set's own values are stored, the
// sixth-version set table the fifth one's slots and the filters those values pass through, the
// seventh-version set table the sixth one's slots and sets taken with a chunk cache of their size.
#include "data_slots.h"
#include "data_slots_v2.h"
#include "engine_tables.h"

namespace ostrana::engine {
namespace {

// The slots of the second-version group table, which the third version holds too.
template <typename Api>
constexpr Api make_typed_group_table()
{
    Api table{};
    fill_group_slots(table);
    table.create_attribute = &create_group_attribute;
    table.create_attribute_array = &create_group_attribute_array;
    table.read_attribute = &read_attribute_of_type;
    table.read_attribute_array = &read_attribute_array_of_type;
    return table;
}

// The slots of the second-version set table, which the third version holds too.
template <typename Api>
constexpr Api make_typed_set_table()
{
    Api table{};
    fill_set_slots(table);
    table.create_set_v2 = &create_set_v2;
    table.read_selection_v2 = &read_selection_v2;
    table.read_set_region_v2 = &read_set_region_v2;
    table.read_set_region_keep_dims_v2 = &read_set_region_keep_dims_v2;
    table.read_set_references_v2 = &read_set_references_v2;
    table.write_set_region_v2 = &write_set_region_v2;
    table.write_set_region_keep_dims_v2 = &write_set_region_keep_dims_v2;
    table.create_attribute = &create_set_attribute;
    table.create_attribute_array = &create_set_attribute_array;
    table.read_attribute = &read_attribute_of_type;
    table.read_attribute_array = &read_attribute_array_of_type;
    return table;
}

// The slots of the third-version group table, which the fourth version holds too.
template <typename Api>
constexpr Api make_group_table_v3()
{
    Api table = make_typed_group_table<Api>();
    table.same_object = &same_object;
    return table;
}

// The slots of the fourth-version group table, which the fifth version holds too.
template <typename Api>
constexpr Api make_group_table_v4()
{
    Api table = make_group_table_v3<Api>();
    table.remove_link = &remove_link;
    table.remove_attribute = &remove_attribute;
    table.object_key = &object_key;
    return table;
}

constexpr data_group_api_v5 make_group_table_v5()
{
    data_group_api_v5 table = make_group_table_v4<data_group_api_v5>();
    table.list_link_names = &list_link_names;
    return table;
}

// The slots of the third-version set table, which the later versions hold too.
template <typename Api>
constexpr Api make_set_table_v3()
{
    Api table = make_typed_set_table<Api>();
    table.set_type = &set_type;
    return table;
}

// The slots of the fourth-version set table, which the later versions hold too.
template <typename Api>
constexpr Api make_set_table_v4()
{
    Api table = make_set_table_v3<Api>();
    table.storage_blocks = &storage_blocks;
    table.resize_refusal = &resize_refusal;
    return table;
}

// The slots of the fifth-version set table, which the sixth version holds too.
template <typename Api>
constexpr Api make_set_table_v5()
{
    Api table = make_set_table_v4<Api>();
    table.storage_layout = &storage_layout;
    return table;
}

// The slots of the sixth-version set table, which the seventh version holds too.
template <typename Api>
constexpr Api make_set_table_v6()
{
    Api table = make_set_table_v5<Api>();
    table.storage_filters = &storage_filters;
    return table;
}

constexpr data_set_api_v7 make_set_table_v7()
{
    data_set_api_v7 table = make_set_table_v6<data_set_api_v7>();
    table.retrieve_set_caching_chunks = &retrieve_set_caching_chunks;
    return table;
}

constinit const data_group_api_v2 group_table_v2 = make_typed_group_table<data_group_api_v2>();
constinit const data_group_api_v3 group_table_v3 = make_group_table_v3<data_group_api_v3>();
constinit const data_group_api_v4 group_table_v4 = make_group_table_v4<data_group_api_v4>();
constinit const data_group_api_v5 group_table_v5 = make_group_table_v5();
constinit const data_set_api_v2 set_table_v2 = make_typed_set_table<data_set_api_v2>();
constinit const data_set_api_v3 set_table_v3 = make_set_table_v3<data_set_api_v3>();
constinit const data_set_api_v4 set_table_v4 = make_set_table_v4<data_set_api_v4>();
constinit const data_set_api_v5 set_table_v5 = make_set_table_v5<data_set_api_v5>();
constinit const data_set_api_v6 set_table_v6 = make_set_table_v6<data_set_api_v6>();
constinit const data_set_api_v7 set_table_v7 = make_set_table_v7();

} // namespace

const data_group_api_v2& data_group_table_v2()
{
    return group_table_v2;
}

const data_set_api_v2& data_set_table_v2()
{
    return set_table_v2;
}

const data_group_api_v3& data_group_table_v3()
{
    return group_table_v3;
}

const data_set_api_v3& data_set_table_v3()
{
    return set_table_v3;
}

const data_group_api_v4& data_group_table_v4()
{
    return group_table_v4;
}

const data_group_api_v5& data_group_table_v5()
{
    return group_table_v5;
}

const data_set_api_v4& data_set_table_v4()
{
    return set_table_v4;
}

const data_set_api_v5& data_set_table_v5()
{
    return set_table_v5;
}

const data_set_api_v6& data_set_table_v6()
{
    return set_table_v6;
}

const data_set_api_v7& data_set_table_v7()
{
    return set_table_v7;
}

} // namespace ostrana::engine
