// Moving block scalar headers that follow an anchor or a tag onto a line of their own.
//
// yaml-cpp 0.7 takes an anchor or tag that could start a key ("- &a |", "? !!str >", a property
// at the start of a line) as a possible indentation level, and measures the indentation of a
// block scalar written after it on the same line from the property's column instead of from the
// enclosing sequence or map: content indented as YAML asks is read as an empty scalar followed by
// a structure error, and an explicit indentation indicator counts from the wrong column. Written
// on a line of its own at the property's column, the same header means the same scalar to YAML
// and is measured right by yaml-cpp.
//
// The lines are picked by their shape alone, so a line shaped so inside a quoted, plain or block
// scalar may be picked too; the reader keeps only the moves that yaml-cpp confirms by reading a
// block scalar there, and reads the text again without the others.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pembrix::yaml::details {

struct header_move
{
    std::size_t header = 0;  // offset of the "|" or ">" in the original text
    std::size_t column = 0;  // column of the first property before it on its line
};

// Lines made of indentation, sequence, key and value indicators ("-", "?", ":"), one or more
// anchors and tags, and a block scalar header (with its indicators and a comment).
std::vector<header_move> find_headers_after_properties(std::string_view text);

// The text with each header of moves (ascending) put on a new line at its column, and the way
// back from offsets in it to offsets in the original.
class moved_headers
{
public:
    moved_headers(std::string_view original, const std::vector<header_move>& moves);

    const std::string& text() const { return text_; }
    // Offsets in text() of the moved headers, in the order of the moves.
    const std::vector<std::size_t>& headers() const { return headers_; }
    // The original offset of an offset in text(); what was inserted maps to the header after it.
    std::size_t original_offset(std::size_t offset) const;

private:
    std::string text_;
    std::vector<std::size_t> headers_;
    std::vector<std::size_t> inserted_before_;  // bytes inserted before each moved header
};

} // namespace pembrix::yaml::details
