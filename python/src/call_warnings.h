// Warnings a call meets: the warn-level lines logged on the calling thread while a function of
// the module runs (by the module, the core or a plug-in: a file shorter than it claims, a skipped
// platform, ...) are also issued as Python RuntimeWarnings when the call returns, so that a
// script sees them. The module's call wrapper (swig/conventions.i) brackets every implementation
// call with these functions; the lines stay in "trace.log" too.
#pragma once

#include "python_api.h"

#include <pembrix/log_sink.h>

#include <memory>

namespace qvt {

// The sink that collects the lines; start-up puts it beside the log file in the default sink.
std::shared_ptr<pembrix::log_sink> call_warnings_sink();

// Starts collecting for a call; whatever an earlier call left uncollected is dropped.
void begin_call_warnings() noexcept;

// The call returned: issues each collected line as a RuntimeWarning (one more saying how many
// lines beyond the kept ones went to the log file only). False, with the Python exception set,
// when a warning filter turned a warning into an exception. Nothing happens when no call is
// collecting.
bool issue_call_warnings() noexcept;

// The call failed and its Python exception is set: the collected lines are issued ahead of it,
// and the exception stays. When a filter turns a warning into an exception, that exception is
// raised instead, with the call's exception as its context.
void issue_call_warnings_on_failure() noexcept;

} // namespace qvt
