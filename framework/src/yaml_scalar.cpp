// Classification of scalar texts and the texts of assigned doubles.
#include "yaml_scalar.h"
#include "hex_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace pembrix::yaml::details {

namespace {

std::string_view trim(std::string_view text)
{
    constexpr std::string_view blanks = " \r\t\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Hexadecimal, binary and octal texts are bit patterns: they keep the low 64 bits, so
// 0xFFFFFFFFFFFFFFFF is -1.
std::optional<std::int64_t> read_prefixed_integer(std::string_view digits, int base, bool negative)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits)
    {
        const int d = hex_digit_value(c);
        if (d < 0 || d >= base)
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    }
    return static_cast<std::int64_t>(negative ? 0 - value : value);
}

// A decimal text too large for an int64 is not an integer (it reads on as a double) rather
// than wrapping round to an unrelated value.
std::optional<std::int64_t> read_decimal_integer(std::string_view digits, bool negative)
{
    if (digits.empty())
        return std::nullopt;
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    std::uint64_t value = 0;
    for (char c : digits)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (value > (limit - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    return static_cast<std::int64_t>(negative ? 0 - value : value);
}

std::optional<std::int64_t> read_integer(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    if (text.size() >= 2 && text[0] == '0')
    {
        switch (text[1])
        {
        case 'x': case 'X': return read_prefixed_integer(text.substr(2), 16, negative);
        case 'b': case 'B': return read_prefixed_integer(text.substr(2), 2, negative);
        case 'o': case 'O': return read_prefixed_integer(text.substr(2), 8, negative);
        default: break;
        }
    }
    return read_decimal_integer(text, negative);
}

// YAML's own spellings of the special values, so that the texts format_double writes read back.
std::optional<double> read_yaml_special(std::string_view text)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    static constexpr std::array<std::pair<std::string_view, double>, 9> spellings{{
        {".inf", inf}, {".Inf", inf}, {".INF", inf},
        {"-.inf", -inf}, {"-.Inf", -inf}, {"-.INF", -inf},
        {".nan", std::numeric_limits<double>::quiet_NaN()},
        {".NaN", std::numeric_limits<double>::quiet_NaN()},
        {".NAN", std::numeric_limits<double>::quiet_NaN()},
    }};
    for (const auto& [spelling, value] : spellings)
        if (text == spelling)
            return value;
    return std::nullopt;
}

// A number too large or too small for a double reads as infinity or zero of its sign.
double out_of_range_value(std::string_view number)
{
    const bool negative = number.front() == '-';
    const auto exponent = number.find_first_of("eE");
    const bool tiny = exponent != std::string_view::npos && exponent + 1 < number.size() && number[exponent + 1] == '-';
    const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -magnitude : magnitude;
}

// The floating-point number the text starts with, if any; what follows it is ignored.
std::optional<double> read_leading_double(std::string_view text)
{
    if (auto special = read_yaml_special(text))
        return special;

    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view unsigned_text = negative ? text.substr(1) : text;
    if (unsigned_text.size() > 2 && unsigned_text[0] == '0' && (unsigned_text[1] == 'x' || unsigned_text[1] == 'X')
        && unsigned_text[2] != '-')
    {
        double value = 0;
        const auto digits = unsigned_text.substr(2);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::hex);
        if (error == std::errc() && end != digits.data())
            return negative ? -value : value;
    }

    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc())
        return value;
    if (error == std::errc::result_out_of_range)
        return out_of_range_value(text.substr(0, static_cast<std::size_t>(end - text.data())));
    return std::nullopt;
}

std::optional<bool> read_boolean(std::string_view text)
{
    if (text == "true" || text == "True" || text == "TRUE")
        return true;
    if (text == "false" || text == "False" || text == "FALSE")
        return false;
    return std::nullopt;
}

bool is_decimal_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The magnitude of digits in a base; beyond 64 bits, nothing (the caller reads a double).
std::optional<std::uint64_t> core_magnitude(std::string_view digits, unsigned base)
{
    std::uint64_t value = 0;
    for (char c : digits)
    {
        const auto d = static_cast<std::uint64_t>(hex_digit_value(c));
        if (__builtin_mul_overflow(value, std::uint64_t{base}, &value) || __builtin_add_overflow(value, d, &value))
            return std::nullopt;
    }
    return value;
}

// A whole number of the given sign and magnitude: signed where it fits, unsigned above that.
core_scalar core_whole(bool negative, std::uint64_t magnitude)
{
    constexpr std::uint64_t int64_magnitude = std::uint64_t{1} << 63;
    if (!negative)
        return magnitude < int64_magnitude ? core_scalar(static_cast<std::int64_t>(magnitude)) : core_scalar(magnitude);
    if (magnitude <= int64_magnitude)
        return static_cast<std::int64_t>(0 - magnitude);
    return -static_cast<double>(magnitude);
}

// Digits of a base, all of the text and at least one.
bool all_digits(std::string_view digits, unsigned base)
{
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [base](char c) {
        const int d = hex_digit_value(c);
        return d >= 0 && static_cast<unsigned>(d) < base;
    });
}

