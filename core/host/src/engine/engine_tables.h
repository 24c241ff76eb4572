// The engine's tables, each built once at load time, and the slot functions that several tables
// share (the same address in every table that holds them).
#pragma once

#include <ostrana/plugin_api.h>

#include <cstdint>

namespace ostrana::engine {

const callable_argument_api& callable_argument_table_v1();
const callable_argument_api_v2& callable_argument_table_v2();
const platform_api& platform_table_v1();
const platform_api& platform_table_v2();
const context_api& context_table_v1();
const context_api_v2& context_table_v2();
const context_api_v3& context_table_v3();
const log_api& log_table_v1();
const log_api_v2& log_table_v2();
const device_text_api& device_text_table_v1();
const device_text_api& device_text_table_v2();
const device_api& device_table_v1();
const device_api& device_table_v2();
const data_group_api& data_group_table_v1();
const data_set_api& data_set_table_v1();
const data_group_api_v2& data_group_table_v2();
const data_set_api_v2& data_set_table_v2();
const data_group_api_v3& data_group_table_v3();
const data_set_api_v3& data_set_table_v3();
const data_group_api_v4& data_group_table_v4();
const data_set_api_v4& data_set_table_v4();
const data_group_api_v5& data_group_table_v5();
const data_set_api_v5& data_set_table_v5();
const data_set_api_v6& data_set_table_v6();
const data_set_api_v7& data_set_table_v7();
// The binary device table of a first-version identifier (native, little-endian, big-endian, VAX);
// the second-version table takes the identifier lowered by 32. Null for any other identifier.
const binary_device_api* binary_device_table_v1(engine_api_id id);
const binary_device_api* binary_device_table_v2(engine_api_id id);

// Context slots, also held by the callable-argument tables.
data_group_contextualized** get_root_group(data_group_contextualized** out, void* context);
void add_contextual_message(void* context, const char* format, ...);
log_stream_contextualized** get_log_stream(log_stream_contextualized** out, void* context);

// The device basics: slots 0 to 6 of the text-device, device and binary-device tables.
const char* device_name(pembrix::io_device* device);
bool device_at_end(pembrix::io_device* device);
void device_set_exceptions(pembrix::io_device* device, bool bad, bool fail, bool eof);
void device_seek_begin(pembrix::io_device* device, std::int32_t offset);
void device_seek_current(pembrix::io_device* device, std::int32_t offset);
void device_seek_end(pembrix::io_device* device, std::int32_t offset);
void device_clear(pembrix::io_device* device);

} // namespace ostrana::engine
