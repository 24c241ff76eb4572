// Reading single- and double-quoted scalars from the text as YAML defines them: line folding,
// escapes written as UTF-8. yaml-cpp 0.7 writes "\N" and "\_" as single bytes that are not UTF-8
// and drops a line feed from a quoted text that ends in empty lines, so the reader takes quoted
// scalars from the text itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pembrix::yaml::details {

struct quoted_scalar
{
    std::string value;
    // The offset just past the closing quote; on failure, the offset where the error lies.
    std::size_t end = 0;
    // Why the text is refused; empty when it was read.
    std::string error;
};

// Reads the quoted scalar whose opening quote (' or ") is at text[open]. Line breaks are LF,
// CR LF or a lone CR. A scalar that the text ends before closing, an unknown escape, an escape
// with too few hexadecimal digits, and an escaped code point that is a surrogate or beyond
// U+10FFFF are refused (unclosed at the opening quote, the others at their backslash).
quoted_scalar read_quoted_scalar(std::string_view text, std::size_t open);

} // namespace pembrix::yaml::details
