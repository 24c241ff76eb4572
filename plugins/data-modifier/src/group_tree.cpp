// The groups below a group, each stored group entered once whatever hard links join them.
#include "group_tree.h"

#include "store_paths.h"

#include <unordered_map>

namespace ostrana::data_modifier {

namespace {

struct key_hash
{
    std::size_t operator()(const object_key& key) const noexcept
    {
        return std::hash<std::uint64_t>{}(key[1] ^ (key[0] * 0x9E3779B97F4A7C15ull));
    }
};

// The groups entered so far, each by the entry that walks it. With the engine's keys a group met
// again is found at once; without them it is compared with every group entered (same_object),
// which costs a comparison per pair of groups.
class entered_groups
{
public:
    entered_groups(const engine_session& session, const std::vector<tree_group>& tree) : session_(session), tree_(tree)
    {
    }

    // The entry of a group entered before that the handle holds too.
    std::optional<std::size_t> find(group_handle group, const std::optional<object_key>& key) const
    {
        if (session_.names_objects())
        {
            const auto found = key ? by_key_.find(*key) : by_key_.end();
            return found != by_key_.end() ? std::optional<std::size_t>(found->second) : std::nullopt;
        }
        for (std::size_t i = 0; i < tree_.size(); ++i)
            if (!tree_[i].same_as && session_.same_object(group, tree_[i].handle))
                return i;
        return std::nullopt;
    }

    void add(std::size_t entry)
    {
        if (const std::optional<object_key>& key = tree_[entry].key)
            by_key_.emplace(*key, entry);
    }

private:
    const engine_session& session_;
    const std::vector<tree_group>& tree_;
    std::unordered_map<object_key, std::size_t, key_hash> by_key_;
};

// A group whose child names are being entered, and the next name to enter.
struct open_group
{
    std::size_t entry;
    std::size_t next = 0;
};

// Lists what the entry's group holds, kept with the entry.
open_group open_entry(const engine_session& session, std::vector<tree_group>& tree, std::size_t entry)
{
    tree[entry].children = session.members(tree[entry].handle, plugins::member_kinds::both);
    return open_group{entry};
}

} // namespace

std::vector<tree_group> walk_group_tree(const engine_session& session, group_handle top, const std::string& top_path,
                                        const std::function<bool(const std::string&)>& selected)
{
    std::vector<tree_group> tree;
    tree.push_back(tree_group{0, std::string(), top_path, top, std::nullopt, session.key_of(top), std::nullopt});
    entered_groups entered(session, tree);
    entered.add(0);
    // Depth first without recursion, so that a deep chain of groups needs no deep call stack.
    std::vector<open_group> open{open_entry(session, tree, 0)};
    if (!tree.front().children->known)
        return tree;
    while (!open.empty())
    {
        open_group& current = open.back();
        const std::vector<std::string>& names = tree[current.entry].children->groups;
        if (current.next == names.size())
        {
            open.pop_back();
            continue;
        }
        // Copied: the entries below may move the tree's storage.
        const std::string name = names[current.next++];
        if (!selected(name))
            continue;
        const group_handle parent = tree[current.entry].handle;
        tree_group child{current.entry, name, child_path(tree[current.entry].path, name),
                         session.retrieve_group(parent, name), std::nullopt, std::nullopt, std::nullopt};
        child.key = session.key_of(child.handle);
        child.same_as = entered.find(child.handle, child.key);
        if (child.same_as)
        {
            session.release(child.handle);
            child.handle = nullptr;
            child.key.reset();
        }
        const bool walk_on = !child.same_as;
        tree.push_back(std::move(child));
        if (walk_on)
        {
            entered.add(tree.size() - 1);
            open.push_back(open_entry(session, tree, tree.size() - 1));
            if (!tree.back().children->known)
                break;
        }
    }
    return tree;
}

bool holds_group(const engine_session& session, const std::vector<tree_group>& tree, group_handle group)
{
    entered_groups entered(session, tree);
    for (std::size_t i = 0; i < tree.size(); ++i)
        if (!tree[i].same_as)
            entered.add(i);
    return entered.find(group, session.key_of(group)).has_value();
}

} // namespace ostrana::data_modifier
