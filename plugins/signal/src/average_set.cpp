// The average set callable ("zandok.signal.average-set").
#include "callables.h"
#include "guarded_call.h"
#include "unavailable.h"

namespace ostrana::signal {

void declare_average_set_properties(callable_builder_context* context, engine_call_function engine)
{
    declare_with_arguments(context, engine, [&](const callable_argument_api& arguments) {
        arguments.add_property(context, "SourceGroup: string", true);
        arguments.add_property(context, "DestinationGroup: string", true);
        arguments.add_property(context, "NamesFilter: list(string)", false);
        arguments.add_property(context, "MetricFilter: string", false);
        arguments.add_property(context, "Axis: integer = -1", false);
    });
}

bool run_average_set(callable_builder_context* context, engine_call_function engine)
{
    return report_unavailable(context, engine, "Average set");
}

} // namespace ostrana::signal
