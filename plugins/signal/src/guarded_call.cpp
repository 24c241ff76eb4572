// Reporting exceptions caught at the plug-in's boundary.
#include "guarded_call.h"

namespace ostrana::signal {

// Turns an exception caught at the plug-in's boundary into a message, fetching the tables afresh
// from the engine because the failed call may not have got its own; the log serves only when the
// argument table is missing.
void report_unexpected_failure(callable_builder_context* context, engine_call_function engine,
                               const char* what) noexcept
{
    if (engine == nullptr)
        return;
    const auto* arguments = static_cast<const callable_argument_api*>(engine(engine_api_id::callable_argument_v1));
    const auto* log = static_cast<const log_api*>(engine(engine_api_id::log_v1));
    if (arguments)
        arguments->add_contextual_message(context, "Unexpected failure in the signal plug-in: %s", what);
    else if (log)
        log->error("Unexpected failure in the signal plug-in: %s", what);
}

} // namespace ostrana::signal
