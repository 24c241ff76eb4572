// The declaration and run functions of the plug-in's callables, one pair per operation. A legacy
// record and the current record of an operation hold the same pair.
#pragma once

#include <ostrana/plugin_api.h>

namespace ostrana::signal {

// With only a cutoff and an order given, the declared defaults select a low pass with a band width
// of 0.0, the one width that form accepts.
void declare_butterworth_properties(callable_builder_context* context, engine_call_function engine);
// Returns true without filtering when no set is selected. Parameters, records and designs are
// checked in that order before the sets are filtered.
bool run_butterworth(callable_builder_context* context, engine_call_function engine);

// Both hints are declared optional because either one will do; the run itself refuses when neither
// is given, and HintGroup wins when both are.
void declare_downsample_properties(callable_builder_context* context, engine_call_function engine);
// Sets are changed one after another, so false can mean that earlier sets are already downsampled;
// a message then gives their number. Sets whose factor is 1 or less are skipped.
bool run_downsample(callable_builder_context* context, engine_call_function engine);

void declare_fill_gap_properties(callable_builder_context* context, engine_call_function engine);
bool run_fill_gap(callable_builder_context* context, engine_call_function engine);

void declare_rectify_properties(callable_builder_context* context, engine_call_function engine);
bool run_rectify(callable_builder_context* context, engine_call_function engine);

void declare_baseline_offset_properties(callable_builder_context* context, engine_call_function engine);
bool run_baseline_offset(callable_builder_context* context, engine_call_function engine);

void declare_opposite_properties(callable_builder_context* context, engine_call_function engine);
bool run_opposite(callable_builder_context* context, engine_call_function engine);

void declare_maximum_extrema_properties(callable_builder_context* context, engine_call_function engine);
bool run_maximum_extrema(callable_builder_context* context, engine_call_function engine);

void declare_average_set_properties(callable_builder_context* context, engine_call_function engine);
bool run_average_set(callable_builder_context* context, engine_call_function engine);

void declare_average_set_2_properties(callable_builder_context* context, engine_call_function engine);
bool run_average_set_2(callable_builder_context* context, engine_call_function engine);

} // namespace ostrana::signal
