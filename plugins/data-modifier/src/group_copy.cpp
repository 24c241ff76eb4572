// Group copy: copies the attributes and sets of a group into another, optionally its child
// groups too.
// Registered with its properties; its run is not provided by this version of the plug-in yet.
#include "callables.h"
#include "engine_session.h"

namespace ostrana::data_modifier {

void declare_group_copy_properties(callable_context* context, engine_function engine)
{
    static constexpr property properties[] = {
        {"SourceGroup: string", true},
        {"DestinationGroup: string", true},
        {"ScanRecursive: boolean = false", false},
        {"NameFilter:list(string) = []", false},
    };
    declare_properties(context, engine, group_copy_identifier, properties);
}

bool run_group_copy(callable_context* context, engine_function engine)
{
    return refuse_unavailable(context, engine, group_copy_identifier);
}

} // namespace ostrana::data_modifier
