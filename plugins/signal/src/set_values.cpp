// Checked region reads and writes of float32 values.
#include "set_values.h"

namespace ostrana::signal {

bool read_region_values(const data_set_api_v3& sets, data_set_contextualized* set, float* values,
                        std::span<const std::uint64_t> region)
{
    return sets.read_set_region_v2(OSTRANA_ELEMENT_FLOAT32, set, values, region.data(), region.size());
}

bool write_region_values(const data_set_api_v3& sets, data_set_contextualized* set, const float* values,
                         std::span<const std::uint64_t> region)
{
    return sets.write_set_region_v2(OSTRANA_ELEMENT_FLOAT32, set, values, region.data(), region.size());
}

void report_unread(const std::string& path, callable_builder_context* context, const engine_tables& tables)
{
    tables.arguments->add_contextual_message(context, "The values of the data set '%s' could not be read",
                                             path.c_str());
}

void report_unwritten(const std::string& path, callable_builder_context* context, const engine_tables& tables)
{
    tables.arguments->add_contextual_message(context, "The values of the data set '%s' could not be written",
                                             path.c_str());
}

} // namespace ostrana::signal
