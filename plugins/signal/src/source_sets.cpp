// Gathering the source sets of a run. Groups are walked by name (not with the engine's visit,
// which passes handles only), so that every set comes with its path; each stored set is kept once.
#include "source_sets.h"

#include "stored_set_identity.h"

#include <ostrana/plugins/engine_arrays.h>
#include <ostrana/plugins/group_members.h>

#include <optional>
#include <unordered_set>
#include <utility>

namespace ostrana::signal {
namespace {

using plugins::owned_array;

class source_collector
{
public:
    source_collector(source_list& sources, const engine_tables& tables, callable_builder_context* context,
                     source_handles handles)
        : sources_(sources), tables_(tables), context_(context), stored_(tables),
          let_go_(handles == source_handles::let_go && tables.contexts != nullptr)
    {
    }

    // A set already kept, under the same path or under another that reaches the same stored set
    // (relative and absolute, or another hard link), is not kept again. A set let go is kept by
    // its path alone, unless its handle is needed to tell later sets apart (a host without keys).
    void add(std::string path, data_set_contextualized* handle)
    {
        bool held = false;
        const bool kept = seen_.insert(path).second && stored_.meet(handle, &held);
        if (let_go_ && !held)
            release_set(tables_, context_, std::exchange(handle, nullptr));
        if (kept)
            sources_.push_back({std::move(path), handle});
    }

    // The sets directly inside the group and, when recursive, those of every group below it, each
    // group before its children; also beside links that lead nowhere, each named in a warning.
    // False when a set or group cannot be opened, or when a group's members cannot be told (its
    // message then added, see reported).
    bool add_group(data_group_contextualized* group, const std::string& group_path, bool recursive, int level)
    {
        if (recursive && level >= maximum_scan_depth)
            return false;
        const std::optional<plugins::group_members> members = plugins::members_to_act_on(
            {tables_.groups, tables_.sets, tables_.links}, {tables_.arguments, context_, tables_.log}, group,
            group_path, recursive ? plugins::member_kinds::both : plugins::member_kinds::sets,
            "it was left out of the source sets");
        if (!members)
        {
            reported_ = true;
            return false;
        }
        for (const std::string& name : members->sets)
        {
            data_set_contextualized* set = nullptr;
            tables_.sets->retrieve_set(&set, group, name.c_str());
            if (!is_valid_handle(tables_, set))
                return false;
            add(join(group_path, name), set);
        }
        if (!recursive)
            return true;
        for (const std::string& name : members->groups)
        {
            data_group_contextualized* child = nullptr;
            tables_.groups->retrieve_group(&child, group, name.c_str());
            if (!is_valid_handle(tables_, child) || !add_group(child, join(group_path, name), true, level + 1))
                return false;
        }
        return true;
    }

    // Whether a failed add_group added its own message.
    bool reported() const { return reported_; }

private:
    static std::string join(const std::string& group_path, const std::string& name)
    {
        return normalise_path(group_path.empty() ? name : group_path + "/" + name);
    }

    source_list& sources_;
    const engine_tables& tables_;
    callable_builder_context* context_;
    std::unordered_set<std::string> seen_;
    stored_sets_met stored_;
    bool let_go_ = false;
    bool reported_ = false;
};

} // namespace

void declare_source_properties(const callable_argument_api& arguments, callable_builder_context* context)
{
    arguments.add_property(context, "SourceSets: list(string)", false);
    arguments.add_property(context, "SourceGroup: string", false);
    arguments.add_property(context, "ScanRecursive: boolean = false", false);
}

std::string normalise_path(std::string_view path)
{
    std::string out;
    if (!path.empty() && path.front() == '/')
        out = "/";
    while (!path.empty())
    {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (!out.empty() && out.back() != '/')
            out += '/';
        out += part;
    }
    return out;
}

bool gather_source_sets(source_list& sources, callable_builder_context* context, const engine_tables& tables,
                        source_handles handles)
{
    const callable_argument_api& arguments = *tables.arguments;
    data_group_contextualized* root = nullptr;
    arguments.get_root_group(&root, context);

    owned_array names(owned_array::kind::texts);
    arguments.get_string_list(names.get(), context, "SourceSets");
    owned_array group_text;
    arguments.get_string(group_text.get(), context, "SourceGroup");
    const bool recursive = arguments.get_boolean(context, "ScanRecursive");
    const bool group_given = group_text->data != nullptr;

    if (!is_valid_handle(tables, root))
    {
        arguments.add_contextual_message(context, "The callable has no valid root group to find data set(s) in");
        return false;
    }

    source_collector collector(sources, tables, context, handles);
    const std::vector<std::string> set_names = names.texts();
    for (const std::string& name : set_names)
    {
        data_set_contextualized* set = nullptr;
        tables.sets->retrieve_set(&set, root, name.c_str());
        if (!is_valid_handle(tables, set))
        {
            arguments.add_contextual_message(context, "No data set '%s' found", name.c_str());
            return false;
        }
        collector.add(normalise_path(name), set);
    }
    if (!group_given)
    {
        if (!set_names.empty())
            return true;
        arguments.add_contextual_message(context, "No source found to get data set(s)");
        return false;
    }

    const std::string group_path = group_text.text();
    data_group_contextualized* group = nullptr;
    tables.groups->retrieve_group(&group, root, group_path.c_str());
    if (!is_valid_handle(tables, group))
    {
        arguments.add_contextual_message(context, "Invalid source group '%s' to find data set(s)", group_path.c_str());
        return false;
    }
    if (!collector.add_group(group, normalise_path(group_path), recursive, 0))
    {
        if (!collector.reported())
            arguments.add_contextual_message(context, "Error when scanning the source_group '%s' to find data set(s)",
                                             group_path.c_str());
        return false;
    }
    return true;
}

bool open_source_sets(engine_call_function engine, callable_builder_context* context, engine_tables& tables,
                      source_list& sources, source_handles handles)
{
    return fetch_engine_tables(engine, context, tables) && gather_source_sets(sources, context, tables, handles);
}

} // namespace ostrana::signal
