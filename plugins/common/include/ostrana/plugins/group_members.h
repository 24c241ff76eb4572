// What a group holds, found beside links that lead nowhere. The engine's listings of child groups
// and of sets open what each link leads to, and one soft or external link that leads nowhere (a
// target removed, a file missing or held elsewhere in another mode, a loop of soft links) makes
// both list nothing: a group holding such a link looks empty. With the names of every link (the
// fifth group table) its members are still found, each link asked on its own.
#ifndef OSTRANA_PLUGINS_GROUP_MEMBERS_H
#define OSTRANA_PLUGINS_GROUP_MEMBERS_H

#include <ostrana/plugin_api.h>
#include <ostrana/plugins/engine_arrays.h>

#include <optional>
#include <string>
#include <vector>

namespace ostrana::plugins {

// The members a caller needs; the others are listed only when finding these needed them.
enum class member_kinds { groups, sets, both };

struct group_members
{
    std::vector<std::string> groups; // child groups, in the store's order
    std::vector<std::string> sets;   // sets directly inside the group, in the store's order
    // Links that lead to neither a group nor a set (those that lead nowhere), found only where the
    // listings failed; whoever leaves them out names them (warn_links_left_out).
    std::vector<std::string> others;
    // False when both listings came back empty and the engine cannot name every link: an empty
    // group and one whose members a link that leads nowhere hides then look alike.
    bool known = true;

    // Whether the group is known to hold no link at all, not even one that leads nowhere.
    bool holds_nothing() const { return known && groups.empty() && sets.empty() && others.empty(); }
};

// The tables list_members asks; links is null on an engine without the fifth group table.
struct member_tables
{
    const data_group_api* groups = nullptr;
    const data_set_api* sets = nullptr;
    const data_group_api_v5* links = nullptr;
};

namespace detail {

inline std::vector<std::string> listed_names(const member_tables& tables, data_group_contextualized* group,
                                             bool child_groups)
{
    owned_array record(owned_array::kind::texts);
    if (child_groups)
        tables.groups->list_group_children_name(record.get(), group);
    else
        tables.groups->list_set_children_name(record.get(), group);
    return record.texts();
}

} // namespace detail

// The listing of what is wanted comes first, as it always did. A listing fails whole, so a
// listing that names a member shows that the other kind's empty listing is true: only when both
// are empty are the link names asked for, and then each link what it leads to (at most two
// existence tests per link). A group that holds what is wanted costs its one listing.
inline group_members list_members(const member_tables& tables, data_group_contextualized* group, member_kinds wanted)
{
    group_members members;
    if (group == nullptr)
        return members;
    const bool groups_first = wanted != member_kinds::sets;
    std::vector<std::string>& first = groups_first ? members.groups : members.sets;
    std::vector<std::string>& second = groups_first ? members.sets : members.groups;
    first = detail::listed_names(tables, group, groups_first);
    if (!first.empty() && wanted != member_kinds::both)
        return members;
    second = detail::listed_names(tables, group, !groups_first);
    if (!first.empty() || !second.empty())
        return members;
    if (tables.links == nullptr)
    {
        members.known = false;
        return members;
    }
    owned_array links(owned_array::kind::texts);
    tables.links->list_link_names(links.get(), group);
    for (std::string& name : links.texts())
    {
        if (tables.groups->exists_group(group, name.c_str()))
            members.groups.push_back(std::move(name));
        else if (tables.sets->exists_set(group, name.c_str()))
            members.sets.push_back(std::move(name));
        else
            members.others.push_back(std::move(name));
    }
    return members;
}

// The path of a member for messages: "<group path>/<name>", the name alone below the root ("" or
// "/").
inline std::string member_path(const std::string& group_path, const std::string& name)
{
    if (group_path.empty())
        return name;
    return group_path.back() == '/' ? group_path + name : group_path + "/" + name;
}

// Logs "The link '<path>' leads to no group or set: <outcome>" for each link of `others`.
inline void warn_links_left_out(const log_api& log, const std::string& group_path,
                                const std::vector<std::string>& others, const char* outcome)
{
    for (const std::string& name : others)
        log.warning("The link '%s' leads to no group or set: %s", member_path(group_path, name).c_str(), outcome);
}

// The contextual message (printf-style, the group's path as its one argument) of a run that stops
// rather than act on a group whose members are not known (group_members::known false).
inline constexpr const char* unknown_members_message =
    "Impossible to list the group '%s': it lists nothing, and this engine cannot name its links to tell an empty "
    "group from one whose members a link that leads nowhere hides";

// Where a run reports on a listing: its contextual messages and the core's log.
struct listing_reports
{
    const callable_argument_api* arguments = nullptr;
    callable_builder_context* context = nullptr;
    const log_api* log = nullptr;
};

// The members a run may act on, each link left out named in a warning whose outcome says what
// became of it; none when they are not known, after the contextual message naming the group.
inline std::optional<group_members> members_to_act_on(const member_tables& tables, const listing_reports& reports,
                                                      data_group_contextualized* group, const std::string& group_path,
                                                      member_kinds wanted, const char* outcome)
{
    group_members members = list_members(tables, group, wanted);
    if (!members.known)
    {
        reports.arguments->add_contextual_message(reports.context, unknown_members_message, group_path.c_str());
        return std::nullopt;
    }
    warn_links_left_out(*reports.log, group_path, members.others, outcome);
    return members;
}

} // namespace ostrana::plugins

#endif
