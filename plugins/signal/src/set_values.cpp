// The messages about values that could not be read or written.
#include "set_values.h"

namespace ostrana::signal {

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
