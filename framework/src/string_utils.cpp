// Splitting, trimming, number parsing, value items and escapes over byte texts.
#include <pembrix/string_utils.h>

#include "hex_text.h"

#include <pembrix/utf8_sequence.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace pembrix {

namespace {

// Bytes above 0x7F are never white space or alphanumeric, whatever the locale.
bool is_whitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_alphanumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_octal_digit(char c)
{
    return c >= '0' && c <= '7';
}

// Bytes that strtod can take after the leading white space: digits, signs, the decimal point
// (or a comma where the process switched to such a locale), "0x" and exponent letters, the
// infinity and NaN words and NaN's "(chars)" payload.
bool can_continue_real(char c)
{
    return is_alphanumeric(c) || c == '+' || c == '-' || c == '.' || c == ',' || c == '(' || c == ')' || c == '_';
}

void append_hex_escape(std::string& out, const char* prefix, unsigned char value)
{
    constexpr const char* digits = "0123456789abcdef";
    out += prefix;
    out += digits[value >> 4];
    out += digits[value & 0x0F];
}

bool can_continue_integer(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-';
}

// The C conversions read up to a terminating NUL, which a view does not have: they convert a
// copy of the part of the view that could belong to a number, on the stack unless it is very
// long, so a view cut from a longer text ("1.5" out of "1.5e3") is never read past its end.
template <typename Result, typename Convert>
bool convert_number(std::string_view text, bool (*can_continue)(char), Convert convert, Result& result)
{
    std::size_t length = 0;
    while (length < text.size() && std::isspace(static_cast<unsigned char>(text[length])))
        ++length;
    while (length < text.size() && can_continue(text[length]))
        ++length;

    char small[128];
    std::string large;
    char* copy = small;
    if (length >= sizeof small)
    {
        large.assign(text.data(), length);
        copy = large.data();
    }
    else
    {
        if (length > 0)
            std::memcpy(small, text.data(), length);
        small[length] = '\0';
    }
    char* end = copy;
    result = convert(copy, &end);
    return end != copy;
}

} // namespace

std::vector<std::string_view> split(std::string_view text, std::string_view delimiters)
{
    std::vector<std::string_view> pieces;
    if (text.size() > 1)
        pieces.reserve(text.size() / 2);
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t stop = text.find_first_of(delimiters, start);
        if (stop == std::string_view::npos)
            stop = text.size();
        if (stop > start)
            pieces.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return pieces;
}

