// The length of a well-formed UTF-8 sequence, and whether a text is UTF-8. Header-only and free of
// the framework's libraries, so that plug-ins that link none of them check texts by the same rule.
#pragma once

#include <cstddef>
#include <string_view>

namespace pembrix {

// The length of the valid UTF-8 sequence at the start of text, 0 when none starts there: no
// overlong form, no surrogate, nothing above U+10FFFF.
inline std::size_t utf8_sequence_length(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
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

// Whether the whole text is well-formed UTF-8 by the rule above.
inline bool is_utf8(std::string_view text)
{
    for (std::size_t length = 0; !text.empty(); text.remove_prefix(length))
        if ((length = utf8_sequence_length(text)) == 0)
            return false;
    return true;
}

} // namespace pembrix
