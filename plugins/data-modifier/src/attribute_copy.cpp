// "data-modifier.attribute-copy": copies named attributes (or all of them) from a group or set to
// a group or set. An attribute the source lacks is not copied, without a message.
#include "callables.h"
#include "engine_session.h"

#include <string>
#include <vector>

namespace ostrana::data_modifier {

namespace {

enum class object_kind { group, set, none };

// The group test comes first, so a path that answers to both tests counts as a group. The result
// selects the retrieve call and the table operation used later.
object_kind kind_at(const engine_session& session, const std::string& path)
{
    const group_handle root = session.root();
    if (session.has_group(root, path))
        return object_kind::group;
    if (session.has_set(root, path))
        return object_kind::set;
    return object_kind::none;
}

// One end of the copy: found again from the root at each use.
struct endpoint
{
    object_kind kind;
    std::string path;

    // Whatever is not a group is retrieved as a set, so an endpoint of kind none must never get
    // here; attribute_copy returns before that. The handle comes back untyped, because the two
    // kinds have different handle types.
    void* retrieve(const engine_session& session) const
    {
        if (kind == object_kind::group)
            return session.retrieve_group(session.root(), path);
        return session.retrieve_set(session.root(), path);
    }
};

// The table operation for these two kinds of object, (destination, source, name).
void copy_attribute(const engine_session& session, const endpoint& destination, const endpoint& source,
                    const std::string& name)
{
    // The casts from void* below are not checked by the language: each must name the handle type
    // that retrieve used for the same kind. The destination's kind picks the operation table, and
    // the source's kind picks the function in it.
    void* from = source.retrieve(session);
    void* to = destination.retrieve(session);
    const bool from_group = source.kind == object_kind::group;
    if (destination.kind == object_kind::group)
    {
        const auto target = static_cast<group_handle>(to);
        if (from_group)
            session.groups().copy_attribute_group(target, static_cast<group_handle>(from), name.c_str());
        else
            session.groups().copy_attribute_set(target, static_cast<set_handle>(from), name.c_str());
        return;
    }
    const auto target = static_cast<set_handle>(to);
    if (from_group)
        session.sets().copy_attribute_group(target, static_cast<group_handle>(from), name.c_str());
    else
        session.sets().copy_attribute_set(target, static_cast<set_handle>(from), name.c_str());
}

bool attribute_copy(const engine_session& session)
{
    const std::string source_path = session.text("Source");
    // Both ends are looked up before the first copy, so a path that leads to nothing ends the run
    // with no attribute copied.
    const endpoint source{kind_at(session, source_path), source_path};
    if (source.kind == object_kind::none)
        return session.fail("Enable to find source set or group to given source path");
    const std::string destination_path = session.text("Destination");
    const endpoint destination{kind_at(session, destination_path), destination_path};
    if (destination.kind == object_kind::none)
        return session.fail("Enable to find destination set or group to given source path");

    std::vector<std::string> names = session.texts("Attributes");
    // An empty list stands for every attribute of the source. The names are gathered in full
    // before the loop starts, so what the copies add to the destination does not change the list
    // being walked.
    if (names.empty())
        names = session.attribute_names(source.retrieve(session));
    for (const std::string& name : names)
        copy_attribute(session, destination, source, name);
    return true;
}

} // namespace

void declare_attribute_copy_properties(callable_context* context, engine_function engine)
{
    // The name before each colon is the one attribute_copy asks the session for, so a renamed
    // property must be renamed there too.
    static constexpr property properties[] = {
        {"Source: string", true},
        {"Destination: string", true},
        {"Attributes: list(string) = []", false},
    };
    declare_properties(context, engine, attribute_copy_identifier, properties);
}

bool run_attribute_copy(callable_context* context, engine_function engine)
{
    return run_session(context, engine, attribute_copy_identifier, &attribute_copy);
}

} // namespace ostrana::data_modifier
