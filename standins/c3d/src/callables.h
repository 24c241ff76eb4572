// The plug-in's callables (their rules are in layout.h).
#pragma once

#include <ostrana/plugin_api.h>

namespace c3d {

// Gives each callable a pair of functions over the same context and call function: one declares
// its properties, the other does the work and answers with a bool. The declaring half returns
// nothing, so it has no result to report failure through.
void declare_events_detect(ostrana::callable_builder_context* context, ostrana::engine_call_function call);
bool run_events_detect(ostrana::callable_builder_context* context, ostrana::engine_call_function call);

void declare_detect_rotations(ostrana::callable_builder_context* context, ostrana::engine_call_function call);
bool run_detect_rotations(ostrana::callable_builder_context* context, ostrana::engine_call_function call);

void declare_forceplate_detect(ostrana::callable_builder_context* context, ostrana::engine_call_function call);
bool run_forceplate_detect(ostrana::callable_builder_context* context, ostrana::engine_call_function call);

} // namespace c3d
