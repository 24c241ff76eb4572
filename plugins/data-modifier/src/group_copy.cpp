// "data-modifier.group-copy": copies a group's attributes and sets into another group, optionally
// its child groups too, optionally only the names of a filter. Set values travel as float32.
// Each set is read whole before its copy is made, so a set that cannot be read leaves no copy
// behind; a set or group that cannot be copied is reported and the others are still copied.
// Hard links may give one group several names below the source, an ancestor's included: the
// groups to copy are all found before anything is written, each copied once, and its other names
// become links to that copy, so the copy has the source's shape and the walk always ends. A soft or
// external link is copied as what it leads to; one that leads nowhere holds nothing to copy and is
// left out with a warning, every other child of its group copied.
#include "callables.h"
#include "engine_session.h"
#include "group_tree.h"
#include "nan_specs.h"
#include "store_paths.h"
#include "value_buffers.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ostrana::data_modifier {

namespace {

using name_filter = std::set<std::string>;

class group_copier
{
public:
    group_copier(const engine_session& session, name_filter filter) : session_(session), filter_(std::move(filter)) {}

    bool selected(const std::string& name) const { return filter_.empty() || filter_.count(name) != 0; }

    // Copies the groups of the tree, the top into the destination. False when a set, a group or
    // a link could not be copied (each with its message).
    bool copy(const std::vector<tree_group>& tree, group_handle destination, const std::string& destination_path)
    {
        std::vector<group_handle> copies(tree.size(), nullptr);
        std::vector<std::string> copy_paths(tree.size());
        copies[0] = destination;
        copy_paths[0] = destination_path;
        copy_group_contents(tree[0], destination, destination_path);
        for (std::size_t i = 1; i < tree.size(); ++i)
        {
            const tree_group& group = tree[i];
            const group_handle parent_copy = copies[group.parent];
            if (parent_copy == nullptr)
                continue; // the parent could not be made; its message says so
            copy_paths[i] = child_path(copy_paths[group.parent], group.name);
            if (group.same_as)
            {
                link(group, parent_copy, copy_paths[i], copies[*group.same_as]);
                continue;
            }
            const group_handle child = session_.create_group(parent_copy, group.name);
            if (!session_.valid(child))
            {
                session_.message("Error to create the group '%s'", copy_paths[i].c_str());
                complete_ = false;
                continue;
            }
            copies[i] = child;
            copy_group_contents(group, child, copy_paths[i]);
        }
        return complete_;
    }

private:
    void copy_group_contents(const tree_group& group, group_handle destination, const std::string& destination_path)
    {
        const group_handle source = group.handle;
        for (const std::string& name : session_.attribute_names(source))
            session_.groups().copy_attribute_group(destination, source, name.c_str());
        const plugins::group_members& children = *group.children;
        for (const std::string& name : children.sets)
            if (selected(name) && !copy_set(source, group.path, destination, destination_path, name))
                complete_ = false;
        std::vector<std::string> left_out;
        std::copy_if(children.others.begin(), children.others.end(), std::back_inserter(left_out),
                     [this](const std::string& name) { return selected(name); });
        plugins::warn_links_left_out(session_.log(), group.path, left_out, "it was not copied");
    }

    // Another name of a group copied before becomes a name of its copy; a name that holds
    // something else in the destination is left alone and reported.
    void link(const tree_group& group, group_handle parent_copy, const std::string& link_path, group_handle target)
    {
        if (target == nullptr)
            return; // the group it names could not be made; its message says so
        if (session_.has_group(parent_copy, group.name) || session_.has_set(parent_copy, group.name))
        {
            const group_handle present = session_.retrieve_group(parent_copy, group.name);
            if (!session_.same_object(present, target))
            {
                session_.message("The link '%s' was not copied: the name '%s' is taken in the destination",
                                 group.path.c_str(), link_path.c_str());
                complete_ = false;
            }
            return;
        }
        session_.groups().create_hard_link(parent_copy, group.name.c_str(), target);
        if (!session_.has_group(parent_copy, group.name))
        {
            session_.message("The link '%s' was not copied: the link '%s' could not be made", group.path.c_str(),
                             link_path.c_str());
            complete_ = false;
        }
    }

