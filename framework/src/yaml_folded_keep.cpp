// Counting the trailing line breaks of a folded block scalar with keep chomping in its text.
#include "yaml_folded_keep.h"

#include <algorithm>

namespace pembrix::yaml::details {
namespace {

// One line of the text: where it starts, where its content ends (before a CR LF or LF), and
// where the next line starts.
struct text_line
{
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
};

text_line line_at(std::string_view text, std::size_t begin)
{
    const std::size_t feed = text.find('\n', begin);
    text_line line{begin, feed == std::string_view::npos ? text.size() : feed,
                   feed == std::string_view::npos ? text.size() : feed + 1};
    if (line.end > line.begin && text[line.end - 1] == '\r')
        --line.end;
    return line;
}

std::size_t leading_spaces(std::string_view line)
{
    const std::size_t spaces = line.find_first_not_of(' ');
    return spaces == std::string_view::npos ? line.size() : spaces;
}

// "---" or "..." at the start of a line, alone or before a blank: a document marker.
bool is_document_marker(std::string_view line)
{
    return (line.starts_with("---") || line.starts_with("...")) &&
           (line.size() == 3 || line[3] == ' ' || line[3] == '\t');
}

bool keeps_line_breaks(std::string_view text, std::size_t header)
{
    for (std::size_t i = header + 1; i < text.size() && i <= header + 2; ++i)
    {
        if (text[i] == '+')
            return true;
        if (text[i] != '-' && (text[i] < '1' || text[i] > '9'))
            return false;
    }
    return false;
}

} // namespace

std::string with_kept_line_breaks(std::string_view text, std::size_t header, std::string parsed)
{
    if (header >= text.size() || text[header] != '>' || !keeps_line_breaks(text, header))
        return parsed;
    const text_line header_line = line_at(text, header);
    if (header_line.next >= text.size())
        return parsed;

    // The body as yaml-cpp folded it (with the indentation it settled, from the indentation
    // indicator or from the first content line), without the line breaks at its end. It starts
    // with one line break for each empty line before the first content line, then that line's
    // text: the spaces that begin it are those by which that line is indented beyond the scalar's
    // indentation, which tells that indentation. The line may hold spaces only.
    const std::size_t body_end = parsed.find_last_not_of('\n');
    parsed.resize(body_end == std::string::npos ? 0 : body_end + 1);
    const std::size_t leading_empty_lines = std::min(parsed.find_first_not_of('\n'), parsed.size());
    const std::size_t extra = leading_spaces(std::string_view(parsed).substr(leading_empty_lines));

    // The scalar's lines: empty ones (spaces only, no more than its indentation), content ones
    // (indented as much as it is, or spaces beyond its indentation), up to the first other line.
    std::size_t indentation = std::string::npos;
    std::size_t content_end = std::string::npos; // past the text of the last content line
    std::size_t scalar_end = text.size();
    std::size_t line_number = 0;
    for (std::size_t begin = header_line.next; begin < text.size(); ++line_number)
    {
        const text_line line = line_at(text, begin);
        const std::string_view written = text.substr(line.begin, line.end - line.begin);
        const std::size_t spaces = leading_spaces(written);
        const bool blank = spaces == written.size();
        if (indentation == std::string::npos && !parsed.empty() && line_number == leading_empty_lines)
            indentation = spaces >= extra ? spaces - extra : 0;
        const bool content = indentation != std::string::npos && (blank ? spaces > indentation : spaces >= indentation);
        if ((!blank && !content) || (spaces == 0 && is_document_marker(written)))
        {
            scalar_end = line.begin;
            break;
        }
        if (content)
            content_end = line.end;
        begin = line.next;
    }
    // Every line break after the last content line (after the header when there is none) ends a
    // line of the scalar.
    const std::size_t breaks_from = content_end == std::string::npos ? header_line.next : content_end;
    const auto breaks = std::count(text.begin() + static_cast<std::ptrdiff_t>(breaks_from),
                                   text.begin() + static_cast<std::ptrdiff_t>(scalar_end), '\n');
    parsed.append(static_cast<std::size_t>(breaks), '\n');
    return parsed;
}

} // namespace pembrix::yaml::details
