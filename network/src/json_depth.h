// A bound on how deeply the header and claims of a token may nest: serialising and copying JSON
// recurse once per level, so a part nested without limit would overflow the stack.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace pembrix::detail {

// Levels of arrays and objects, the header or claims object itself being the first.
inline constexpr std::size_t max_json_depth = 256;

// Thrown by parse_bounded as soon as the text opens a level beyond the bound.
class json_nested_too_deep : public std::runtime_error
{
public:
    json_nested_too_deep();
};

// True when arrays and objects nest deeper than max_json_depth. Walks without recursion.
bool nested_too_deep(const nlohmann::json& value);

// json::parse that stops at the first level beyond max_json_depth (json_nested_too_deep)
// instead of building a value nested as deep as the text.
nlohmann::json parse_bounded(std::string_view text);

} // namespace pembrix::detail
