// Rendering and converting task inputs and conditions through the template renderer.
#include <ostrana/callable_task_inputs.h>

#include "pipeline_context.h"
#include "text_case.h"

#include <ostrana/json_depth.h>
#include <ostrana/json_texts.h>

#include <pembrix/frandle.h>

#include <fmt/format.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace ostrana {

namespace {

using nlohmann::json;

constexpr std::string_view opening = "${{";
constexpr std::string_view closing = "}}";

std::string render(const std::string& text, const json& context)
{
    return pembrix::frandle::render(text, context, opening, closing);
}

// Strict: exceptions on, comments refused. The JSON library reads a NUL as the end of the text, so
// "false\0true" would read as false: a NUL anywhere is refused instead.
json parse_strict(const std::string& text)
{
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
        throw json::parse_error::create(101, nul + 1, "a NUL character is no part of a JSON value", nullptr);
    return json::parse(text, nullptr, true, false);
}

std::string context_too_deep()
{
    return json_too_deep_message("The context");
}

// A callable reads its texts as C strings, which end at a NUL: "R\0x" would silently become "R".
void refuse_nul(const callable_pipeline_task& task, const flow_property& property, const json& value)
{
    if (json_holds_nul(value))
        throw std::invalid_argument(fmt::format("In task {}, the value given to the fragment {} holds a NUL "
                                                "character, {}",
                                                task.name(), property.name(), nul_refusal_reason));
}

// Renders and converts one input into `out`; throws what the renderer or the conversion throws.
// Each value is converted aside and written once whole, so a failure leaves no placeholder.
void resolve_input(const callable_pipeline_task& task, const flow_property& property, const flow_property_value& input,
                   const json& context, json& out)
{
    if (const auto* text = std::get_if<std::string>(&input))
    {
        json value;
        convert_input_value(property, value, render(*text, context), "string", "number");
        refuse_nul(task, property, value);
        out[property.name()] = std::move(value);
    }
    else if (const auto* texts = std::get_if<std::vector<std::string>>(&input))
    {
        for (std::size_t i = 0; i < texts->size(); ++i)
        {
            json element;
            convert_input_value(property, element, render((*texts)[i], context), "list(string)", "list(number)");
            refuse_nul(task, property, element);
            json& list = out[property.name()];
            if (list.is_null())
                list = json::array();
            list[i] = std::move(element);
        }
    }
}

} // namespace

bool check_input_given(const callable_pipeline_task& task, const flow_property& property,
                       std::vector<std::string>& errors)
{
    if (!property.is_required() || property.has_default_value())
        return true;
    if (task.property_raw_values().contains(property.name()))
        return true;
    errors.push_back(fmt::format("Parameter '{}' in pipeline task '{}' does not have a default value and was not given one",
                                 property.name(), task.name()));
    return false;
}

bool resolve_task_inputs(const callable_pipeline_task& task, const json& context, json& out,
                         std::vector<std::string>& errors)
{
    // Rendering copies and prints the context's members recursively. A run measured its own
    // context once already.
    if (!owned_context::find(context) && json_deeper_than(context, max_json_depth))
    {
        errors.push_back(context_too_deep());
        return false;
    }
    const task_input_map& inputs = task.property_raw_values();
    for (const auto& property : task.properties())
    {
        if (!check_input_given(task, property, errors))
            return false;
        const auto input = inputs.find(property.name());
        if (input == inputs.end())
            continue;
        try
        {
            resolve_input(task, property, input->second, context, out);
        }
        catch (const json::parse_error&)
        {
            errors.push_back("An error occurred while parsing the value for the fragment " + property.name() +
                             ", which is of type " + property.type());
            return false;
        }
        catch (const std::exception& e)
        {
            errors.push_back(strip_render_error_prefix(e.what()));
            return false;
        }
        catch (...)
        {
            errors.push_back("Internal error while processing fragment " + property.name());
            return false;
        }
    }
    return true;
}

void convert_input_value(const flow_property& property, json& target, const std::string& rendered,
                         const std::string& text_type, const std::string& number_type)
{
    if (property.type() == text_type)
        target = rendered;
    else if (property.type() == number_type && to_lower(rendered) == "nan")
        target = std::bit_cast<double>(std::uint64_t{0xFFF8000000000000});
    else
        target = parse_strict(rendered);
}

bool evaluate_condition(const callable_task_summary_info& record, const json& context, bool& run,
                        std::vector<std::string>& errors)
{
    run = true;
    if (!owned_context::find(context) && json_deeper_than(context, max_json_depth))
    {
        errors.push_back("Condition for task '" + record.task + "'could not be evaluated.");
        errors.push_back(context_too_deep());
        return false;
    }
    try
    {
        const std::string rendered = render(record.condition, context);
        if (rendered.empty())
            return true;
        const json value = parse_strict(rendered);
        if (value.is_boolean())
            run = value.get<bool>();
        return true;
    }
    catch (const json::parse_error&)
    {
        errors.push_back("Condition for task '" + record.task + "'could not be evaluated.");
        errors.push_back("Could not parse condition value for task '" + record.task + "'");
    }
    catch (const std::exception& e)
    {
        errors.push_back("Condition for task '" + record.task + "'could not be evaluated.");
        errors.push_back(strip_render_error_prefix(e.what()));
    }
    return false;
}

std::string strip_render_error_prefix(const std::string& text)
{
    static constexpr std::string_view prefix = "[inja.exception.render_error]";
    if (!std::string_view(text).starts_with(prefix))
        return text;
    const std::string rest = text.substr(prefix.size());
    std::size_t at = 0;
    auto skip_space = [&] {
        while (at < rest.size() && std::isspace(static_cast<unsigned char>(rest[at])))
            ++at;
    };
    auto skip_digits = [&] {
        while (at < rest.size() && std::isdigit(static_cast<unsigned char>(rest[at])))
            ++at;
    };
    auto take = [&](std::string_view literal) {
        if (std::string_view(rest).substr(at).starts_with(literal))
        {
            at += literal.size();
            return true;
        }
        return false;
    };
    skip_space();
    if (!take("(at "))
        return rest;
    skip_digits();
    if (!take(":"))
        return rest;
    skip_digits();
    if (!take(")"))
        return rest;
    skip_space();
    return rest.substr(at);
}

} // namespace ostrana
