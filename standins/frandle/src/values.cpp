// Arithmetic keeps whole numbers whole while they fit 64 bits, signed or unsigned (so
// "${{ 2 * 3 }}" renders 6, as a later integer conversion expects, and 2^64 - 1 minus 2^64 - 2
// is 1), and falls back to floating point otherwise. Comparisons take whole numbers exactly and
// a whole number against a floating-point one by value, never through a rounded double.
#include "values.h"

#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace pembrix::frandle::detail {

namespace {

using nlohmann::json;
// Wide enough for every signed and unsigned 64-bit value, and for the sum or difference of two.
using wide = __int128;

constexpr wide uint64_max = std::numeric_limits<std::uint64_t>::max();
constexpr wide int64_min = std::numeric_limits<std::int64_t>::min();
constexpr wide int64_max = std::numeric_limits<std::int64_t>::max();

// The value of a whole JSON number, of either sign; nothing for a floating-point one.
std::optional<wide> as_whole(const json& value)
{
    if (value.is_number_unsigned())
        return static_cast<wide>(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return static_cast<wide>(value.get<std::int64_t>());
    return std::nullopt;
}

// A whole result as JSON: signed when it fits, unsigned above that, floating point beyond 64 bits.
json whole_json(wide value)
{
    if (value >= int64_min && value <= int64_max)
        return static_cast<std::int64_t>(value);
    if (value > int64_max && value <= uint64_max)
        return static_cast<std::uint64_t>(value);
    return static_cast<double>(value);
}

std::string_view symbol(arithmetic op)
{
    switch (op)
    {
    case arithmetic::add: return "+";
    case arithmetic::subtract: return "-";
    case arithmetic::multiply: return "*";
    case arithmetic::divide: return "/";
    }
    return "?";
}

std::string_view symbol(comparison op)
{
    switch (op)
    {
    case comparison::equal: return "==";
    case comparison::not_equal: return "!=";
    case comparison::less: return "<";
    case comparison::less_equal: return "<=";
    case comparison::greater: return ">";
    case comparison::greater_equal: return ">=";
    }
    return "?";
}

[[noreturn]] void refuse(std::string_view op, const json& left, const json& right)
{
    throw operation_error("'" + std::string(op) + "' cannot combine " + describe(left) + " and " + describe(right));
}

// Operands within 64 bits: sums and differences always fit the wide type, products may not.
std::optional<json> whole_arithmetic(arithmetic op, wide a, wide b)
{
    wide result = 0;
    switch (op)
    {
    case arithmetic::add: result = a + b; break;
    case arithmetic::subtract: result = a - b; break;
    case arithmetic::multiply:
        if (__builtin_mul_overflow(a, b, &result))
            return std::nullopt;
        break;
    case arithmetic::divide:
        // Only exact quotients stay whole: 6 / 3 is 2, 7 / 2 is 3.5.
        if (a % b != 0)
            return std::nullopt;
        result = a / b;
        break;
    }
    return whole_json(result);
}

double floating_arithmetic(arithmetic op, double a, double b)
{
    switch (op)
    {
    case arithmetic::add: return a + b;
    case arithmetic::subtract: return a - b;
    case arithmetic::multiply: return a * b;
    case arithmetic::divide: return a / b;
    }
    return 0.0;
}

// A whole number against a double by value. The double's integral part is exact in the wide type
// (beyond 2^100 the whole number is smaller whatever it is), and its fraction settles a tie.
std::partial_ordering order_whole_and_double(wide whole, double d)
{
    if (std::isnan(d))
        return std::partial_ordering::unordered;
    constexpr double beyond = 1267650600228229401496703205376.0; // 2^100
    if (d >= beyond)
        return std::partial_ordering::less;
    if (d <= -beyond)
        return std::partial_ordering::greater;
    const double integral = std::trunc(d);
    const wide truncated = static_cast<wide>(integral);
    if (whole != truncated)
        return whole < truncated ? std::partial_ordering::less : std::partial_ordering::greater;
    const double fraction = d - integral;
    if (fraction > 0)
        return std::partial_ordering::less;
    if (fraction < 0)
        return std::partial_ordering::greater;
    return std::partial_ordering::equivalent;
}

// Two JSON numbers by value.
std::partial_ordering order_numbers(const json& left, const json& right)
{
    const auto a = as_whole(left);
    const auto b = as_whole(right);
    if (a && b)
        return *a <=> *b;
    if (a)
        return order_whole_and_double(*a, right.get<double>());
    if (b)
        return 0 <=> order_whole_and_double(*b, left.get<double>());
    return left.get<double>() <=> right.get<double>();
}

bool holds(comparison op, std::partial_ordering order)
{
    switch (op)
    {
    case comparison::equal: return order == 0;
    case comparison::not_equal: return order != 0;
    case comparison::less: return order < 0;
    case comparison::less_equal: return order <= 0;
    case comparison::greater: return order > 0;
    case comparison::greater_equal: return order >= 0;
    }
    return false;
}

// Equality of any two values, numbers inside arrays and objects by value as above (the JSON
// library's own comparison takes 2^64 - 1 for -1). Walks with a stack of its own: values from the
// data may nest deeply.
bool equal_values(const json& left, const json& right)
{
    std::vector<std::pair<const json*, const json*>> pending{{&left, &right}};
    while (!pending.empty())
    {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (a->is_number() && b->is_number())
        {
            if (order_numbers(*a, *b) != 0)
                return false;
        }
        else if (a->is_array() && b->is_array())
        {
            if (a->size() != b->size())
                return false;
            for (std::size_t i = 0; i < a->size(); ++i)
                pending.emplace_back(&(*a)[i], &(*b)[i]);
        }
        else if (a->is_object() && b->is_object())
        {
            if (a->size() != b->size())
                return false;
            // Members are kept in key order, so equal objects list the same keys in step.
            for (auto x = a->begin(), y = b->begin(); x != a->end(); ++x, ++y)
            {
                if (x.key() != y.key())
                    return false;
                pending.emplace_back(&*x, &*y);
            }
        }
        else if (a->is_array() || a->is_object() || b->is_array() || b->is_object())
            return false;
        else if (*a != *b)
            return false;
    }
    return true;
}

} // namespace

json apply(arithmetic op, const json& left, const json& right)
{
    if (op == arithmetic::add && left.is_string() && right.is_string())
        return left.get<std::string>() + right.get<std::string>();
    if (!left.is_number() || !right.is_number())
        refuse(symbol(op), left, right);
    if (op == arithmetic::divide && right.get<double>() == 0.0)
        throw operation_error("division by zero");
    const auto a = as_whole(left);
    const auto b = as_whole(right);
    if (a && b)
        if (auto whole = whole_arithmetic(op, *a, *b))
            return *whole;
    return floating_arithmetic(op, left.get<double>(), right.get<double>());
}

json negate(const json& value)
{
    if (!value.is_number())
        throw operation_error("'-' cannot negate " + describe(value));
    if (const auto whole = as_whole(value))
        return whole_json(-*whole);
    return -value.get<double>();
}

bool compare(comparison op, const json& left, const json& right)
{
    if (left.is_number() && right.is_number())
        return holds(op, order_numbers(left, right));
    if (left.is_string() && right.is_string())
        return holds(op, left.get_ref<const std::string&>() <=> right.get_ref<const std::string&>());
    if (op == comparison::equal)
        return equal_values(left, right);
    if (op == comparison::not_equal)
        return !equal_values(left, right);
    refuse(symbol(op), left, right);
}

bool truth(const json& value, std::string_view operator_name)
{
    if (!value.is_boolean())
        throw operation_error("'" + std::string(operator_name) + "' needs true or false, not " + describe(value) +
                              "; compare the value instead, for example 'x == 1'");
    return value.get<bool>();
}

std::string to_text(const json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number_float())
    {
        const double d = value.get<double>();
        if (std::isnan(d))
            return "nan";
        if (std::isinf(d))
            return d > 0 ? "inf" : "-inf";
    }
    // Replace rather than throw on text that is not UTF-8 inside arrays and objects.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string describe(const json& value)
{
    std::string kind;
    switch (value.type())
    {
    case json::value_t::null: return "null";
    case json::value_t::boolean: kind = "the boolean"; break;
    case json::value_t::string: kind = "the string"; break;
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    case json::value_t::binary: return "binary data";
    case json::value_t::discarded: return "nothing";
    default: kind = "the number"; break;
    }
    std::string text = value.is_string() ? "\"" + to_text(value) + "\"" : to_text(value);
    if (text.size() > 40)
        text = text.substr(0, 37) + "...";
    return kind + " " + text;
}

} // namespace pembrix::frandle::detail
