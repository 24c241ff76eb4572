// Runs of callables whose operation this build does not carry yet: registered and declared like
// the others, they fail with a message that says so.
#pragma once

#include <ostrana/plugin_api.h>

namespace ostrana::signal {

// Adds "<operation> is not available yet in this build of the signal plug-in" and answers false.
bool report_unavailable(callable_builder_context* context, engine_call_function engine, const char* operation);

} // namespace ostrana::signal
