// Valid UTF-8 for the host's messages and log lines.
#include "message_text.h"

#include <cstdint>

namespace c3d {
namespace {

// Length of the valid UTF-8 sequence at the start of text, 0 when there is none: no overlong
// form, no surrogate, nothing above U+10FFFF.
std::size_t sequence_length(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    else
        return 0;
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

} // namespace

std::string message_text(std::string_view text)
{
    constexpr const char* digits = "0123456789abcdef"; // as Python's backslashreplace
    std::string out;
    out.reserve(text.size());
    while (!text.empty())
    {
        const std::size_t length = sequence_length(text);
        if (length != 0)
        {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        const auto byte = static_cast<std::uint8_t>(text.front());
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 15];
        text.remove_prefix(1);
    }
    return out;
}

} // namespace c3d
