// "data-modifier.group-copy": copies a group's attributes and sets into another group, optionally
// its child groups too, optionally only the names of a filter. Set values travel as float32.
// Each set is read whole before its copy is made, so a set that cannot be read leaves no copy
// behind; a set or group that cannot be copied is reported and the others are still copied.
#include "callables.h"
#include "engine_session.h"
#include "nan_specs.h"
#include "store_paths.h"
#include "value_buffers.h"

#include <cstdint>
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
    group_copier(const engine_session& session, bool recursive, name_filter filter)
        : session_(session), recursive_(recursive), filter_(std::move(filter))
    {
    }

    // False when a set or child group could not be copied (each with its message).
    bool copy(group_handle source, const std::string& source_path, group_handle destination,
              const std::string& destination_path)
    {
        copy_group_contents(source, source_path, destination, destination_path);
        return complete_;
    }

private:
    bool selected(const std::string& name) const { return filter_.empty() || filter_.count(name) != 0; }

    void copy_group_contents(group_handle source, const std::string& source_path, group_handle destination,
                             const std::string& destination_path)
    {
        for (const std::string& name : session_.attribute_names(source))
            session_.groups().copy_attribute_group(destination, source, name.c_str());
        for (const std::string& name : session_.set_names(source))
            if (selected(name) && !copy_set(source, source_path, destination, destination_path, name))
                complete_ = false;
        if (!recursive_)
            return;
        for (const std::string& name : session_.group_names(source))
        {
            if (!selected(name))
                continue;
            const group_handle child_source = session_.retrieve_group(source, name);
            const group_handle child_destination = session_.create_group(destination, name);
            const std::string child_destination_path = child_path(destination_path, name);
            if (!session_.valid(child_destination))
            {
                session_.message("Error to create the group '%s'", child_destination_path.c_str());
                complete_ = false;
                continue;
            }
            copy_group_contents(child_source, child_path(source_path, name), child_destination,
                                child_destination_path);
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
    const bool recursive_;
    const name_filter filter_;
    bool complete_ = true;
};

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
        return session.fail("Destination group '%s' lies inside source group '%s'", destination_path.c_str(),
                            source_path.c_str());
    const group_handle destination = session.retrieve_or_create_group(root, destination_path);
    if (destination == nullptr)
        return false;

    return group_copier(session, recursive, std::move(filter)).copy(source, source_path, destination, destination_path);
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
