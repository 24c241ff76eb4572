// A pipeline parameter's default: YAML value, JSON value, declared-type check, property value.
#include "parameter_default.h"

#include <ostrana/callable_task_inputs.h>
#include <ostrana/schema_validation.h>

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <variant>

namespace ostrana {

namespace {

using nlohmann::json;
using pembrix::yaml::ryml_wrapper;

// Integers reach the context, and the steps through it, as floating-point numbers.
constexpr double exact_integer_limit = 9007199254740992.0; // 2^53

std::string text_of(const ryml_wrapper& node)
{
    std::string text;
    node.extract_primitive_impl(text);
    return text;
}

// A text quoted and escaped for a message (a NUL or a byte that is no UTF-8 stays readable).
std::string quoted(const std::string& text)
{
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// The types whose values a text stands for only when read as a step input reads it.
bool reads_as_json(const std::string& type)
{
    for (const char* kind : {"number", "integer", "boolean", "list(number)", "list(integer)", "list(boolean)"})
        if (type == kind)
            return true;
    return false;
}

// Reads the scalars of one default as step inputs with the same texts arrive, so that a default
// and an input written alike give the same value; a plain scalar is also read as YAML 1.2's core
// schema reads it (0x1F, 0o17, .inf). Collects why a scalar has no value of the parameter's kind,
// for the messages after the type check.
class default_reader
{
public:
    default_reader(const flow_property_pimpl& parameter, bool list_type)
        : parameter_(parameter), property_(parameter), text_type_(list_type ? "list(string)" : "string"),
          number_type_(list_type ? "list(number)" : "number")
    {
    }

    // A scalar, or an array of scalars; nothing for anything deeper.
    std::optional<json> read(const ryml_wrapper& node)
    {
        if (!node.is_array())
            return scalar(node);
        json items = json::array();
        for (std::uint64_t i = 0; i < node.size(); ++i)
        {
            auto item = scalar(node[i]);
            if (!item)
                return std::nullopt;
            items.push_back(std::move(*item));
        }
        return items;
    }

    const std::vector<std::string>& reasons() const { return reasons_; }

private:
    std::optional<json> scalar(const ryml_wrapper& node)
    {
        const auto core = node.core_schema_value();
        if (!core)
            return std::nullopt;
        // A text parameter takes the text written, whatever it holds (12, 1.5, true, ~).
        if (parameter_.type == text_type_)
            return json(text_of(node));
        if (std::holds_alternative<std::nullptr_t>(*core))
        {
            reasons_.push_back(fmt::format("The default of parameter {} is null (left out, ~ or null), which only a "
                                           "text parameter takes, as the text written",
                                           parameter_.name));
            return json();
        }
        if (!std::holds_alternative<std::string>(*core))
            return std::visit([](const auto& held) { return json(held); }, *core);
        // A quoted scalar, or a plain one the core schema reads as a text: a number, an integer or
        // a boolean is read as a step input reads its text ("5", 'true', nan), whole. Other types
        // (shape, tensor) keep the text, as their defaults always did.
        const std::string& text = std::get<std::string>(*core);
        if (!reads_as_json(parameter_.type))
            return json(text);
        json value;
        try
        {
            convert_input_value(property_, value, text, text_type_, number_type_);
            return value;
        }
        catch (const json::exception&)
        {
            reasons_.push_back(fmt::format("The default of parameter {} holds the text {}, which is no value of its "
                                           "type: a default is read whole, as a step input with that text is, or "
                                           "as YAML 1.2's core schema reads a plain scalar",
                                           parameter_.name, quoted(text)));
            return json(text);
        }
    }

    const flow_property_pimpl& parameter_;
    flow_property property_;
    std::string text_type_;
    std::string number_type_;
    std::vector<std::string> reasons_;
};

// Pipelines pass booleans as 1 and 0 (their defaults reach the context as 1.0 and 0.0): a boolean
// parameter takes those numbers as its values.
void read_zero_and_one_as_booleans(json& value)
{
    auto convert = [](json& item) {
        if (item.is_number() && (item.get<double>() == 0.0 || item.get<double>() == 1.0))
            item = item.get<double>() == 1.0;
    };
    if (value.is_array())
        std::for_each(value.begin(), value.end(), convert);
    else
        convert(value);
}

// An integer default travels through the context as a floating-point number: one of 2^53 or
// more in magnitude would reach the step as another number, or as no integer. Appends why.
bool integers_arrive_exactly(const flow_property_pimpl& parameter, const json& value, std::vector<std::string>& errors)
{
    if (parameter.type != "integer" && parameter.type != "list(integer)")
        return true;
    auto check = [&](const json& item) {
        // Not finite: no integer, which the type check says.
        if (!item.is_number() || !std::isfinite(item.get<double>()) || std::fabs(item.get<double>()) < exact_integer_limit)
            return true;
        errors.push_back(fmt::format("The default of parameter {} holds {}, which a pipeline passes on as a "
                                     "floating-point number: integers stay whole and exact only below 2^53 "
                                     "(9007199254740992) in magnitude",
                                     parameter.name, item.dump()));
        return false;
    };
    if (!value.is_array())
        return check(value);
    return std::all_of(value.begin(), value.end(), check);
}

// An integer of the signed range as such; anything else a number.
std::optional<std::int64_t> as_int64(const json& number)
{
    if (number.is_number_unsigned())
    {
        const auto magnitude = number.get<std::uint64_t>();
        if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    if (number.is_number_integer())
        return number.get<std::int64_t>();
    return std::nullopt;
}

template <typename T, typename Test>
std::optional<std::vector<T>> items_of(const json& array, Test test)
{
    if (!std::all_of(array.begin(), array.end(), test))
        return std::nullopt;
    std::vector<T> items;
    items.reserve(array.size());
    for (const json& item : array)
        items.push_back(item.get<T>());
    return items;
}

// The property value of a checked default, each item as what it is; nothing for a list mixing
// kinds (which only types without a kind check let through).
std::optional<flow_property_value> property_value(const json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
    {
        if (const auto integer = as_int64(value))
            return *integer;
        return value.get<double>();
    }
    if (!value.is_array())
        return std::nullopt;
    if (value.empty())
        return std::vector<std::string>{};
    if (auto texts = items_of<std::string>(value, [](const json& item) { return item.is_string(); }))
        return std::move(*texts);
    if (auto booleans = items_of<bool>(value, [](const json& item) { return item.is_boolean(); }))
        return std::move(*booleans);
    if (auto integers = items_of<std::int64_t>(value, [](const json& item) { return as_int64(item).has_value(); }))
        return std::move(*integers);
    if (auto numbers = items_of<double>(value, [](const json& item) { return item.is_number(); }))
        return std::move(*numbers);
    return std::nullopt;
}

} // namespace

bool read_parameter_default(const ryml_wrapper& node, flow_property_pimpl& parameter,
                            std::vector<std::string>& errors)
{
    // A list type is one whose text names a list, whatever its items' type says.
    const bool list_type = parameter.type.find("list") != std::string::npos;
    default_reader reader(parameter, list_type);
    std::optional<json> value = node.is_array() == list_type ? reader.read(node) : std::nullopt;
    if (!value)
    {
        errors.push_back(fmt::format("The default of parameter {} must be {}", parameter.name,
                                     list_type ? "a sequence of scalars, as its type is a list" : "a scalar"));
        return false;
    }
    if (parameter.type == "boolean" || parameter.type == "list(boolean)")
        read_zero_and_one_as_booleans(*value);
    if (!integers_arrive_exactly(parameter, *value, errors))
        return false;
    if (!validate_property_value(flow_property(parameter), *value, errors))
    {
        errors.insert(errors.end(), reader.reasons().begin(), reader.reasons().end());
        return false;
    }
    std::optional<flow_property_value> read = property_value(*value);
    if (!read)
    {
        errors.push_back(fmt::format("The items of the default of parameter {} are of different kinds",
                                     parameter.name));
        return false;
    }
    parameter.default_value = std::move(*read);
    return true;
}

} // namespace ostrana
