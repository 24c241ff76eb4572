// Texts inside JSON values that a callable would read differently: a callable reads each text
// as a C string, which ends at the first NUL, so "R\0tail" would arrive as "R".
#pragma once

#include <ostrana/export.h>

#include <nlohmann/json_fwd.hpp>

namespace ostrana {

// True when a text anywhere in the value (a member name included) holds a NUL character. Walks
// with a stack of its own, so any value can be asked.
OSTRANA_API bool json_holds_nul(const nlohmann::json& value);

// "which no text passed to a callable may hold": how refusals of such texts end.
inline constexpr const char* nul_refusal_reason = "which no text passed to a callable may hold";

} // namespace ostrana
