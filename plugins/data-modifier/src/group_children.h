// What a group holds, by kind. The engine's listings of child groups and of sets open what each
// link leads to, and one soft or external link that leads nowhere (a target removed, a file
// missing, a loop of soft links) makes both list nothing; with the names of every link (the
// fifth group table) such a group's children are still found, each link on its own.
#pragma once

#include "engine_session.h"

#include <string>
#include <vector>

namespace ostrana::data_modifier {

struct group_children
{
    std::vector<std::string> groups; // child groups, in the store's order
    std::vector<std::string> sets;   // sets directly inside the group, in the store's order
    // Links that lead to neither a group nor a set, found when the listings failed: those that lead
    // nowhere (and any other kind of stored object beside them). Empty when the engine does not
    // name every link.
    std::vector<std::string> others;
};

// One listing of child groups and one of sets, as before; only when both are empty (a listing
// that fails lists nothing) are the link names asked for, when the engine names every link, and
// each link asked for what it leads to (two existence tests per link).
group_children children_of(const engine_session& session, group_handle group);

} // namespace ostrana::data_modifier
