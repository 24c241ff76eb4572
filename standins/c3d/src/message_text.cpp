// Valid UTF-8 for the host's messages and log lines.
#include "message_text.h"

#include <pembrix/utf8_sequence.h>

#include <cstdint>

namespace c3d {

// Copies valid UTF-8 sequences unchanged and writes any other byte as \x and two hex digits, so a
// lone 0xE9 becomes \xe9. Each turn removes what it handled from the front of text, and empty text
// gives an empty string.
std::string message_text(std::string_view text)
{
    constexpr const char* digits = "0123456789abcdef"; // as Python's backslashreplace
    std::string out;
    out.reserve(text.size());
    while (!text.empty())
    {
        const std::size_t length = pembrix::utf8_sequence_length(text);
        if (length != 0)
        {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        // Unsigned, since a negative char would index outside digits.
        const auto byte = static_cast<std::uint8_t>(text.front());
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 15];
        text.remove_prefix(1);
    }
    return out;
}

} // namespace c3d