    bool copy_set(group_handle source, const std::string& source_path, group_handle destination,
                  const std::string& destination_path, const std::string& name)
    {
        const std::string path = child_path(source_path, name);
        const std::string what = "the set '" + path + "'";
        const set_handle set = session_.retrieve_set(source, name);
        const std::vector<std::int64_t> extents = session_.shape(set);
        const std::optional<std::uint64_t> count = checked_value_count(session_, extents, what);
        if (!count)
            return false;

        // The region of the whole set: every offset 0, then the extents as counts.
        std::vector<std::uint64_t> region(extents.size(), 0);
        region.insert(region.end(), extents.begin(), extents.end());
        std::optional<std::vector<float>> values = filled_values(session_, *count, stored_nan(), what);
        if (!values)
            return false;
        if (*count != 0 && !read(set, region, *values))
            return session_.fail("The set '%s' could not be read as float32 values; it was not copied", path.c_str());

        set_handle copy = nullptr;
        session_.sets().create_set(&copy, destination, name.c_str(), extents.data(), extents.size());
        if (!session_.valid(copy))
        {
            const std::string copy_path = child_path(destination_path, name);
            if (session_.has_set(destination, name) || session_.has_group(destination, name))
                return session_.fail("The set '%s' was not copied: the name '%s' is taken in the destination",
                                     path.c_str(), copy_path.c_str());
            return session_.fail("The set '%s' was not copied: the set '%s' could not be created", path.c_str(),
                                 copy_path.c_str());
        }
        if (*count != 0)
            session_.sets().write_set_region(copy, values->data(), region.data(), region.size());
        for (const std::string& attribute : session_.attribute_names(set))
            session_.sets().copy_attribute_set(copy, set, attribute.c_str());
        return true;
    }

    // Through a selection, whose read tells whether the values arrived.
    bool read(set_handle set, const std::vector<std::uint64_t>& region, std::vector<float>& values) const
    {
        ostrana::data_selection_contextualized* selection = nullptr;
        session_.sets().select(&selection, set, region.data(), region.size());
        return session_.valid(selection) && session_.sets().read_selection(selection, values.data());
    }

    const engine_session& session_;
    const name_filter filter_;
    bool complete_ = true;
};

bool inside_source(const engine_session& session, const std::string& destination_path, const std::string& source_path)
{
    return session.fail("Destination group '%s' lies inside source group '%s'", destination_path.c_str(),
                        source_path.c_str());
}

// The group at the path, or when it is missing the deepest group along it, where the missing
// groups would be made.
group_handle nearest_existing_group(const engine_session& session, group_handle root, const std::string& path)
{
    group_handle group = root;
    for (const std::string& name : path_components(path))
    {
        if (!session.has_group(group, name))
            break;
        group = session.retrieve_group(group, name);
    }
    return group;
}

bool group_copy(const engine_session& session)
{
    const group_handle root = session.root();
    const std::string source_path = session.text("SourceGroup");
    if (!session.has_group(root, source_path))
        return session.fail("Invalid source group");
    const group_handle source = session.retrieve_group(root, source_path);

    const bool recursive = session.boolean("ScanRecursive");
    const std::vector<std::string> names = session.texts("NameFilter");
    name_filter filter(names.begin(), names.end());

    const std::string destination_path = session.text("DestinationGroup");
    if (destination_path.empty())
        return session.fail("No '%s' argument found", "DestinationGroup");
    // Copying a group's children into a group below it would copy each copy again, without end.
    if (recursive && lies_inside(destination_path, source_path))
        return inside_source(session, destination_path, source_path);
    group_copier copier(session, std::move(filter));
    std::vector<tree_group> tree;
    if (recursive)
    {
        // A hard link can put the destination below the source under another path.
        if (!session.tells_objects_apart())
            return session.fail("A recursive copy needs an engine that tells whether two links lead to one group");
        tree = walk_group_tree(session, source, source_path,
                               [&copier](const std::string& name) { return copier.selected(name); });
    }
    else
        tree.push_back(tree_group{0, std::string(), source_path, source, std::nullopt, std::nullopt,
                                  session.members(source, plugins::member_kinds::both)});
    // Known before anything is written: a copy of what a listing could not tell would be partial.
    // The walk stops at such a group (a name of a group entered before has no listing of its own).
    if (const tree_group& last = tree.back(); last.children && !last.children->known)
        return session.fail(plugins::unknown_members_message, last.path.c_str());
    if (recursive && holds_group(session, tree, nearest_existing_group(session, root, destination_path)))
        return inside_source(session, destination_path, source_path);
    const group_handle destination = session.retrieve_or_create_group(root, destination_path);
    if (destination == nullptr)
        return false;
    return copier.copy(tree, destination, destination_path);
}

} // namespace

void declare_group_copy_properties(callable_context* context, engine_function engine)
{
    static constexpr property properties[] = {
        {"SourceGroup: string", true},
        {"DestinationGroup: string", true},
        {"ScanRecursive: boolean = false", false},
        {"NameFilter:list(string) = []", false},
    };
    declare_properties(context, engine, group_copy_identifier, properties);
}

bool run_group_copy(callable_context* context, engine_function engine)
{
    return run_session(context, engine, group_copy_identifier, &group_copy);
}

} // namespace ostrana::data_modifier
