// Names and texts of element values for messages.
#include "element_types.h"

#include <algorithm>

namespace ostrana::signal {

// Turns element type codes and whole numbers into text for messages. An unknown code gives an
// empty string, not null, so callers can print the result unchecked.
const char* element_type_name(std::uint8_t code)
{
    switch (code)
    {
    case OSTRANA_ELEMENT_INT8: return "int8";
    case OSTRANA_ELEMENT_INT16: return "int16";
    case OSTRANA_ELEMENT_INT32: return "int32";
    case OSTRANA_ELEMENT_INT64: return "int64";
    case OSTRANA_ELEMENT_UINT8: return "uint8";
    case OSTRANA_ELEMENT_UINT16: return "uint16";
    case OSTRANA_ELEMENT_UINT32: return "uint32";
    case OSTRANA_ELEMENT_UINT64: return "uint64";
    case OSTRANA_ELEMENT_FLOAT32: return "float32";
    case OSTRANA_ELEMENT_FLOAT64: return "float64";
    default: return "";
    }
}

std::string whole_number_text(__int128 value)
{
    const bool negative = value < 0;
    std::string text;
    // The body runs once even for 0, which gives "0".
    do
    {
        // The remainder takes the sign of value, so each digit is negated rather than value
        // itself, whose minimum has no positive counterpart. For -47 the text grows as "7", "74",
        // "74-" and is reversed to "-47".
        const auto digit = static_cast<int>(value % 10);
        text.push_back(static_cast<char>('0' + (negative ? -digit : digit)));
        value /= 10;
    } while (value != 0);
    if (negative)
        text.push_back('-');
    std::reverse(text.begin(), text.end());
    return text;
}

} // namespace ostrana::signal
