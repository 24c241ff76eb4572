// Reading the YAML pipeline format: details, parameters, steps.
#include <ostrana/callable_pipeline_loader.h>

#include "parameter_default.h"

#include <ostrana/callable_pipeline.h>
#include <ostrana/callable_pipeline_builder.h>
#include <ostrana/callable_pipeline_errc.h>
#include <ostrana/flow_property.h>

#include <pembrix/regular_file.h>
#include <pembrix/string_utils.h>

#include <fmt/format.h>

#include <cstdint>
#include <string_view>
#include <system_error>

namespace ostrana {

namespace {

using pembrix::yaml::ryml_wrapper;

std::string text_of(const ryml_wrapper& node)
{
    std::string text;
    node.extract_primitive_impl(text);
    return text;
}

pembrix::status refuse(std::vector<std::string>& errors)
{
    return make_status(callable_pipeline_errc::specification_exception, std::move(errors));
}

std::string missing_field(std::string_view field)
{
    return fmt::format("Missing or invalid {} field", field);
}

// The text of each item of a sequence of scalars; false when an item is a map or a sequence.
bool read_texts(const ryml_wrapper& sequence, std::vector<std::string>& texts)
{
    std::vector<std::string> items;
    for (std::uint64_t i = 0; i < sequence.size(); ++i)
    {
        const ryml_wrapper item = sequence[i];
        if (!item.is_primitive())
            return false;
        items.push_back(text_of(item));
    }
    texts = std::move(items);
    return true;
}

std::string out_of_resources(const std::exception& error)
{
    return std::string("Loading the pipeline stopped: ") + error.what();
}

} // namespace

pembrix::status callable_pipeline_loader::load(const char* text, callable_pipeline& pipeline)
{
    if (!text)
        return make_status(callable_pipeline_errc::parser_exception,
                           {"Cannot load a YAML pipeline from a null string"});
    return load(std::string_view(text), pipeline);
}

pembrix::status callable_pipeline_loader::load(std::string_view text, callable_pipeline& pipeline)
{
    try
    {
        std::vector<std::string> errors;
        ryml_wrapper root = pembrix::yaml::read_yaml(text, errors);
        if (!root.is_valid())
            return make_status(callable_pipeline_errc::parser_exception, std::move(errors));
        return parse_yaml_tree(root, pipeline);
    }
    catch (const std::exception& error)
    {
        return make_status(callable_pipeline_errc::parser_exception, {out_of_resources(error)});
    }
}

pembrix::status callable_pipeline_loader::load_file(const std::filesystem::path& path, callable_pipeline& pipeline)
{
    try
    {
        std::string text;
        int error = 0;
        switch (pembrix::read_regular_file(path, text, error))
        {
        case pembrix::regular_read::read:
            return load(std::string_view(text), pipeline);
        case pembrix::regular_read::not_regular:
        {
            const char* kind = pembrix::irregular_file_kind(path);
            return make_status(callable_pipeline_errc::parser_exception,
                               {fmt::format("Cannot load a YAML pipeline from {}: the path leads to {}, not to a "
                                            "regular file",
                                            path.string(), kind ? kind : "something that is not a regular file")});
        }
        default:
            return make_status(callable_pipeline_errc::parser_exception,
                               {fmt::format("Cannot load a YAML pipeline from {}: {}", path.string(),
                                            std::generic_category().message(error))});
        }
    }
    catch (const std::exception& error)
    {
        return make_status(callable_pipeline_errc::parser_exception, {out_of_resources(error)});
    }
}

pembrix::status callable_pipeline_loader::parse_yaml_tree(ryml_wrapper& root, callable_pipeline& pipeline)
{
    // What the checks below allocate may fail like any allocation; it becomes a refusal.
    try
    {
        return parse_checked_tree(root, pipeline);
    }
    catch (const std::exception& error)
    {
        return make_status(callable_pipeline_errc::specification_exception, {out_of_resources(error)});
    }
}

pembrix::status callable_pipeline_loader::parse_checked_tree(ryml_wrapper& root, callable_pipeline& pipeline)
{
    // Looked up through a const wrapper, so that a missing key is an invalid wrapper, not a
    // place to create it.
    const ryml_wrapper& document = root;
    std::vector<std::string> errors;
    const ryml_wrapper details = document["details"];
    if (!details.is_object())
    {
        errors.push_back(missing_field("details"));
        return refuse(errors);
    }
    if (!details["id"].is_string() || !details["publisher"].is_string() || !details["extension"].is_string() ||
        !details["version"].is_valid() || !details["name"].is_string())
    {
        errors.push_back("A pipeline definition needs a valid id, publisher, extension, version and name");
        return refuse(errors);
    }
    callable_pipeline_builder builder(text_of(details["publisher"]), text_of(details["extension"]),
                                      text_of(details["id"]), text_of(details["version"]));
    builder.set_display_name(text_of(details["name"]));

    ryml_wrapper parameters = document["parameters"];
    if (parameters.is_valid() && !parse_yaml_parameters(parameters, builder, errors))
        return refuse(errors);

    const ryml_wrapper steps = document["steps"];
    if (!steps.is_array())
    {
        errors.push_back(missing_field("steps"));
        return refuse(errors);
    }
    for (std::uint64_t i = 0; i < steps.size(); ++i)
        if (!parse_task(steps[i], builder, errors))
            return refuse(errors);
    return builder.finalize(&pipeline);
}

bool callable_pipeline_loader::parse_yaml_parameters(ryml_wrapper& node, callable_pipeline_builder& builder,
                                                     std::vector<std::string>& errors)
{
    if (!node.is_array())
    {
        errors.push_back(fmt::format("{} is not a YAML sequence", "parameters"));
        return false;
    }
    const ryml_wrapper& sequence = node;
    for (std::uint64_t i = 0; i < sequence.size(); ++i)
    {
        const ryml_wrapper item = sequence[i];
        if (!item["name"].is_string() || !item["type"].is_string())
        {
            errors.push_back("Invalid definition of a pipeline parameter");
            return false;
        }
        flow_property_pimpl parameter;
        parameter.required = true;
        parameter.name = text_of(item["name"]);
        const std::string type = text_of(item["type"]);
        std::string_view rest = type;
        pembrix::remove_leading_whitespace(rest);
        bool parsed = parameter.parse_type(rest, builder.name(), type, errors);
        pembrix::remove_leading_whitespace(rest);
        // The type parser reads what it recognises and leaves the rest; a type text with more
        // after it (a default written there, say) would otherwise lose that part unnoticed.
        if (parsed && !rest.empty())
        {
            errors.push_back("Extra '" + std::string(rest) + "' unparsed at the end from definition '" + type +
                             "' for attribute '" + builder.name() + "'");
            parsed = false;
        }
        if (!parsed)
        {
            errors.push_back("Could not parse type for parameter " + parameter.name);
            return false;
        }
        ryml_wrapper default_value = item["default"];
        nlohmann::json context_value;
        if (default_value.is_valid() && !parse_parameter_default_value(default_value, parameter, context_value, errors))
        {
            errors.push_back("Could not parse default value for parameter " + parameter.name);
            return false;
        }
        builder.add_parameter(flow_property(std::move(parameter)), context_value);
    }
    return true;
}

bool callable_pipeline_loader::parse_parameter_default_value(ryml_wrapper& node, flow_property_pimpl& parameter,
                                                             nlohmann::json& context_value,
                                                             std::vector<std::string>& errors)
{
    return read_parameter_default(node, parameter, context_value, errors);
}

bool callable_pipeline_loader::parse_task(const ryml_wrapper& node, callable_pipeline_builder& builder,
                                          std::vector<std::string>& errors)
{
    if (!node["task"].is_string())
    {
        errors.push_back(missing_field("task"));
        return false;
    }
    callable_task_summary_info step;
    step.task = text_of(node["task"]);
    if (const ryml_wrapper display_name = node["displayName"]; display_name.is_string())
        step.display_name = text_of(display_name);

    if (const ryml_wrapper inputs = node["inputs"]; inputs.is_valid())
    {
        if (!inputs.is_object())
        {
            errors.push_back(fmt::format("Inputs for task {} are not a YAML map", step.task));
            return false;
        }
        for (std::uint64_t i = 0; i < inputs.size(); ++i)
        {
            const ryml_wrapper input = inputs[i];
            const std::string name(input.key());
            flow_property_value value;
            if (input.is_object())
            {
                errors.push_back(fmt::format("In task {}, input {} is a YAML map. Only scalar or sequence is supported.",
                                             step.task, name));
                return false;
            }
            if (input.is_array())
            {
                std::vector<std::string> texts;
                if (!read_texts(input, texts))
                {
                    errors.push_back(fmt::format("In task {}, input {} holds a YAML map or sequence in its sequence. "
                                                 "Only scalars are supported inside a sequence.",
                                                 step.task, name));
                    return false;
                }
                value = std::move(texts);
            }
            else
                value = text_of(input);
            // The first of names equal but for letter case wins.
            step.inputs.emplace(name, std::move(value));
        }
    }

    if (const ryml_wrapper condition = node["condition"]; condition.is_valid())
    {
        if (!condition.is_string())
        {
            errors.push_back(fmt::format("In task {}, condition is present but is not a YAML string.", step.task));
            return false;
        }
        step.condition = text_of(condition);
    }
    if (const ryml_wrapper continue_on_error = node["continueOnError"]; continue_on_error.is_valid())
    {
        if (!continue_on_error.is_boolean())
        {
            errors.push_back(
                fmt::format("In task {}, a continueOnError entry is present, but it is not a boolean.", step.task));
            return false;
        }
        continue_on_error.extract_primitive_impl(step.continue_on_error);
    }
    builder.add_task(step);
    return true;
}

} // namespace ostrana
