// The groups below a group, each stored group entered once whatever hard links join them.
#include "group_tree.h"

#include "store_paths.h"

namespace ostrana::data_modifier {

namespace {

// The entry of a group already entered that the handle holds too.
std::optional<std::size_t> entered_as(const engine_session& session, const std::vector<tree_group>& tree,
                                      group_handle group)
{
    for (std::size_t i = 0; i < tree.size(); ++i)
        if (!tree[i].same_as && session.same_object(group, tree[i].handle))
            return i;
    return std::nullopt;
}

void enter_children(const engine_session& session, std::vector<tree_group>& tree, std::size_t parent,
                    const std::function<bool(const std::string&)>& selected)
{
    const group_handle parent_handle = tree[parent].handle;
    for (const std::string& name : session.group_names(parent_handle))
    {
        if (!selected(name))
            continue;
        tree_group child{parent, name, child_path(tree[parent].path, name),
                         session.retrieve_group(parent_handle, name), std::nullopt};
        child.same_as = entered_as(session, tree, child.handle);
        if (child.same_as)
        {
            session.release(child.handle);
            child.handle = nullptr;
        }
        const bool walk_on = !child.same_as;
        tree.push_back(std::move(child));
        if (walk_on)
            enter_children(session, tree, tree.size() - 1, selected);
    }
}

} // namespace

std::vector<tree_group> walk_group_tree(const engine_session& session, group_handle top, const std::string& top_path,
                                        const std::function<bool(const std::string&)>& selected)
{
    std::vector<tree_group> tree;
    tree.push_back(tree_group{0, std::string(), top_path, top, std::nullopt});
    enter_children(session, tree, 0, selected);
    return tree;
}

bool holds_group(const engine_session& session, const std::vector<tree_group>& tree, group_handle group)
{
    return entered_as(session, tree, group).has_value();
}

} // namespace ostrana::data_modifier
