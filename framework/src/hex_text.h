// Hexadecimal text: a byte string written as two digits per byte, high digit first, and the
// value of one digit read back.
#pragma once

#include <cstddef>
#include <string>

namespace pembrix {

// Takes the bytes by value so that they are released once written out.
inline void bytes_to_hex(std::string bytes, std::string& target, bool upper_case)
{
    const char* digits = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
    target.resize(2 * bytes.size());
    for (std::size_t k = 0; k < bytes.size(); ++k)
    {
        const auto byte = static_cast<unsigned char>(bytes[k]);
        target[2 * k] = digits[byte >> 4];
        target[2 * k + 1] = digits[byte & 0x0F];
    }
}

// The value of a hexadecimal digit of either case; -1 for any other byte.
inline int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace pembrix
