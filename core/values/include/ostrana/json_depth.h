// How deeply a JSON value from outside may nest. The engine copies, prints and renders JSON values
// with recursive walks, whose frames would overflow the stack for values nested thousands of
// levels deep; configurations and contexts are therefore refused beyond a fixed depth.
#pragma once

#include <ostrana/export.h>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrana {

// The most levels of arrays and objects that a configuration or a context may hold, the
// outermost array or object counting as one (so {"a": [1]} has two). Far beyond what any
// configuration needs, and far below what the stack holds, sanitizer builds included.
inline constexpr std::size_t max_json_depth = 256;

// True when the value holds more than `levels` levels of arrays and objects. Walks with a stack
// of its own and stops at the first level too deep, so any value can be asked.
OSTRANA_API bool json_deeper_than(const nlohmann::json& value, std::size_t levels);

// "<what> nests deeper than 256 levels of arrays and objects, the most the engine accepts".
OSTRANA_API std::string json_too_deep_message(std::string_view what);

} // namespace ostrana
