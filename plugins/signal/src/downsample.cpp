// The downsample callable ("signal.set-downsample", "zandok.signal.apply-set-downsample").
#include "callables.h"
#include "guarded_call.h"
#include "source_sets.h"
#include "unavailable.h"

namespace ostrana::signal {

void declare_downsample_properties(callable_builder_context* context, engine_call_function engine)
{
    declare_with_arguments(context, engine, [&](const callable_argument_api& arguments) {
        declare_source_properties(arguments, context);
        arguments.add_property(context, "HintGroup: string", false);
        arguments.add_property(context, "HintSet: string", false);
        arguments.add_property(context, "Axis: integer = -1", false);
    });
}

bool run_downsample(callable_builder_context* context, engine_call_function engine)
{
    return report_unavailable(context, engine, "Downsample");
}

} // namespace ostrana::signal
