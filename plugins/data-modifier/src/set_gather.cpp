// Set gather: gathers the per-trial parameter sets of several groups into reference sets.
// Registered with its properties; its run is not provided by this version of the plug-in yet.
#include "callables.h"
#include "engine_session.h"

namespace ostrana::data_modifier {

void declare_set_gather_properties(callable_context* context, engine_function engine)
{
    static constexpr property properties[] = {
        {"SourceGroups: list(string)", true},
        {"DestinationGroup: string", true},
        {"ParametersList: list(string)", true},
    };
    declare_properties(context, engine, set_gather_identifier, properties);
}

bool run_set_gather(callable_context* context, engine_function engine)
{
    return refuse_unavailable(context, engine, set_gather_identifier);
}

} // namespace ostrana::data_modifier
