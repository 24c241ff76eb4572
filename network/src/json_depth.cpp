// Nesting bound of token parts: checked while parsing, and on values built by the caller.
#include "json_depth.h"

#include <pembrix/json_nesting.h>

namespace pembrix::detail {

json_nested_too_deep::json_nested_too_deep()
    : std::runtime_error("JSON nested deeper than " + std::to_string(max_json_depth) + " levels")
{
}

bool nested_too_deep(const nlohmann::json& value)
{
    return pembrix::json_deeper_than(value, max_json_depth);
}

nlohmann::json parse_bounded(std::string_view text)
{
    // The parser reports how many levels are open around the one it starts.
    const nlohmann::json::parser_callback_t bound = [](int depth, nlohmann::json::parse_event_t event,
                                                       nlohmann::json&) {
        const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                           event == nlohmann::json::parse_event_t::array_start;
        if (opens && static_cast<std::size_t>(depth) >= max_json_depth)
            throw json_nested_too_deep();
        return true;
    };
    return nlohmann::json::parse(text, bound);
}

} // namespace pembrix::detail
