// The callables of the data modifier plug-in: their identifiers and the declare and run functions
// that the callable records of the entry point name.
#pragma once

#include <ostrana/plugin_api.h>

namespace ostrana::data_modifier {

inline constexpr const char* set_split_identifier = "data-modifier.set-split";
inline constexpr const char* group_copy_identifier = "data-modifier.group-copy";
inline constexpr const char* set_gather_identifier = "data-modifier.set-gather";
inline constexpr const char* nan_generation_identifier = "data-modifier.nan-generation";
inline constexpr const char* attribute_copy_identifier = "data-modifier.attribute-copy";
inline constexpr const char* split_set_identifier = "zandok.data-modifier.split-set";
inline constexpr const char* slice_set_identifier = "zandok.data-modifier.slice-set";
inline constexpr const char* nan_metrics_identifier = "zandok.data-modifier.generate-nan-metrics-if-missing";

using callable_context = ostrana::callable_builder_context;
using engine_function = ostrana::engine_call_function;
using declare_function = void (*)(callable_context*, engine_function);
using run_function = bool (*)(callable_context*, engine_function);

// One set (or reference set) per labelled channel of a 3-D set.
void declare_split_set_properties(callable_context* context, engine_function engine);
bool run_split_set(callable_context* context, engine_function engine);
bool run_slice_set(callable_context* context, engine_function engine);

// The older reference splitting, channels chosen by (attribute, value) pairs.
void declare_set_split_properties(callable_context* context, engine_function engine);
bool run_set_split(callable_context* context, engine_function engine);

// Copying groups and attributes, gathering parameter sets into reference sets, and creating
// NaN-filled sets, attributes and metrics where they are missing.
void declare_group_copy_properties(callable_context* context, engine_function engine);
bool run_group_copy(callable_context* context, engine_function engine);
void declare_attribute_copy_properties(callable_context* context, engine_function engine);
bool run_attribute_copy(callable_context* context, engine_function engine);
void declare_set_gather_properties(callable_context* context, engine_function engine);
bool run_set_gather(callable_context* context, engine_function engine);
void declare_nan_generation_properties(callable_context* context, engine_function engine);
bool run_nan_generation(callable_context* context, engine_function engine);
void declare_nan_metrics_properties(callable_context* context, engine_function engine);
bool run_generate_nan_metrics(callable_context* context, engine_function engine);

} // namespace ostrana::data_modifier
