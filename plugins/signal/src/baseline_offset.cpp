// The baseline offset callable ("signal.set-baseline-offset", "zandok.signal.apply-set-baseline-offset").
#include "callables.h"
#include "guarded_call.h"
#include "source_sets.h"
#include "unavailable.h"

namespace ostrana::signal {

void declare_baseline_offset_properties(callable_builder_context* context, engine_call_function engine)
{
    declare_with_arguments(context, engine, [&](const callable_argument_api& arguments) {
        declare_source_properties(arguments, context);
        arguments.add_property(context, "Axis: integer = -1", false);
    });
}

bool run_baseline_offset(callable_builder_context* context, engine_call_function engine)
{
    return report_unavailable(context, engine, "Baseline offset");
}

} // namespace ostrana::signal
