// The float32 working buffers of the copying and NaN-generating callables: their size checked
// from the extents before anything is allocated, and a failed allocation turned into a message,
// so that neither a bad extent nor exhausted memory leaves the run function.
#pragma once

#include "engine_session.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrana::data_modifier {

// The number of values of these extents; nullopt after a message naming `what` ("the set 'A/b'")
// when an extent is negative or the values would not fit one buffer.
std::optional<std::uint64_t> checked_value_count(const engine_session& session, std::span<const std::int64_t> extents,
                                                 const std::string& what);

// count values equal to fill; nullopt after a message naming `what` when memory runs out.
std::optional<std::vector<float>> filled_values(const engine_session& session, std::uint64_t count, float fill,
                                                const std::string& what);

} // namespace ostrana::data_modifier
