// The maximum extrema callable ("zandok.signal.extract-set-maximum-extrema").
#include "callables.h"
#include "guarded_call.h"
#include "unavailable.h"

namespace ostrana::signal {

void declare_maximum_extrema_properties(callable_builder_context* context, engine_call_function engine)
{
    declare_with_arguments(context, engine, [&](const callable_argument_api& arguments) {
        arguments.add_property(context, "SourceGroup: string", true);
        arguments.add_property(context, "DestinationGroup: string", true);
        arguments.add_property(context, "NamesFilter: list(string)", false);
        arguments.add_property(context, "MetricFilter: string", false);
        arguments.add_property(context, "OverwriteIfGreater: boolean = false", false);
    });
}

bool run_maximum_extrema(callable_builder_context* context, engine_call_function engine)
{
    return report_unavailable(context, engine, "Maximum extrema");
}

} // namespace ostrana::signal
