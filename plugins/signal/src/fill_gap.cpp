// The fill gap callable ("signal.set-fill-gap", "zandok.signal.apply-set-fill-gap").
#include "callables.h"
#include "guarded_call.h"
#include "source_sets.h"
#include "unavailable.h"

namespace ostrana::signal {

void declare_fill_gap_properties(callable_builder_context* context, engine_call_function engine)
{
    declare_with_arguments(context, engine, [&](const callable_argument_api& arguments) {
        declare_source_properties(arguments, context);
        arguments.add_property(context, "MaxGapLength: integer", false);
        arguments.add_property(context, "HintMaxGapLength: number", false);
        arguments.add_property(context, "Axis: integer = -1", false);
    });
}

bool run_fill_gap(callable_builder_context* context, engine_call_function engine)
{
    return report_unavailable(context, engine, "Fill gap");
}

} // namespace ostrana::signal
