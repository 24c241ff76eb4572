// The failure of a callable whose operation is not built yet.
#include "unavailable.h"

#include "guarded_call.h"

namespace ostrana::signal {

// Asks the engine for its argument interface inside guarded_run and, where there is one, adds the
// formatted message to the context; without an engine or that interface the body still answers
// false, just with no text.
bool report_unavailable(callable_builder_context* context, engine_call_function engine, const char* operation)
{
    return guarded_run(context, engine, [&] {
        const auto* arguments = engine ? static_cast<const callable_argument_api*>(
                                             engine(engine_api_id::callable_argument_v1))
                                       : nullptr;
        if (arguments)
            arguments->add_contextual_message(context, "%s is not available yet in this build of the signal plug-in",
                                              operation);
        return false;
    });
}

} // namespace ostrana::signal
