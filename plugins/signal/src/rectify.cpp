// The rectify callable ("signal.set-rectify", "zandok.signal.apply-set-rectify").
#include "callables.h"
#include "guarded_call.h"
#include "source_sets.h"
#include "unavailable.h"

namespace ostrana::signal {

void declare_rectify_properties(callable_builder_context* context, engine_call_function engine)
{
    declare_with_arguments(context, engine, [&](const callable_argument_api& arguments) {
        declare_source_properties(arguments, context);
    });
}

bool run_rectify(callable_builder_context* context, engine_call_function engine)
{
    return report_unavailable(context, engine, "Rectify");
}

} // namespace ostrana::signal
