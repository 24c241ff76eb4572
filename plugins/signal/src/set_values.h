// The values of sets read and written through the engine with an answer, as float32, and the
// messages that name a set whose values could not be moved.
#pragma once

#include "engine_tables.h"
#include "set_records.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ostrana::signal {

// The region holds the rank offsets, then the rank counts; values holds their product. False when
// the engine did not read or write the values.
bool read_region_values(const data_set_api_v3& sets, data_set_contextualized* set, float* values,
                        std::span<const std::uint64_t> region);
bool write_region_values(const data_set_api_v3& sets, data_set_contextualized* set, const float* values,
                         std::span<const std::uint64_t> region);

// "The values of the data set '<path>' could not be read" (or "written").
void report_unread(const std::string& path, callable_builder_context* context, const engine_tables& tables);
void report_unwritten(const std::string& path, callable_builder_context* context, const engine_tables& tables);

} // namespace ostrana::signal
