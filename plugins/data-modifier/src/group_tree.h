// The groups below a group, as a recursive copy walks them, when hard links may join them: one
// group can have several names, an ancestor's included. Each stored group is entered once, so
// that the walk ends whatever the links.
#pragma once

#include "engine_session.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrana::data_modifier {

struct tree_group
{
    std::size_t parent = 0; // entry of the group holding this name (the top is entry 0)
    std::string name;       // the name in the parent; empty for the top
    std::string path;       // path from the callable's root, for messages
    group_handle handle = nullptr;
    // Set when the name leads to a group entered before (the top included): the entry of that
    // group. Nothing below such a name is entered again.
    std::optional<std::size_t> same_as;
    // The engine's key of the group walked from this entry, when the engine names objects.
    std::optional<object_key> key;
    // What the group holds, as the walk found it (none for a name of a group entered before).
    std::optional<plugins::group_members> children;
};

// The top, then its child groups whose names pass the filter, depth first: each group before its
// children, children in the store's order, also beside links that lead nowhere. A name that leads
// to a group already entered comes after that group's entry. Reads only; needs the engine's
// same_object, and finds a group entered before by its key when the engine names objects (one
// look-up per name; without keys, one comparison per pair of groups). The walk stops at a group
// whose members are not known (see plugins::group_members), which is then the last entry.
std::vector<tree_group> walk_group_tree(const engine_session& session, group_handle top, const std::string& top_path,
                                        const std::function<bool(const std::string&)>& selected);

// Whether the group is one of the tree's groups (the top included).
bool holds_group(const engine_session& session, const std::vector<tree_group>& tree, group_handle group);

} // namespace ostrana::data_modifier