// The double of a text in the form of a floating-point number (its sign taken off first).
double core_double(std::string_view text)
{
    const bool negative = text.front() == '-';
    const std::string_view number = text.front() == '-' || text.front() == '+' ? text.substr(1) : text;
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range)
        value = out_of_range_value(number);
    return negative ? -value : value;
}

// The hexadecimal digits of octal digits: three bits each, regrouped by four from the right.
std::string octal_as_hexadecimal(std::string_view digits)
{
    std::string hexadecimal;
    hexadecimal.reserve(digits.size());
    // Leading zero bits, so that the last group ends with the last digit.
    unsigned count = static_cast<unsigned>((4 - digits.size() * 3 % 4) % 4);
    unsigned held = 0;
    for (char c : digits)
    {
        held = held << 3 | static_cast<unsigned>(c - '0');
        count += 3;
        while (count >= 4)
        {
            count -= 4;
            hexadecimal += "0123456789abcdef"[held >> count & 0xFu];
        }
        held &= (1u << count) - 1;
    }
    return hexadecimal;
}

// The double nearest to an octal or hexadecimal whole number beyond 64 bits, rounded once (adding
// digit after digit in doubles would round at every step and drift).
double nearest_double(std::string_view digits, unsigned base)
{
    const std::string hexadecimal = base == 8 ? octal_as_hexadecimal(digits) : std::string(digits);
    double value = 0;
    const auto [end, error] =
        std::from_chars(hexadecimal.data(), hexadecimal.data() + hexadecimal.size(), value, std::chars_format::hex);
    if (error == std::errc::result_out_of_range)
        return std::numeric_limits<double>::infinity();
    return value;
}

// The core schema's integer forms: [-+]?[0-9]+, 0o[0-7]+, 0x[0-9a-fA-F]+.
std::optional<core_scalar> read_core_integer(std::string_view text)
{
    unsigned base = 10;
    bool negative = false;
    std::string_view digits = text;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'o' || text[1] == 'x'))
    {
        base = text[1] == 'o' ? 8 : 16;
        digits = text.substr(2);
    }
    else if (!text.empty() && (text.front() == '-' || text.front() == '+'))
    {
        negative = text.front() == '-';
        digits = text.substr(1);
    }
    if (!all_digits(digits, base))
        return std::nullopt;
    if (const auto magnitude = core_magnitude(digits, base))
        return core_whole(negative, *magnitude);
    if (base == 10)
        return core_double(text);
    const double value = nearest_double(digits, base);
    return negative ? -value : value;
}

// The core schema's float forms: [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?, and
// [-+]?\.(inf|Inf|INF), \.(nan|NaN|NAN).
std::optional<double> read_core_float(std::string_view text)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const bool signed_text = !text.empty() && (text.front() == '-' || text.front() == '+');
    const std::string_view rest = signed_text ? text.substr(1) : text;
    if (rest == ".inf" || rest == ".Inf" || rest == ".INF")
        return text.front() == '-' ? -inf : inf;
    if (text == ".nan" || text == ".NaN" || text == ".NAN")
        return std::numeric_limits<double>::quiet_NaN();

    std::size_t at = 0;
    auto digits = [&] {
        const std::size_t start = at;
        while (at < rest.size() && is_decimal_digit(rest[at]))
            ++at;
        return at > start;
    };
    const bool whole = digits();
    if (at < rest.size() && rest[at] == '.')
    {
        ++at;
        if (!digits() && !whole)
            return std::nullopt;
    }
    else if (!whole)
        return std::nullopt;
    if (at < rest.size() && (rest[at] == 'e' || rest[at] == 'E'))
    {
        ++at;
        if (at < rest.size() && (rest[at] == '-' || rest[at] == '+'))
            ++at;
        if (!digits())
            return std::nullopt;
    }
    if (at != rest.size())
        return std::nullopt;
    return core_double(text);
}

} // namespace

core_scalar read_core_scalar(const std::optional<std::string>& text, bool plain)
{
    if (!plain)
        return text.value_or(std::string());
    if (!text)
        return nullptr;
    const std::string_view written = *text;
    if (written.empty() || written == "~" || written == "null" || written == "Null" || written == "NULL")
        return nullptr;
    if (const auto boolean = read_boolean(written))
        return *boolean;
    if (auto integer = read_core_integer(written))
        return std::move(*integer);
    if (const auto number = read_core_float(written))
        return *number;
    return *text;
}

scalar_value classify_scalar(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return text_scalar{};
    const std::string_view trimmed = trim(*text);
    if (trimmed.empty() || trimmed.front() == '+')
        return text_scalar{};
    if (auto integer = read_integer(trimmed))
        return *integer;
    if (auto number = read_leading_double(trimmed))
        return *number;
    if (auto boolean = read_boolean(trimmed))
        return *boolean;
    return text_scalar{};
}

std::string format_double(double value)
{
    if (std::isnan(value))
        return ".nan";
    if (std::isinf(value))
        return value > 0 ? ".inf" : "-.inf";
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general);
    return std::string(buffer.data(), error == std::errc() ? end : buffer.data());
}

} // namespace pembrix::yaml::details
