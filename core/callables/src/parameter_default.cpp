// A pipeline parameter's default: YAML value, JSON value, declared-type check, property value.
#include "parameter_default.h"

#include <ostrana/schema_validation.h>

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <variant>

namespace ostrana {

namespace {

using nlohmann::json;
using pembrix::yaml::ryml_wrapper;

// A scalar's value as the JSON a configuration would give; nothing for a container.
std::optional<json> scalar_json(const ryml_wrapper& node)
{
    const auto value = node.core_schema_value();
    if (!value)
        return std::nullopt;
    return std::visit([](const auto& held) { return json(held); }, *value);
}

// The default as JSON: a scalar, or an array of scalars; nothing for anything deeper.
std::optional<json> default_json(const ryml_wrapper& node)
{
    if (!node.is_array())
        return scalar_json(node);
    json items = json::array();
    for (std::uint64_t i = 0; i < node.size(); ++i)
    {
        auto item = scalar_json(node[i]);
        if (!item)
            return std::nullopt;
        items.push_back(std::move(*item));
    }
    return items;
}

// Pipelines pass booleans as 1 and 0 (their defaults reach the context so): a boolean parameter
// takes those two integers as its values.
void read_zero_and_one_as_booleans(json& value)
{
    auto convert = [](json& item) {
        if (item.is_number_integer() && (item.get<std::int64_t>() == 0 || item.get<std::int64_t>() == 1))
            item = item.get<std::int64_t>() == 1;
    };
    if (value.is_array())
        std::for_each(value.begin(), value.end(), convert);
    else
        convert(value);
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
    std::optional<json> value = node.is_array() == list_type ? default_json(node) : std::nullopt;
    if (!value)
    {
        errors.push_back(fmt::format("The default of parameter {} must be {}", parameter.name,
                                     list_type ? "a sequence of scalars, as its type is a list" : "a scalar"));
        return false;
    }
    if (parameter.type == "boolean" || parameter.type == "list(boolean)")
        read_zero_and_one_as_booleans(*value);
    if (!validate_property_value(flow_property(parameter), *value, errors))
        return false;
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
