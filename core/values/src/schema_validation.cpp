// Validation of callable parameters and their conversion into argument values.
#include <ostrana/flow_operation.h>
#include <ostrana/json_texts.h>
#include <ostrana/logger.h>
#include <ostrana/schema_validation.h>

#include "text_case.h"

#include <pembrix/log_stream.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <variant>

namespace ostrana {
namespace {

using json = nlohmann::json;

// The first member of the instance, in its (sorted) member order, named like the property
// without regard to case.
const json* find_fragment(const json& instance, const std::string& name)
{
    if (!instance.is_object())
        return nullptr;
    // The members themselves rather than items(), whose proxies cost more than the comparison.
    for (const auto& [key, value] : instance.get_ref<const json::object_t&>())
        if (ci_equal(key, name))
            return &value;
    return nullptr;
}

std::string fragment_message(const flow_property& property, const char* text)
{
    return "In the fragment '" + property.name() + text;
}

bool is_boolean(const json& item)
{
    return item.is_boolean();
}

// Integer arguments travel as doubles: a magnitude beyond 2^53 (or a value that is not finite)
// would reach the callable as another number.
constexpr std::uint64_t exact_integer_limit = std::uint64_t(1) << 53;

bool arrives_exactly(const json& item)
{
    if (item.is_number_unsigned())
        return item.get<std::uint64_t>() <= exact_integer_limit;
    const std::int64_t value = item.get<std::int64_t>();
    return value >= -static_cast<std::int64_t>(exact_integer_limit) &&
           value <= static_cast<std::int64_t>(exact_integer_limit);
}

bool is_whole_number(const json& fragment)
{
    if (fragment.is_number_integer())
        return arrives_exactly(fragment);
    if (!fragment.is_number_float())
        return false;
    // A double of 2^53 is also what 2^53 + 1 written with a fraction or an exponent reads as
    // (9007199254740993.0, 9.007199254740993e15): only an integer written as such may be 2^53.
    const double value = fragment.get<double>();
    if (!std::isfinite(value) || std::fabs(value) >= static_cast<double>(exact_integer_limit))
        return false;
    double integral = 0.0;
    std::modf(value, &integral);
    return value == integral;
}

bool is_number(const json& item)
{
    return item.is_number();
}

bool is_string(const json& item)
{
    return item.is_string();
}

// Every item passes the element test.
bool list_items_pass(const json& array, bool (*test)(const json&))
{
    for (const json& item : array)
        if (!test(item))
            return false;
    return true;
}

// The allowed texts of the property, when it restricts its texts.
const std::vector<std::string>* allowed_texts(const flow_property& property)
{
    const auto* texts = std::get_if<std::vector<std::string>>(&property.allowed_values());
    return texts && !texts->empty() ? texts : nullptr;
}

bool is_allowed(const std::vector<std::string>& allowed, const std::string& text)
{
    return std::find(allowed.begin(), allowed.end(), text) != allowed.end();
}

struct list_rule
{
    const char* type;
    bool (*test)(const json&);
    const char* message;
    const char* item; // what the list holds, for the message on a list that is too short
};

const list_rule list_rules[] = {
    {"list(boolean)", &is_boolean, "', all the items are not boolean values", "boolean value"},
    // Items are whole numbers as a lone integer is: 3.0 is taken, as it arrives exactly.
    {"list(integer)", &is_whole_number, "', all the items are not integer values", "integer value"},
    {"list(number)", &is_number, "', all the items are not number values", "number value"},
    {"list(string)", &is_string, "', all the items are not string values", "string value"},
};

// A list of the right items but fewer than the declared minimum says how many are expected.
bool has_enough_items(const flow_property& property, const json& array, const list_rule& rule,
                      std::vector<std::string>& errors)
{
    if (!property.has_minimum() || array.size() >= property.minimum())
        return true;
    const bool one = property.minimum() == 1;
    errors.push_back(fragment_message(property, "', at least ") + std::to_string(property.minimum()) + " " +
                     rule.item + (one ? " is" : "s are") + " expected, " + std::to_string(array.size()) + " given");
    return false;
}

void check_list(const flow_property& property, const json& fragment, std::vector<std::string>& errors)
{
    if (!fragment.is_array())
    {
        errors.push_back(fragment_message(property, "', the value in the instance is not an array"));
        return;
    }
    for (const list_rule& rule : list_rules)
    {
        if (property.type() != rule.type)
            continue;
        if (!list_items_pass(fragment, rule.test))
        {
            errors.push_back(fragment_message(property, rule.message));
            return;
        }
        if (!has_enough_items(property, fragment, rule, errors))
            return;
        if (rule.test == &is_string)
            if (const auto* allowed = allowed_texts(property))
                for (const json& item : fragment)
                    if (!is_allowed(*allowed, item.get_ref<const std::string&>()))
                        errors.push_back(fragment_message(property, "', string values do not fit with the allowed ones"));
        return;
    }
}

// Checks one fragment against its property's declared type; appends its messages.
void check_fragment(const flow_property& property, const json& fragment, std::vector<std::string>& errors)
{
    if (fragment.is_null() || fragment.is_object())
    {
        errors.push_back("Invalid type for the fragment '" + property.name() + "'");
        return;
    }
    const std::string& type = property.type();
    if (type.size() > 5 && type.compare(0, 5, "list(") == 0)
        check_list(property, fragment, errors);
    else if (type == "boolean")
    {
        if (!fragment.is_boolean())
            errors.push_back(fragment_message(property, "', the item is not a boolean value"));
    }
    else if (type == "integer")
    {
        if (!is_whole_number(fragment))
            errors.push_back(fragment_message(property, "', the item is not an integer value"));
    }
    else if (type == "number")
    {
        if (!fragment.is_number())
            errors.push_back(fragment_message(property, "', the item is not a number value"));
    }
    else if (type == "string")
    {
        if (!fragment.is_string())
            errors.push_back(fragment_message(property, "', the item is not a string value"));
        else if (const auto* allowed = allowed_texts(property))
            if (!is_allowed(*allowed, fragment.get_ref<const std::string&>()))
                errors.push_back(fragment_message(property, "', the string value does not fit with the allowed ones"));
    }
}

// Every item through the JSON library's conversion to T; nothing when one does not convert.
template <typename T>
std::optional<std::vector<T>> convert_items(const json& array)
{
    std::vector<T> items;
    items.reserve(array.size());
    try
    {
        for (const json& item : array)
            items.push_back(item.get<T>());
    }
    catch (const json::exception&)
    {
        return std::nullopt;
    }
    return items;
}

std::vector<double> as_doubles(const std::vector<bool>& values)
{
    return {values.begin(), values.end()};
}

// The argument value of one member, or the empty value when it has none.
flow_property_value member_value(const json& member)
{
    switch (member.type())
    {
    case json::value_t::boolean: return member.get<bool>() ? 1.0 : 0.0;
    // Numbers of every kind are read as doubles directly: an unsigned value beyond the int64
    // range keeps its magnitude.
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return member.get<double>();
    case json::value_t::string: return member.get<std::string>();
    case json::value_t::array: break;
    default: return {};
    }
    if (member.empty())
        return {};
    const json& first = member.front();
    if (first.is_boolean())
    {
        if (auto items = convert_items<bool>(member))
            return as_doubles(*items);
    }
    // Every item of a numeric list as a double, whatever the first item's kind: [0, 0, -9.81]
    // keeps its fractions.
    else if (first.is_number())
    {
        if (auto items = convert_items<double>(member))
            return std::move(*items);
    }
    else if (first.is_string())
    {
        if (auto items = convert_items<std::string>(member))
            return std::move(*items);
    }
    return {};
}

std::vector<double> to_doubles(const std::vector<std::int64_t>& values)
{
    std::vector<double> doubles;
    doubles.reserve(values.size());
    for (std::int64_t value : values)
        doubles.push_back(static_cast<double>(value));
    return doubles;
}

// The argument value of a property's default, or nothing for a kind arguments cannot hold.
std::optional<flow_property_value> default_argument(const flow_property& property)
{
    const flow_property_value& value = property.default_value();
    switch (static_cast<flow_property_kind>(value.index()))
    {
    case flow_property_kind::null:
        if (property.is_required())
            return std::nullopt;
        return flow_property_value{};
    case flow_property_kind::string:
    case flow_property_kind::number:
    case flow_property_kind::string_list:
    case flow_property_kind::number_list: return value;
    case flow_property_kind::integer: return static_cast<double>(std::get<std::int64_t>(value));
    case flow_property_kind::boolean: return std::get<bool>(value) ? 1.0 : 0.0;
    case flow_property_kind::integer_list: return to_doubles(std::get<std::vector<std::int64_t>>(value));
    case flow_property_kind::boolean_list: return as_doubles(std::get<std::vector<bool>>(value));
    default: return std::nullopt;
    }
}

// The JSON form of a property's default, or null for a kind JSON parameters do not hold.
json default_json(const flow_property_value& value)
{
    switch (static_cast<flow_property_kind>(value.index()))
    {
    case flow_property_kind::string: return std::get<std::string>(value);
    case flow_property_kind::string_list: return std::get<std::vector<std::string>>(value);
    case flow_property_kind::integer: return static_cast<double>(std::get<std::int64_t>(value));
    case flow_property_kind::number: return std::get<double>(value);
    case flow_property_kind::boolean: return std::get<bool>(value) ? 1.0 : 0.0;
    case flow_property_kind::integer_list: return to_doubles(std::get<std::vector<std::int64_t>>(value));
    case flow_property_kind::number_list: return std::get<std::vector<double>>(value);
    case flow_property_kind::boolean_list: return as_doubles(std::get<std::vector<bool>>(value));
    default: return nullptr;
    }
}

// False for a fragment that passed its type's check as a list of numbers or booleans: it holds no
// text, and a list of 10^7 numbers need not be walked twice.
bool may_hold_texts(const flow_property& property, const json& fragment)
{
    if (!fragment.is_structured())
        return fragment.is_string();
    const std::string& type = property.type();
    return !fragment.is_array() ||
           (type != "list(number)" && type != "list(integer)" && type != "list(boolean)");
}

} // namespace

bool validate_property_value(const flow_property& property, const nlohmann::json& value,
                             std::vector<std::string>& errors)
{
    const std::size_t before = errors.size();
    check_fragment(property, value, errors);
    return errors.size() == before;
}

bool validate_schema_instance(const flow_operation& operation, const nlohmann::json& instance,
                              std::vector<std::string>& errors)
{
    if (!instance.is_object())
    {
        errors.push_back("The schema instance is not an object");
        return false;
    }
    const std::size_t before = errors.size();
    for (const flow_property& property : operation.properties())
    {
        if (const json* fragment = find_fragment(instance, property.name()))
        {
            const std::size_t checked = errors.size();
            check_fragment(property, *fragment, errors);
            // A callable reads each text as a C string: "R\0tail" would arrive as "R".
            if (errors.size() == checked && may_hold_texts(property, *fragment) && json_holds_nul(*fragment))
                errors.push_back(fragment_message(property, "', a text holds a NUL character, ") + nul_refusal_reason);
        }
        else if (property.is_required() && !property.has_default_value())
            errors.push_back("Missing required fragment '" + property.name() + "'");
    }
    return errors.size() == before;
}

void json_to_arguments(flow_property_value_map& values, const nlohmann::json& instance)
{
    if (!instance.is_object())
        return;
    values.reserve(values.size() + instance.size());
    for (const auto& [key, member] : instance.get_ref<const json::object_t&>())
    {
        if (values.contains(key))
            continue;
        flow_property_value value = member_value(member);
        if (value.index() != 0)
            values.emplace(key, std::move(value));
    }
}

void fill_default_arguments(flow_property_value_map& values, std::unordered_map<std::string, bool>& provided,
                            const flow_operation& operation, const nlohmann::json& instance)
{
    provided.reserve(provided.size() + operation.properties().size());
    for (const flow_property& property : operation.properties())
    {
        const json* fragment = find_fragment(instance, property.name());
        provided.emplace(property.name(), fragment != nullptr);
        if (fragment)
        {
            // An explicit empty list has no item to tell its kind: it is stored without a value,
            // which the getters read as missing without a message, and its default does not apply.
            if (fragment->is_array() && fragment->empty())
                values.emplace(property.name(), flow_property_value{});
            continue;
        }
        if (auto value = default_argument(property))
            values.emplace(property.name(), std::move(*value));
        else
            get_ostrana_logger()->error(
                "Impossible to add the default value for the missing fragment '{}': non supported default value ({})",
                property.name(), property.default_value().index());
    }
}

void insert_default_value(nlohmann::json& object, const flow_property& property)
{
    if (object.is_null())
        object = json::object();
    if (object.is_object() && object.contains(property.name()))
        return;
    json value = default_json(property.default_value());
    if (!value.is_null())
        object.emplace(property.name(), std::move(value));
}

} // namespace ostrana
