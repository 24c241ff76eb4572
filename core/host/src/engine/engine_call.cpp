// Engine dispatch: identifiers to the tables of each version.
#include "engine_tables.h"

#include <ostrana/engine_call.h>

#include <cstdint>

namespace ostrana {
namespace {

// Tables are immutable; the interface hands them out as untyped pointers.
template <typename Table>
void* address_of(const Table& table)
{
    return const_cast<Table*>(&table);
}

} // namespace

void* engine_call(engine_api_id id)
{
    const auto value = static_cast<std::uint16_t>(id);
    if (value < 32)
        return sdk_v1::engine_call_v1(id);
    if (value < 64)
        return sdk_v2::engine_call_v2(static_cast<engine_api_id>(static_cast<std::uint16_t>(value - 32)));
    // The third version holds the context, data group and data set tables only, the fourth and
    // the fifth the data group and data set tables only, the sixth and seventh the data set table
    // only.
    switch (id)
    {
    case engine_api_id::context_v3: return address_of(engine::context_table_v3());
    case engine_api_id::data_group_v3: return address_of(engine::data_group_table_v3());
    case engine_api_id::data_set_v3: return address_of(engine::data_set_table_v3());
    case engine_api_id::data_group_v4: return address_of(engine::data_group_table_v4());
    case engine_api_id::data_set_v4: return address_of(engine::data_set_table_v4());
    case engine_api_id::data_group_v5: return address_of(engine::data_group_table_v5());
    case engine_api_id::data_set_v5: return address_of(engine::data_set_table_v5());
    case engine_api_id::data_set_v6: return address_of(engine::data_set_table_v6());
    case engine_api_id::data_set_v7: return address_of(engine::data_set_table_v7());
    default: return nullptr;
    }
}

void* sdk_v1::engine_call_v1(engine_api_id id)
{
    switch (id)
    {
    case engine_api_id::binary_device_native_v1:
    case engine_api_id::binary_device_little_endian_v1:
    case engine_api_id::binary_device_big_endian_v1:
    case engine_api_id::binary_device_vax_v1: return address_of(*engine::binary_device_table_v1(id));
    case engine_api_id::callable_argument_v1: return address_of(engine::callable_argument_table_v1());
    case engine_api_id::platform_v1: return address_of(engine::platform_table_v1());
    case engine_api_id::context_v1: return address_of(engine::context_table_v1());
    case engine_api_id::data_group_v1: return address_of(engine::data_group_table_v1());
    case engine_api_id::data_set_v1: return address_of(engine::data_set_table_v1());
    case engine_api_id::log_v1: return address_of(engine::log_table_v1());
    case engine_api_id::device_text_v1: return address_of(engine::device_text_table_v1());
    case engine_api_id::device_v1: return address_of(engine::device_table_v1());
    default: return nullptr;
    }
}

// Takes the identifier already lowered by 32, so its values are those of the first-version names.
void* sdk_v2::engine_call_v2(engine_api_id id)
{
    switch (id)
    {
    case engine_api_id::binary_device_native_v1:
    case engine_api_id::binary_device_little_endian_v1:
    case engine_api_id::binary_device_big_endian_v1:
    case engine_api_id::binary_device_vax_v1: return address_of(*engine::binary_device_table_v2(id));
    case engine_api_id::callable_argument_v1: return address_of(engine::callable_argument_table_v2());
    case engine_api_id::platform_v1: return address_of(engine::platform_table_v2());
    case engine_api_id::context_v1: return address_of(engine::context_table_v2());
    case engine_api_id::data_group_v1: return address_of(engine::data_group_table_v2());
    case engine_api_id::data_set_v1: return address_of(engine::data_set_table_v2());
    case engine_api_id::log_v1: return address_of(engine::log_table_v2());
    case engine_api_id::device_text_v1: return address_of(engine::device_text_table_v2());
    case engine_api_id::device_v1: return address_of(engine::device_table_v2());
    default: return nullptr;
    }
}

} // namespace ostrana
