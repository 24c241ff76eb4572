// Merge keys as YAML 1.1 defines them: "<<: *base" or "<<: [*first, *second]" lends a map the
// entries of other maps. The map's own entries win over merged ones and, of the maps of a
// sequence, the earlier win over the later; merged entries follow the map's own, in the order of
// the maps they come from. Merged entries are copies, bounded as aliases are.
#include "yaml_tree_builder.h"

#include <yaml-cpp/exceptions.h>

#include <algorithm>
#include <utility>

namespace pembrix::yaml::details {

tree_builder::merge_slot tree_builder::next_merge_slot() const
{
    if (open_.empty())
        return merge_slot::none;
    const open_container_frame& frame = open_.back();
    if (frame.is_map)
        return frame.awaiting_value && frame.key_is_merge ? merge_slot::value : merge_slot::none;
    return frame.merge_list ? merge_slot::item : merge_slot::none;
}

void tree_builder::check_merge_value(const YAML::Mark& mark, node_kind kind, const yaml_node* aliased) const
{
    const merge_slot slot = next_merge_slot();
    if (slot == merge_slot::none || kind == node_kind::map)
        return;
    if (slot == merge_slot::value && kind == node_kind::sequence)
    {
        // A sequence written here is checked item by item as its items come.
        const bool maps_only = !aliased || std::all_of(aliased->children.begin(), aliased->children.end(),
                                                       [this](node_id item) { return tree_[item].kind == node_kind::map; });
        if (maps_only)
            return;
        throw YAML::ParserException(mark, "a sequence given to the merge key '<<' may hold maps only");
    }
    throw YAML::ParserException(mark, slot == merge_slot::value
                                          ? "the merge key '<<' takes a map or a sequence of maps"
                                          : "a sequence given to the merge key '<<' may hold maps only");
}

void tree_builder::apply_merge(open_container_frame& frame)
{
    const node_id value = std::exchange(frame.merge_value, no_node);
    pending_merges_.erase(value);
    std::vector<node_id>& entries = tree_[frame.id].children;
    entries.erase(std::find(entries.begin(), entries.end(), value));
    tree_[value].parent = no_node;

    std::vector<node_id> sources;
    if (tree_[value].kind == node_kind::map)
        sources.push_back(value);
    else
        sources = tree_[value].children;
    for (node_id source : sources)
    {
        const std::vector<node_id> merged = tree_[source].children;
        for (node_id entry : merged)
        {
            const std::optional<std::string>& key = tree_[entry].key;
            const bool fresh = key ? frame.keys.insert(*key).second : !std::exchange(frame.has_null_key, true);
            if (!fresh)
                continue;
            const node_id copy = copy_detached(entry, frame.merge_mark);
            tree_[copy].parent = frame.id;
            tree_[frame.id].children.push_back(copy);
        }
    }
}

} // namespace pembrix::yaml::details
