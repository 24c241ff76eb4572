// Default values of property declarations: quoted texts, numbers, booleans, type texts, shapes
// in their JSON form, and bracketed lists of all but shapes.
#include "property_default_reader.h"

#include <ostrana/data_shape.h>
#include <ostrana/data_type.h>

#include <pembrix/string_utils.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ostrana {

namespace {

using scanner = pembrix::string_scanner;

bool is_space(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool is_number_byte(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

bool is_type_byte(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
}

// The whole run of number bytes, even where the conversion stops early ("12abc" reads 12).
// Two leading zeros after any signs ("00", "-00", "007", "+007") are refused, as a number never
// starts so.
std::optional<std::string_view> read_number_token(scanner& s)
{
    s.begin_token();
    s.one(is_number_byte);
    s.many(is_number_byte);
    if (s.failed)
        return std::nullopt;
    const std::string_view token = s.token();
    int zeros = 0;
    for (const char c : token)
    {
        if (c == '-' || c == '+')
            continue;
        if (c != '0')
            break;
        if (++zeros == 2)
            return std::nullopt;
    }
    return token;
}

bool read_item(std::string* value, scanner& s)
{
    return pembrix::parse_value_item(value, &s);
}

bool read_item(bool* value, scanner& s)
{
    return pembrix::parse_value_item(value, &s);
}

template <typename Number>
bool read_number(Number* value, scanner& s)
{
    const auto token = read_number_token(s);
    return token && pembrix::parse_numeric(value, *token);
}

// Integer arguments reach a callable as doubles, which hold every integer up to 2^53 exactly and
// no larger one.
constexpr std::uint64_t exact_integer_limit = std::uint64_t(1) << 53;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The decimal number the whole token writes (sign, digits, an optional fraction, an optional
// exponent) when it is an integer that reaches a callable unchanged, judged as the validation of
// an instance value written the same way: written plainly, it may be as large as 2^53; written
// with a fraction or an exponent, it is a double there, and a double of 2^53 may stand for
// 2^53 + 1 as well, so it must stay below. Nothing for any other token: "1.5", "0x10", "12abc",
// "1e16", "inf", and with plain_only every token with a fraction or an exponent.
std::optional<std::int64_t> exact_integer(std::string_view token, bool plain_only)
{
    std::size_t at = 0;
    const bool negative = at < token.size() && token[at] == '-';
    if (at < token.size() && (token[at] == '-' || token[at] == '+'))
        ++at;
    std::string digits; // of the integer part then the fraction
    std::int64_t exponent = 0;
    const std::size_t integer_start = at;
    while (at < token.size() && is_digit(token[at]))
        digits += token[at++];
    if (at == integer_start)
        return std::nullopt;
    bool plain = true;
    if (at < token.size() && token[at] == '.')
    {
        plain = false;
        const std::size_t fraction_start = ++at;
        while (at < token.size() && is_digit(token[at]))
        {
            digits += token[at++];
            --exponent;
        }
        if (at == fraction_start)
            return std::nullopt;
    }
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E'))
    {
        plain = false;
        ++at;
        const bool negative_exponent = at < token.size() && token[at] == '-';
        if (at < token.size() && (token[at] == '-' || token[at] == '+'))
            ++at;
        const std::size_t exponent_start = at;
        std::int64_t written = 0;
        // An exponent that outweighs every digit written by 17 places leaves a number that is
        // either 0, a fraction or far beyond 2^53, whatever its exact size: it is kept at that.
        const auto outweighing =
            static_cast<std::int64_t>(std::min<std::size_t>(digits.size(), 1'000'000'000'000)) + 17;
        for (; at < token.size() && is_digit(token[at]); ++at)
            written = std::min<std::int64_t>(written * 10 + (token[at] - '0'), outweighing);
        if (at == exponent_start)
            return std::nullopt;
        exponent += negative_exponent ? -written : written;
    }
    if (at != token.size() || (plain_only && !plain))
        return std::nullopt;

    // digits x 10^exponent, exactly.
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return 0;
    digits.erase(0, first);
    while (digits.back() == '0')
    {
        digits.pop_back();
        ++exponent;
    }
    // 2^53 has 16 digits.
    if (exponent < 0 || static_cast<std::int64_t>(digits.size()) + exponent > 16)
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (const char c : digits)
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    for (std::int64_t i = 0; i < exponent; ++i)
        magnitude *= 10;
    if (magnitude > exact_integer_limit || (!plain && magnitude == exact_integer_limit))
        return std::nullopt;
    const auto value = static_cast<std::int64_t>(magnitude);
    return negative ? -value : value;
}

// A list of integers takes items written plainly, as its instance values must be JSON integers.
bool read_integer(std::int64_t* value, scanner& s, bool plain_only)
{
    const auto token = read_number_token(s);
    if (!token)
        return false;
    const auto integer = exact_integer(*token, plain_only);
    if (!integer)
        return false;
    *value = *integer;
    return true;
}

bool read_item(std::int64_t* value, scanner& s)
{
    return read_integer(value, s, false);
}

bool read_item(double* value, scanner& s)
{
    return read_number(value, s);
}

// A run of type bytes of which the type text reader takes at least one byte; what it leaves is
// ignored, and "dt_invalid" reads as code 0.
bool read_item(data_type* value, scanner& s)
{
    s.begin_token();
    s.one(is_type_byte);
    s.many(is_type_byte);
    if (s.failed)
        return false;
    const std::string token(s.token());
    char* end = nullptr;
    const data_type code = strtodt(token.c_str(), &end);
    if (end == token.c_str())
        return false;
    *value = code;
    return true;
}

template <typename T>
bool read_list_item(T* value, scanner& s)
{
    return read_item(value, s);
}

bool read_list_item(std::int64_t* value, scanner& s)
{
    return read_integer(value, s, true);
}

template <typename T>
std::optional<flow_property_value> read_scalar(scanner& s)
{
    T item{};
    if (!read_item(&item, s))
        return std::nullopt;
    return flow_property_value(std::in_place_type<T>, std::move(item));
}

// "[" items separated by "," "]": white space may follow "[" and each ",", a "," may precede
// "]", and no white space may come before a "," or the "]".
template <typename T>
std::optional<flow_property_value> read_list(scanner& s)
{
    std::vector<T> items;
    s.one('[');
    while (!s.failed)
    {
        s.many(is_space);
        if (!s.at_end() && s.peek() == ']')
            break;
        T item{};
        if (!read_list_item(&item, s))
            return std::nullopt;
        items.push_back(std::move(item));
        if (s.at_end() || s.peek() != ',')
            break;
        s.advance();
    }
    s.one(']');
    if (s.failed)
        return std::nullopt;
    return flow_property_value(std::in_place_type<std::vector<T>>, std::move(items));
}

template <typename T>
std::optional<flow_property_value> read_value(scanner& s, bool list)
{
    return list ? read_list<T>(s) : read_scalar<T>(s);
}

// The whole text as JSON. Well-formed JSON of another form than a shape object is refused like
// malformed JSON, rather than letting the JSON library's type error escape the parser.
std::optional<flow_property_value> read_shape(std::string_view text)
{
    const auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false, false);
    if (json.is_discarded())
        return std::nullopt;
    try
    {
        data_shape shape;
        from_json(json, shape);
        return flow_property_value(std::in_place_type<data_shape>, std::move(shape));
    }
    catch (const nlohmann::json::exception&)
    {
        return std::nullopt;
    }
}

bool is_bracketed(std::string_view text)
{
    pembrix::remove_leading_whitespace(text);
    pembrix::remove_trailing_whitespace(text);
    return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}

} // namespace

std::optional<flow_property_value> read_property_default(std::string_view type, std::string_view text)
{
    std::string_view base = type;
    const bool list = pembrix::starts_with(base, "list(");
    if (list)
    {
        base.remove_prefix(5);
        if (!pembrix::ends_with(base, ")") || !is_bracketed(text))
            return std::nullopt;
        base.remove_suffix(1);
    }
    if (base == "shape")
        return list ? std::nullopt : read_shape(text);

    scanner s(text);
    std::optional<flow_property_value> value;
    if (base == "string")
        value = read_value<std::string>(s, list);
    else if (base == "integer")
        value = read_value<std::int64_t>(s, list);
    else if (base == "number")
        value = read_value<double>(s, list);
    else if (base == "boolean")
        value = read_value<bool>(s, list);
    else if (base == "type")
        value = read_value<data_type>(s, list);
    if (!value)
        return std::nullopt;
    s.many(is_space);
    if (s.failed || !s.at_end())
        return std::nullopt;
    return value;
}

} // namespace ostrana
