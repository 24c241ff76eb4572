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
#include <string_view>
#include <variant>

namespace ostrana {

namespace {

using nlohmann::json;
using pembrix::yaml::ryml_wrapper;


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

// Digits with an optional sign, or 0o and 0x integers: a plain scalar the core schema reads as
// an integer (as a double when it fits no 64-bit integer).
bool written_as_integer(const std::string& text)
{
    std::string_view digits(text);
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
        digits.remove_prefix(1);
    if (digits.starts_with("0x") || digits.starts_with("0o"))
        return true;
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string beyond_64_bits(const std::string& parameter, const std::string& written)
{
    return fmt::format("The default of parameter {} holds {}, a whole number that fits no 64-bit integer, signed or "
                       "unsigned, which a pipeline passes integers on as",
                       parameter, written);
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
        // An integer written beyond 64 bits reads as the nearest double (-2^63 - 1 as -2^63): no
        // integer of the parameter's, which would take that double as another integer.
        if (std::holds_alternative<double>(*core) && (parameter_.type == "integer" || parameter_.type == "list(integer)") &&
            written_as_integer(text_of(node)))
        {
            reasons_.push_back(beyond_64_bits(parameter_.name, text_of(node)));
            return json(text_of(node));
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

bool is_integer_type(const std::string& type)
{
    return type == "integer" || type == "list(integer)";
}

// An integer parameter's whole numbers as JSON integers (3.0 is 3, -0.0 is 0, 1.0e16 is
// 10000000000000000), so the context holds the exact integer: signed, or unsigned beyond the
// signed range. A whole number that fits no 64-bit integer is refused (appending why); anything
// else is left for the type check.
bool read_whole_numbers_as_integers(const flow_property_pimpl& parameter, json& value, std::vector<std::string>& errors)
{
    auto convert = [&](json& item) {
        if (!item.is_number_float())
            return true;
        const double number = item.get<double>();
        double integral = 0.0;
        if (!std::isfinite(number) || std::modf(number, &integral) != 0.0)
            return true;
        // -2^63 and 2^64 are exact doubles: the bounds compare exactly.
        if (number >= -9223372036854775808.0 && number < 9223372036854775808.0)
            item = static_cast<std::int64_t>(number);
        else if (number >= 0.0 && number < 18446744073709551616.0)
            item = static_cast<std::uint64_t>(number);
        else
        {
            errors.push_back(beyond_64_bits(parameter.name, item.dump()));
            return false;
        }
        return true;
    };
    if (!value.is_array())
        return convert(value);
    return std::all_of(value.begin(), value.end(), convert);
}

// An integer parameter's default passes its type check when it is, or holds only, JSON integers
// (of any 64-bit magnitude: the context holds them exactly); the other types go through the check
// a callable's configuration has.
bool of_declared_type(const flow_property_pimpl& parameter, const json& value, std::vector<std::string>& errors)
{
    if (is_integer_type(parameter.type) && value.is_array() == (parameter.type != "integer"))
    {
        auto integer = [](const json& item) { return item.is_number_integer(); };
        if (value.is_array() ? std::all_of(value.begin(), value.end(), integer) : integer(value))
            return true;
    }
    return validate_property_value(flow_property(parameter), value, errors);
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

bool read_parameter_default(const ryml_wrapper& node, flow_property_pimpl& parameter, nlohmann::json& context_value,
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
    if (is_integer_type(parameter.type) && !read_whole_numbers_as_integers(parameter, *value, errors))
        return false;
    if (!of_declared_type(parameter, *value, errors))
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
    context_value = is_integer_type(parameter.type) ? std::move(*value) : json();
    return true;
}

} // namespace ostrana
