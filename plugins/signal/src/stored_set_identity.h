// Telling apart the stored sets behind set handles: the engine hands out a new handle on every
// lookup, and one stored set can be reached by several paths (relative and absolute, other hard
// links).
#pragma once

#include "engine_tables.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ostrana::signal {

// The stored sets met so far. Asking the engine (same_object) of every pair would cost a
// comparison of object headers per pair, so each set is first given a print that one stored set
// shows under every handle: its type, its extents and its middle value (in its own type, for sets
// of numbers). Only sets with equal prints are asked of the engine.
class stored_sets_met
{
public:
    explicit stored_sets_met(const engine_tables& tables) : tables_(tables) {}

    // True when the handle holds a stored set not met before, which it then counts as met.
    bool meet(data_set_contextualized* handle);

private:
    std::vector<std::uint64_t> print_of(data_set_contextualized* handle) const;

    const engine_tables& tables_;
    // The handles met, by a hash of their prints.
    std::unordered_map<std::uint64_t, std::vector<data_set_contextualized*>> met_;
};

} // namespace ostrana::signal
