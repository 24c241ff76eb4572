// The rectify callable ("signal.set-rectify", "zandok.signal.apply-set-rectify").
#include "callables.h"
#include "guarded_call.h"
#include "source_sets.h"
#include "unavailable.h"

namespace ostrana::signal {

void declare_rectify_properties(callable_builder_context* context, engine_call_function engine)
{
    guarded_declare(context, engine, [&] {
        engine_tables tables;
        if (!fetch_engine_tables(engine, context, tables))
            return;
        const callable_argument_api& arguments = *tables.arguments;
        declare_source_properties(arguments, context);
    });
}

bool run_rectify(callable_builder_context* context, engine_call_function engine)
{
    return report_unavailable(context, engine, "Rectify");
}

} // namespace ostrana::signal
