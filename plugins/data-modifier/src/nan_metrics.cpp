// NaN metrics: creates the NaN-filled metric sets of a destination group that do not exist yet.
// Registered with its properties; its run is not provided by this version of the plug-in yet.
#include "callables.h"
#include "engine_session.h"

namespace ostrana::data_modifier {

void declare_nan_metrics_properties(callable_context* context, engine_function engine)
{
    static constexpr property properties[] = {
        {"SourceGroup: string", true},
        {"DestinationGroup: string", true},
        {"names: list(string)", true},
        {"metricType: string = \"(none)\"", true},
        {"components: list(integer) = []", true},
    };
    declare_properties(context, engine, nan_metrics_identifier, properties);
}

bool run_generate_nan_metrics(callable_context* context, engine_function engine)
{
    return refuse_unavailable(context, engine, nan_metrics_identifier);
}

} // namespace ostrana::data_modifier
