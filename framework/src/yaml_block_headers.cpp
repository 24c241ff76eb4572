// Finding block scalar headers after anchors and tags, and the text with them moved.
#include "yaml_block_headers.h"

#include <algorithm>

namespace pembrix::yaml::details {
namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::size_t skip_blanks(std::string_view line, std::size_t pos)
{
    while (pos < line.size() && is_blank(line[pos]))
        ++pos;
    return pos;
}

// Past an anchor or a tag ("!<...>" may hold what ends the others).
std::size_t skip_property(std::string_view line, std::size_t pos)
{
    if (line.substr(pos).starts_with("!<"))
    {
        const std::size_t close = line.find('>', pos);
        return close == std::string_view::npos ? line.size() : close + 1;
    }
    while (pos < line.size() && !is_blank(line[pos]))
        ++pos;
    return pos;
}

// The offset in line of a block scalar header after properties, if the line has that shape.
std::size_t header_after_properties(std::string_view line, std::size_t& column)
{
    constexpr std::size_t none = std::string_view::npos;
    std::size_t pos = 0;
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
    while (pos + 1 < line.size() && (line[pos] == '-' || line[pos] == '?' || line[pos] == ':') && is_blank(line[pos + 1]))
        pos = skip_blanks(line, pos + 1);
    if (pos >= line.size() || (line[pos] != '&' && line[pos] != '!'))
        return none;
    column = pos;
    while (pos < line.size() && (line[pos] == '&' || line[pos] == '!'))
    {
        const std::size_t end = skip_property(line, pos);
        pos = skip_blanks(line, end);
        if (pos == end)
            return none;
    }
    if (pos >= line.size() || (line[pos] != '|' && line[pos] != '>'))
        return none;
    const std::size_t header = pos++;
    for (int i = 0; i < 2 && pos < line.size() && std::string_view("+-123456789").find(line[pos]) != none; ++i)
        ++pos;
    if (pos == line.size())
        return header;
    if (!is_blank(line[pos]))
        return none;
    pos = skip_blanks(line, pos);
    return pos == line.size() || line[pos] == '#' ? header : none;
}

} // namespace

std::vector<header_move> find_headers_after_properties(std::string_view text)
{
    std::vector<header_move> moves;
    std::size_t begin = 0;
    while (begin < text.size())
    {
        std::size_t end = text.find('\n', begin);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(begin, end - begin);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        std::size_t column = 0;
        if (const std::size_t header = header_after_properties(line, column); header != std::string_view::npos)
            moves.push_back({begin + header, column});
        begin = next;
    }
    return moves;
}

moved_headers::moved_headers(std::string_view original, const std::vector<header_move>& moves)
{
    std::size_t copied = 0;
    std::size_t inserted = 0;
    for (const header_move& move : moves)
    {
        text_.append(original.substr(copied, move.header - copied));
        text_ += '\n';
        text_.append(move.column, ' ');
        inserted += 1 + move.column;
        headers_.push_back(text_.size());
        inserted_before_.push_back(inserted);
        copied = move.header;
    }
    text_.append(original.substr(copied));
}

std::size_t moved_headers::original_offset(std::size_t offset) const
{
    const auto after = std::upper_bound(headers_.begin(), headers_.end(), offset);
    const auto index = static_cast<std::size_t>(after - headers_.begin());
    const std::size_t inserted_earlier = index ? inserted_before_[index - 1] : 0;
    if (index < headers_.size())
    {
        // Inside what was inserted before the next header: that header's place.
        const std::size_t inserted_here = inserted_before_[index] - inserted_earlier;
        if (offset + inserted_here >= headers_[index])
            return headers_[index] - inserted_before_[index];
    }
    return offset - inserted_earlier;
}

} // namespace pembrix::yaml::details
