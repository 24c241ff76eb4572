// The opposite callable ("signal.set-opposite", "zandok.signal.apply-set-opposite").
#include "callables.h"
#include "guarded_call.h"
#include "source_sets.h"
#include "unavailable.h"

namespace ostrana::signal {

void declare_opposite_properties(callable_builder_context* context, engine_call_function engine)
{
    declare_with_arguments(context, engine, [&](const callable_argument_api& arguments) {
        declare_source_properties(arguments, context);
        arguments.add_property(context, "Axis: integer = -1", false);
        arguments.add_property(context, "Components: list(integer)", false);
    });
}

bool run_opposite(callable_builder_context* context, engine_call_function engine)
{
    return report_unavailable(context, engine, "Opposite");
}

} // namespace ostrana::signal
