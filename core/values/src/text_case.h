// Case folding for names compared without regard to letter case (properties, arguments, keys).
// Internal to the core library: byte-wise, with the C runtime's tolower on unsigned bytes.
#pragma once

#include <cctype>
#include <string>

namespace ostrana {

inline std::string to_lower(std::string text)
{
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

inline bool ci_equal(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // Names usually match letter for letter: case folding only where the bytes differ.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] &&
            std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace ostrana
