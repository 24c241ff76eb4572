// Quoted scalars read from the text: folding of line breaks, escapes of double-quoted scalars.
#include "yaml_quoted.h"
#include "hex_text.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>

namespace pembrix::yaml::details {
namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The length of the line break at pos (LF, CR LF or a lone CR), 0 when there is none.
std::size_t break_length(std::string_view text, std::size_t pos)
{
    if (pos >= text.size())
        return 0;
    if (text[pos] == '\n')
        return 1;
    if (text[pos] == '\r')
        return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
    return 0;
}

void append_utf8(std::string& out, std::uint32_t code_point)
{
    if (code_point < 0x80)
        out += static_cast<char>(code_point);
    else if (code_point < 0x800)
    {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
    else if (code_point < 0x10000)
    {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// The code point of an escape without digits, or none for an unknown one. "\'" is not YAML,
// but yaml-cpp has always read it as a quote and written pipelines may hold it.
std::optional<std::uint32_t> simple_escape(char c)
{
    switch (c)
    {
    case '0': return 0x00;
    case 'a': return 0x07;
    case 'b': return 0x08;
    case 't': case '\t': return 0x09;
    case 'n': return 0x0A;
    case 'v': return 0x0B;
    case 'f': return 0x0C;
    case 'r': return 0x0D;
    case 'e': return 0x1B;
    case ' ': return 0x20;
    case '"': return 0x22;
    case '\'': return 0x27;
    case '/': return 0x2F;
    case '\\': return 0x5C;
    case 'N': return 0x85;
    case '_': return 0xA0;
    case 'L': return 0x2028;
    case 'P': return 0x2029;
    default: return std::nullopt;
    }
}

class quoted_reader
{
public:
    quoted_reader(std::string_view text, std::size_t open) : text_(text), open_(open), quote_(text[open]) {}

    quoted_scalar read()
    {
        std::size_t pos = open_ + 1;
        while (true)
        {
            if (pos >= text_.size())
                return fail(open_, "the quoted scalar is not closed before the end of the text");
            const char c = text_[pos];
            if (c == quote_)
            {
                if (quote_ == '\'' && pos + 1 < text_.size() && text_[pos + 1] == '\'')
                {
                    take('\'');
                    pos += 2;
                    continue;
                }
                value_ += blanks_;
                return {std::move(value_), pos + 1, {}};
            }
            if (const std::size_t line_break = break_length(text_, pos))
            {
                // Blanks before a break are not content; the break folds with the empty lines
                // after it.
                blanks_.clear();
                pos = fold(pos + line_break, false);
            }
            else if (is_blank(c))
            {
                blanks_ += c;
                ++pos;
            }
            else if (c == '\\' && quote_ == '"')
            {
                if (!escape(pos))
                    return fail(error_at_, std::move(error_));
            }
            else
            {
                take(c);
                ++pos;
            }
        }
    }

private:
    // Content after the blanks met since the last content of the line, which are then content.
    void take(char c)
    {
        value_ += blanks_;
        blanks_.clear();
        value_ += c;
    }

    // Past a line break at pos: skips the next lines' leading blanks and the empty lines, each of
    // which gives a line feed. A break with no empty line after it reads as one space, unless it
    // was escaped. Returns the offset of the next line's content.
    std::size_t fold(std::size_t pos, bool escaped)
    {
        std::size_t empty_lines = 0;
        while (true)
        {
            while (pos < text_.size() && is_blank(text_[pos]))
                ++pos;
            const std::size_t line_break = break_length(text_, pos);
            if (!line_break)
                break;
            ++empty_lines;
            pos += line_break;
        }
        if (empty_lines == 0 && !escaped)
            value_ += ' ';
        value_.append(empty_lines, '\n');
        return pos;
    }

    // Reads the escape whose backslash is at pos and moves pos past it; false when it is refused.
    bool escape(std::size_t& pos)
    {
        const std::size_t backslash = pos;
        if (pos + 1 >= text_.size())
        {
            // The text ends inside the scalar.
            error_at_ = open_;
            error_ = "the quoted scalar is not closed before the end of the text";
            return false;
        }
        const char c = text_[pos + 1];
        if (const std::size_t line_break = break_length(text_, pos + 1))
        {
            // An escaped break joins the lines without a space; blanks before it stay content.
            value_ += blanks_;
            blanks_.clear();
            pos = fold(pos + 1 + line_break, true);
            return true;
        }
        std::size_t digits = 0;
        switch (c)
        {
        case 'x': digits = 2; break;
        case 'u': digits = 4; break;
        case 'U': digits = 8; break;
        default: break;
        }
        std::uint32_t code_point = 0;
        if (digits == 0)
        {
            const auto simple = simple_escape(c);
            if (!simple)
            {
                error_at_ = backslash;
                error_ = fmt::format("'\\{}' is not an escape of a double-quoted scalar", describe(c));
                return false;
            }
            code_point = *simple;
        }
        else
        {
            for (std::size_t i = 0; i < digits; ++i)
            {
                const std::size_t at = pos + 2 + i;
                const int digit = at < text_.size() ? hex_digit_value(text_[at]) : -1;
                if (digit < 0)
                {
                    error_at_ = backslash;
                    error_ = fmt::format("the escape '\\{}' needs {} hexadecimal digits", c, digits);
                    return false;
                }
                code_point = code_point * 16 + static_cast<std::uint32_t>(digit);
            }
            if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF)
            {
                error_at_ = backslash;
                error_ = fmt::format("the escape '\\{}' names U+{:X}, which is not a Unicode character", c, code_point);
                return false;
            }
        }
        value_ += blanks_;
        blanks_.clear();
        append_utf8(value_, code_point);
        pos += 2 + digits;
        return true;
    }

    // A character of an unknown escape, shown as itself when printable, else as its byte value.
    static std::string describe(char c)
    {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x21 && byte < 0x7F ? std::string(1, c) : fmt::format("x{:02X}", byte);
    }

    quoted_scalar fail(std::size_t at, std::string why) const { return {{}, at, std::move(why)}; }

    std::string_view text_;
    std::size_t open_;
    char quote_;
    std::string value_;
    std::string blanks_;
    std::size_t error_at_ = 0;
    std::string error_;
};

} // namespace

quoted_scalar read_quoted_scalar(std::string_view text, std::size_t open)
{
    return quoted_reader(text, open).read();
}

} // namespace pembrix::yaml::details
