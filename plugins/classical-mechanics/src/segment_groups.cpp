// The source and destination groups of the segment callables.
#include "segment_groups.h"

#include "engine_helpers.h"

#include <ostrana/plugins/group_members.h>

namespace ostrana::classical_mechanics {

// Turns the group names held in the call's arguments into group handles under the root. The source
// has to exist already, so a missing one is reported and gives none, while the destination is made
// when it is absent. with_segments adds the child "Segments" to either and passes an empty result
// straight on, so a caller gets both handles or neither.
std::optional<group_handle> source_group(const call_environment& env, const char* missing)
{
    const group_handle root = root_group(env);
    const std::string name = text_argument(env, "SourceGroup");
    if (!env.groups->exists_group(root, name.c_str()))
    {
        env.add_message("%s", missing);
        return std::nullopt;
    }
    group_handle source = nullptr;
    env.groups->retrieve_group(&source, root, name.c_str());
    return source;
}

std::optional<group_handle> destination_group(const call_environment& env)
{
    return retrieve_or_create_group(env, root_group(env), text_argument(env, "DestinationGroup").c_str());
}

namespace {

std::optional<segments_of> with_segments(const call_environment& env, std::optional<group_handle> group)
{
    if (!group)
        return std::nullopt;
    const std::optional<group_handle> segments = retrieve_or_create_group(env, *group, "Segments");
    if (!segments)
        return std::nullopt;
    return segments_of {*group, *segments};
}

} // namespace

std::optional<segments_of> source_segments(const call_environment& env)
{
    return with_segments(env, source_group(env));
}

std::optional<segments_of> destination_segments(const call_environment& env)
{
    return with_segments(env, destination_group(env));
}

std::optional<std::vector<std::string>> source_segment_names(const call_environment& env, group_handle segments)
{
    // The path is built from the argument's text and not from the handle, so `segments` must
    // belong to that same source for the message to name the right group.
    return child_group_names(env, segments, plugins::member_path(text_argument(env, "SourceGroup"), "Segments"),
                             "it was left out of the segments");
}

} // namespace ostrana::classical_mechanics
