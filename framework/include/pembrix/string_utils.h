// Text utilities over bytes: splitting, prefix and suffix tests, trimming, number parsing,
// quoted and boolean value items read through a string_scanner, and backslash escapes.
// Views returned point into the caller's text, which must outlive them.
#pragma once

#include <pembrix/export.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pembrix {

// A cursor over a text with a current token and a sticky failure flag. Readers compose its
// steps and look at failed only at the end: once set, no step clears it, so one failed item
// fails every later item read through the same scanner.
class string_scanner
{
public:
    explicit string_scanner(std::string_view text) noexcept
        : cursor(text.data()), remaining(text.size()), token_begin(cursor)
    {
    }

    bool at_end() const noexcept { return remaining == 0; }
    // The next character; only when not at_end.
    char peek() const noexcept { return *cursor; }
    std::string_view rest() const noexcept { return {cursor, remaining}; }
    // From token_begin to token_end, or to the cursor while token_end is null.
    std::string_view token() const noexcept
    {
        const char* end = token_end != nullptr ? token_end : cursor;
        return {token_begin, static_cast<std::size_t>(end - token_begin)};
    }

    void advance() noexcept
    {
        ++cursor;
        --remaining;
    }
    // One character of the class, else failed.
    template <typename Predicate>
    void one(Predicate is_member) noexcept
    {
        if (remaining == 0 || !is_member(*cursor))
            failed = true;
        else
            advance();
    }
    void one(char c) noexcept
    {
        one([c](char next) { return next == c; });
    }
    // As many characters of the class as follow; never fails.
    template <typename Predicate>
    void many(Predicate is_member) noexcept
    {
        while (remaining != 0 && is_member(*cursor))
            advance();
    }
    // Exactly the literal, else failed.
    void literal(std::string_view text) noexcept
    {
        if (rest().substr(0, text.size()) != text)
        {
            failed = true;
            return;
        }
        cursor += text.size();
        remaining -= text.size();
    }
    // A new token starts at the cursor and runs up to the cursor until it is ended.
    void begin_token() noexcept
    {
        token_begin = cursor;
        token_end = nullptr;
    }
    void end_token() noexcept { token_end = cursor; }

    const char* cursor;
    std::size_t remaining;
    const char* token_begin;
    const char* token_end = nullptr;
    bool failed = false;
};

// The non-empty pieces between any of the delimiter characters.
PEMBRIX_API std::vector<std::string_view> split(std::string_view text, std::string_view delimiters);
PEMBRIX_API bool starts_with(std::string_view text, std::string_view prefix);
PEMBRIX_API bool ends_with(std::string_view text, std::string_view suffix);

// White space is space, tab, line feed, vertical tab, form feed and carriage return; the view is
// narrowed in place and the number of characters dropped is returned.
PEMBRIX_API std::uint64_t remove_leading_whitespace(std::string_view& text);
PEMBRIX_API std::uint64_t remove_trailing_whitespace(std::string_view& text);

// Reads a number at the start of the view as strtod does (white space, sign, decimal or "0x"
// hexadecimal forms, infinity, NaN) and never past the view's end. True when at least one
// character was read; the value (0 when none) is stored either way, and what follows the
// number is ignored. Out-of-range values give infinity or the underflow value.
PEMBRIX_API bool parse_numeric(double* value, std::string_view text);
// The same in base 10 as strtoll does; the value is stored only on success, out-of-range
// numbers clamped to the int64 limits.
PEMBRIX_API bool parse_numeric(std::int64_t* value, std::string_view text);

// A text between single or double quotes, escapes resolved. False without failing the scanner
// when no quote comes next; a missing closing quote fails it. A backslash does not protect the
// quote: the item ends at the first one.
PEMBRIX_API bool parse_value_item(std::string* value, string_scanner* scanner);
// A word of ASCII letters and digits: false, False or 0; true, True or 1. Another word returns
// false, stays consumed and leaves the value untouched.
PEMBRIX_API bool parse_value_item(bool* value, string_scanner* scanner);

// Resolves C escapes (\n, \t, \x41, \101, ...) into bytes; NUL bytes produced stay. On failure
// returns false and, when error is given, says why; the output content is then meaningless.
// The input may be the output string itself.
PEMBRIX_API bool unescape(std::string* output, std::string_view input, std::string* error);

// The text as a message or a log line quotes it: valid UTF-8 on one line, that no terminal takes
// as a command. A byte of no valid UTF-8 sequence becomes "\xNN" (lower-case digits, as Python's
// "backslashreplace" writes it); NUL "\0"; tab, line feed and carriage return "\t", "\n", "\r";
// the other C0 controls and DEL "\xNN"; the C1 controls U+0080 to U+009F "\u0080" to "\u009f"
// (a character, where "\x80" is a byte). Everything else stays, backslashes included, so a text
// escaped twice reads as once.
PEMBRIX_API std::string escaped_text(std::string_view text);

} // namespace pembrix
