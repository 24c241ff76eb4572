// Reading YAML text with yaml-cpp into the wrapper's document tree, and the positions of the
// errors in the text as the caller wrote it.
#include "yaml_parser.h"

#include "yaml_block_headers.h"
#include "yaml_tree_builder.h"

#include <pembrix/yaml_errors.h>

#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace pembrix::yaml::details {
namespace {

constexpr std::string_view source_name = "file";
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// YAML admits no NUL byte in a stream (a scalar may still hold one through the "\\0" escape).
// Refused here rather than left to yaml-cpp, which would read the text up to it as the whole.
void refuse_nul(std::string_view text)
{
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        throw YAML::ParserException(mark_at(text, nul), "a NUL byte is not allowed in a YAML text");
}

error_location location_of(const YAML::Mark& mark, std::size_t offset_shift)
{
    if (mark.is_null())
        return {source_name};
    return {source_name, static_cast<std::uint64_t>(mark.line) + 1, static_cast<std::uint64_t>(mark.column) + 1,
            offset_of(mark) + offset_shift};
}

struct read_attempt
{
    std::optional<YAML::ParserException> error;
    std::vector<bool> confirmed;
};

read_attempt read_text(const moved_headers& edited, std::size_t original_size, yaml_tree& tree)
{
    tree = yaml_tree{};
    tree_builder builder(edited.text(), original_size, edited.headers(), tree);
    read_attempt attempt;
    try
    {
        std::istringstream input{edited.text()};
        YAML::Parser parser(input);
        while (parser.HandleNextDocument(builder))
        {
        }
    }
    catch (const YAML::Exception& error)
    {
        attempt.error.emplace(error.mark, error.msg);
    }
    attempt.confirmed = builder.confirmed_headers();
    return attempt;
}

// The moves that yaml-cpp confirmed, or none when every move it reached was confirmed (moves
// past an error are never reached, and do not change what is read before it).
std::optional<std::vector<header_move>> confirmed_moves(const std::vector<header_move>& moves,
                                                        const moved_headers& edited, const read_attempt& attempt)
{
    const std::size_t reached = attempt.error && !attempt.error->mark.is_null() ? offset_of(attempt.error->mark)
                                                                                : edited.text().size();
    std::vector<header_move> kept;
    bool any_unconfirmed = false;
    for (std::size_t i = 0; i < moves.size(); ++i)
    {
        if (attempt.confirmed[i])
            kept.push_back(moves[i]);
        else if (edited.headers()[i] <= reached)
            any_unconfirmed = true;
    }
    if (!any_unconfirmed)
        return std::nullopt;
    return kept;
}

} // namespace

void parse_yaml_text(std::string_view text, yaml_tree& tree)
{
    // yaml-cpp counts its marks after a byte-order mark; reading past it ourselves keeps the
    // marks in step with the text the null recovery looks at.
    const std::size_t bom = text.starts_with(utf8_bom) ? utf8_bom.size() : 0;
    const std::string_view body = text.substr(bom);
    // The throwing error function is called directly rather than installed process-wide, so
    // that reads on several threads never restore one another's callbacks.
    try
    {
        refuse_nul(body);
    }
    catch (const YAML::Exception& error)
    {
        throw_error(error.msg, location_of(error.mark, bom), nullptr);
    }

    // A header moved where it was no block scalar's (inside a quoted, plain or block scalar)
    // changes nothing but that scalar's text; reading once more without such moves keeps the
    // text as written. The document's structure is the same in both reads, so two suffice.
    std::vector<header_move> moves = find_headers_after_properties(body);
    for (bool retried = false;; retried = true)
    {
        const moved_headers edited(body, moves);
        const read_attempt attempt = read_text(edited, body.size(), tree);
        if (!retried)
            if (auto kept = confirmed_moves(moves, edited, attempt))
            {
                moves = std::move(*kept);
                continue;
            }
        if (!attempt.error)
            return;
        const YAML::Mark& mark = attempt.error->mark;
        if (moves.empty() || mark.is_null())
            throw_error(attempt.error->msg, location_of(mark, bom), nullptr);
        throw_error(attempt.error->msg, location_of(mark_at(body, edited.original_offset(offset_of(mark))), bom),
                    nullptr);
    }
}

} // namespace pembrix::yaml::details
