// Telling apart the stored sets behind set handles: the engine hands out a new handle on every
// lookup, and one stored set can be reached by several paths (relative and absolute, other hard
// links).
#pragma once

#include "engine_tables.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ostrana::signal {

// The key of a stored object as the engine's fourth group table gives it (file, address).
using stored_key = std::array<std::uint64_t, 2>;

struct stored_key_hash
{
    std::size_t operator()(const stored_key& key) const noexcept
    {
        return std::hash<std::uint64_t>{}(key[1] ^ (key[0] * 0x9E3779B97F4A7C15ull));
    }
};

// The key of the stored set or group behind a handle; false when the host gives no keys or the
// handle holds nothing.
bool key_of(void* handle, const engine_tables& tables, stored_key& key);

// The stored sets met so far, each found again by its key in a hash: one look-up per set, however
// many sets look alike. A host without keys has each set given a print that one stored set shows
// under every handle (its type, its extents and its middle value, in its own type for sets of
// numbers), and asks the engine (same_object) only of sets with equal prints: sets that all hold
// NaN or zeros of one shape then cost a comparison per pair.
class stored_sets_met
{
public:
    explicit stored_sets_met(const engine_tables& tables) : tables_(tables) {}

    // True when the handle holds a stored set not met before, which it then counts as met. held,
    // when given, tells whether the handle is kept to tell later sets apart (a host without keys),
    // so that it must stay open.
    bool meet(data_set_contextualized* handle, bool* held = nullptr);

private:
    bool meet_by_print(data_set_contextualized* handle);
    std::vector<std::uint64_t> print_of(data_set_contextualized* handle) const;

    const engine_tables& tables_;
    std::unordered_set<stored_key, stored_key_hash> keys_;
    // Without keys: the handles met, by a hash of their prints.
    std::unordered_map<std::uint64_t, std::vector<data_set_contextualized*>> met_;
};

} // namespace ostrana::signal