bool starts_with(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix)
{
    return suffix.size() <= text.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::uint64_t remove_leading_whitespace(std::string_view& text)
{
    std::size_t count = 0;
    while (count < text.size() && is_whitespace(text[count]))
        ++count;
    text.remove_prefix(count);
    return count;
}

std::uint64_t remove_trailing_whitespace(std::string_view& text)
{
    std::size_t count = 0;
    while (count < text.size() && is_whitespace(text[text.size() - 1 - count]))
        ++count;
    text.remove_suffix(count);
    return count;
}

bool parse_numeric(double* value, std::string_view text)
{
    return convert_number(text, can_continue_real, [](const char* s, char** end) { return std::strtod(s, end); }, *value);
}

bool parse_numeric(std::int64_t* value, std::string_view text)
{
    long long converted = 0;
    const bool ok = convert_number(
        text, can_continue_integer, [](const char* s, char** end) { return std::strtoll(s, end, 10); }, converted);
    if (ok)
        *value = static_cast<std::int64_t>(converted);
    return ok;
}

bool parse_value_item(std::string* value, string_scanner* scanner)
{
    if (scanner->at_end() || (scanner->peek() != '\'' && scanner->peek() != '"'))
        return false;
    const char quote = scanner->peek();
    scanner->advance();
    scanner->begin_token();
    scanner->many([quote](char c) { return c != quote; });
    if (scanner->at_end())
    {
        scanner->failed = true;
        return false;
    }
    scanner->end_token();
    scanner->advance();
    if (scanner->failed)
        return false;
    return unescape(value, scanner->token(), nullptr);
}

bool parse_value_item(bool* value, string_scanner* scanner)
{
    scanner->begin_token();
    scanner->one(is_alphanumeric);
    scanner->many(is_alphanumeric);
    if (scanner->failed)
        return false;
    const std::string_view word = scanner->token();
    if (word == "false" || word == "False" || word == "0")
        *value = false;
    else if (word == "true" || word == "True" || word == "1")
        *value = true;
    else
        return false;
    return true;
}

bool unescape(std::string* output, std::string_view input, std::string* error)
{
    // In place is safe when the input starts where the output does: bytes are never written ahead
    // of the byte being read. An input taken from elsewhere inside the output is copied first.
    std::string detached;
    const char* out_begin = output->data();
    if (!input.empty() && input.data() != out_begin && !std::less<const char*>()(input.data(), out_begin) &&
        std::less<const char*>()(input.data(), out_begin + output->size()))
    {
        detached.assign(input);
        input = detached;
    }

    const auto fail = [error](std::string message) {
        if (error != nullptr)
            *error = std::move(message);
        return false;
    };

    output->resize(input.size());
    std::size_t written = 0;
    std::size_t i = 0;
    while (i < input.size())
    {
        const char c = input[i++];
        if (c != '\\')
        {
            (*output)[written++] = c;
            continue;
        }
        if (i == input.size())
            return fail("String cannot end with \\");
        const char kind = input[i++];
        char byte = 0;
        switch (kind)
        {
        case '"': byte = '"'; break;
        case '\'': byte = '\''; break;
        case '?': byte = '?'; break;
        case '\\': byte = '\\'; break;
        case 'a': byte = '\a'; break;
        case 'b': byte = '\b'; break;
        case 'f': byte = '\f'; break;
        case 'n': byte = '\n'; break;
        case 'r': byte = '\r'; break;
        case 't': byte = '\t'; break;
        case 'v': byte = '\v'; break;
        case 'x':
        case 'X':
        {
            if (i == input.size())
                return fail(std::string("String cannot end with \\") + kind);
            if (hex_digit_value(input[i]) < 0)
                return fail("\\x cannot be followed by a non-hex digit");
            const std::size_t first = i;
            unsigned value = 0;
            // Any number of digits may follow; leading zeros keep a value in range.
            while (i < input.size() && hex_digit_value(input[i]) >= 0)
            {
                if (value <= 0xFF)
                    value = value * 16 + static_cast<unsigned>(hex_digit_value(input[i]));
                ++i;
            }
            if (value > 0xFF)
                return fail("Value of \\" + std::string(input.substr(first - 1, i - first + 1)) + " exceeds 0xff");
            byte = static_cast<char>(value);
            break;
        }
        default:
        {
            if (!is_octal_digit(kind))
                return fail(std::string("Unknown escape sequence: \\") + kind);
            const std::size_t first = i - 1;
            unsigned value = static_cast<unsigned>(kind - '0');
            for (int more = 0; more < 2 && i < input.size() && is_octal_digit(input[i]); ++more)
                value = value * 8 + static_cast<unsigned>(input[i++] - '0');
            if (value > 0xFF)
                return fail("Value of \\" + std::string(input.substr(first, i - first)) + " exceeds 0xff");
            byte = static_cast<char>(value);
            break;
        }
        }
        (*output)[written++] = byte;
    }
    output->resize(written);
    return true;
}

std::string escaped_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty())
    {
        const std::size_t length = utf8_sequence_length(text);
        const auto lead = static_cast<unsigned char>(text.front());
        if (length == 0)
            append_hex_escape(out, "\\x", lead);
        else if (length == 1 && (lead < 0x20 || lead == 0x7F))
        {
            switch (lead)
            {
            case '\0': out += "\\0"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: append_hex_escape(out, "\\x", lead);
            }
        }
        else if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0)
            append_hex_escape(out, "\\u00", static_cast<unsigned char>(text[1])); // U+0080 to U+009F
        else
            out.append(text.substr(0, length));
        text.remove_prefix(length == 0 ? 1 : length);
    }
    return out;
}

} // namespace pembrix
