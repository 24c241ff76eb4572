// The average set 2 callable ("zandok.signal.average-set-2").
#include "callables.h"
#include "guarded_call.h"
#include "unavailable.h"

namespace ostrana::signal {

void declare_average_set_2_properties(callable_builder_context* context, engine_call_function engine)
{
    declare_with_arguments(context, engine, [&](const callable_argument_api& arguments) {
        arguments.add_property(context, "SourceGroup: string", true);
        arguments.add_property(context, "DestinationSet: string", true);
        arguments.add_property(context, "NamesFilter: list(string)", false);
        arguments.add_property(context, "MetricFilter: string", false);
        arguments.add_property(context, "TranslationMap: list(string)", false);
    });
}

bool run_average_set_2(callable_builder_context* context, engine_call_function engine)
{
    return report_unavailable(context, engine, "Average set 2");
}

} // namespace ostrana::signal
