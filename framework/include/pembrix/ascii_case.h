// Letter case of ASCII texts, as formats that compare names without case (C3D) and file
// extensions need it; other bytes stay. Header-only and free of the framework's libraries, so
// that plug-ins that link none of them fold names by the same rule.
#pragma once

#include <string>

namespace pembrix {

inline std::string ascii_upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

inline std::string ascii_lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Whether a and b differ only in the case of ASCII letters.
inline bool equal_but_for_ascii_case(const std::string& a, const std::string& b)
{
    return a != b && ascii_upper(a) == ascii_upper(b);
}

} // namespace pembrix
