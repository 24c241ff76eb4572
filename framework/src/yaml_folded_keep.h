// The trailing line breaks of folded block scalars that keep them (">+").
//
// yaml-cpp 0.7 drops one of those line breaks when the scalar's last line is not more indented
// ("k: >+", "  x", an empty line gives "x\n" where YAML gives "x\n\n"); literal scalars and the
// other chomping indicators are read right. The breaks are therefore counted again in the text,
// with the scalar's indentation as yaml-cpp settled it (the parent's plus an indentation
// indicator, or that of the first content line), which tells a line of spaces that is content
// (spaces beyond the indentation) from an empty one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pembrix::yaml::details {

// The value of the block scalar whose header ('>' and its indicators) is at text[header], as
// parsed reads it: unchanged unless the header is a folded one with keep chomping, which gets
// every line break after its last content line, one for each empty line that follows it.
std::string with_kept_line_breaks(std::string_view text, std::size_t header, std::string parsed);

} // namespace pembrix::yaml::details
