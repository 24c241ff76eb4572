// Attribute copy: copies named attributes (or all) from a group or set to a group or set.
// Registered with its properties; its run is not provided by this version of the plug-in yet.
#include "callables.h"
#include "engine_session.h"

namespace ostrana::data_modifier {

void declare_attribute_copy_properties(callable_context* context, engine_function engine)
{
    static constexpr property properties[] = {
        {"Source: string", true},
        {"Destination: string", true},
        {"Attributes: list(string) = []", false},
    };
    declare_properties(context, engine, attribute_copy_identifier, properties);
}

bool run_attribute_copy(callable_context* context, engine_function engine)
{
    return refuse_unavailable(context, engine, attribute_copy_identifier);
}

} // namespace ostrana::data_modifier
