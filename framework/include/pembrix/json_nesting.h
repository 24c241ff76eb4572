// How deeply a JSON value nests, measured without recursion: copying, printing and serialising a
// value recurse once per level, so callers bound values from outside before doing any of these.
#pragma once

#include <pembrix/export.h>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>

namespace pembrix {

// True when the value holds more than `levels` levels of arrays and objects, the outermost one
// counting as the first (so {"a": [1]} has two). Walks with a stack of its own and stops at the
// first level too deep, so any value can be asked.
PEMBRIX_API bool json_deeper_than(const nlohmann::json& value, std::size_t levels);

} // namespace pembrix
