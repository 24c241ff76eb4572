// How deeply the values of a settings file may nest: deeper files are refused when they are read,
// because copying and writing a JSON value recurse once per level.
#pragma once

#include <cstddef>
#include <string_view>

namespace pembrix {

// Levels of objects and arrays, the top-level value counting as one.
inline constexpr std::size_t settings_nesting_bound = 256;

// Whether the first JSON value of the text nests objects and arrays deeper than bound levels; read
// without recursion. Text that is not JSON is not too deep: its parse reports the fault.
bool nested_deeper_than(std::string_view text, std::size_t bound);

} // namespace pembrix
