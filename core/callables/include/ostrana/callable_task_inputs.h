// How a pipeline task turns its step's inputs and condition into values: each text is rendered
// as a template with the pipeline's JSON context ("${{ ... }}" expressions) and converted by the
// declared type of the property it feeds; the condition decides whether the task runs.
#pragma once

#include <ostrana/callable_pipeline_task.h>
#include <ostrana/export.h>
#include <ostrana/flow_property.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ostrana {

// True when the property may go without input (not required, or with a default) or the task has
// an input for it (letter case aside); otherwise appends "Parameter '<property>' in pipeline
// task '<task>' does not have a default value and was not given one".
OSTRANA_API bool check_input_given(const callable_pipeline_task& task, const flow_property& property,
                                   std::vector<std::string>& errors);

// For each of the task's properties in order: checks that it is given, renders its input (a text,
// or each text of a list) and writes the converted value into `out` under the property's
// declared name. Stops at the first failure with one message; members written so far stay.
// A context nested deeper than max_json_depth (json_depth.h) is refused before anything renders.
OSTRANA_API bool resolve_task_inputs(const callable_pipeline_task& task, const nlohmann::json& context,
                                     nlohmann::json& out, std::vector<std::string>& errors);

// A property typed exactly `text_type` takes the rendered text as a string; one typed exactly
// `number_type` takes "nan" in any letter case as a negative quiet NaN; any other text is parsed
// as strict JSON (nlohmann::json::parse_error on failure, also for a text holding a NUL).
OSTRANA_API void convert_input_value(const flow_property& property, nlohmann::json& target, const std::string& rendered,
                                     const std::string& text_type, const std::string& number_type);

// Sets `run` to false only when the condition renders to the JSON literal false; an empty
// rendering lets the task run. False, with two messages, when the condition cannot be rendered,
// its rendering is no JSON (a NUL anywhere in it included) or the context nests deeper than
// max_json_depth (json_depth.h).
OSTRANA_API bool evaluate_condition(const callable_task_summary_info& record, const nlohmann::json& context, bool& run,
                                    std::vector<std::string>& errors);

// The message of a template render error without its "[inja.exception.render_error]" prefix
// and its "(at line:column)" position; other texts unchanged.
OSTRANA_API std::string strip_render_error_prefix(const std::string& text);

} // namespace ostrana
