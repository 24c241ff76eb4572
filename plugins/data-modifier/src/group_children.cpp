// What a group holds, by kind, whatever links that lead nowhere it holds beside.
#include "group_children.h"

#include <optional>

namespace ostrana::data_modifier {

group_children children_of(const engine_session& session, group_handle group)
{
    group_children children{session.group_names(group), session.set_names(group), {}};
    const std::optional<std::vector<std::string>> links = session.link_names(group);
    // An object reached by two links of the group is listed once per link, as the names are.
    if (!links || links->size() == children.groups.size() + children.sets.size())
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
