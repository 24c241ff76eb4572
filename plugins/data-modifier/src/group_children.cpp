// What a group holds, by kind, whatever links that lead nowhere it holds beside.
#include "group_children.h"

#include <optional>

namespace ostrana::data_modifier {

group_children children_of(const engine_session& session, group_handle group)
{
    group_children children{session.group_names(group), session.set_names(group), {}};
    // A link that leads nowhere makes both listings fail whole: a group that lists a child lists
    // them all, and the main path asks nothing more.
    if (!children.groups.empty() || !children.sets.empty())
        return children;
    const std::optional<std::vector<std::string>> links = session.link_names(group);
    if (!links || links->empty())
        return children;
    children = {};
    for (const std::string& name : *links)
    {
        if (session.has_group(group, name))
            children.groups.push_back(name);
        else if (session.has_set(group, name))
            children.sets.push_back(name);
        else
            children.others.push_back(name);
    }
    return children;
}

} // namespace ostrana::data_modifier
