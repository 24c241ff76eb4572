// The values of sets read and written through the engine with an answer, in a type of the caller's
// choice, and the messages that name a set whose values could not be moved.
#pragma once

#include "element_types.h"
#include "engine_tables.h"
#include "set_records.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ostrana::signal {

// The region holds the rank offsets, then the rank counts; values holds their product, of a
// numeric type T that the engine converts from and to the set's own type. False when the engine
// did not read or write the values.
template <typename T>
bool read_region_values(const data_set_api_v3& sets, data_set_contextualized* set, T* values,
                        std::span<const std::uint64_t> region)
{
    return sets.read_set_region_v2(element_code<T>(), set, values, region.data(), region.size());
}

template <typename T>
bool write_region_values(const data_set_api_v3& sets, data_set_contextualized* set, const T* values,
                         std::span<const std::uint64_t> region)
{
    return sets.write_set_region_v2(element_code<T>(), set, values, region.data(), region.size());
}

// The values of a whole set (record.region) in its own type T, or an empty vector when it has
// none; false when they could not be read.
template <typename T>
bool read_whole_set(const data_set_api_v3& sets, const set_record& record, std::vector<T>& values)
{
    values.resize(record.value_count());
    return values.empty() || read_region_values(sets, record.set, values.data(), record.region);
}

// "The values of the data set '<path>' could not be read" (or "written").
void report_unread(const std::string& path, callable_builder_context* context, const engine_tables& tables);
void report_unwritten(const std::string& path, callable_builder_context* context, const engine_tables& tables);

} // namespace ostrana::signal
