// Helpers the callables share over the engine tables.
#include "engine_helpers.h"

#include <ostrana/classical_mechanics/sample_sequences.h>
#include <ostrana/plugins/engine_arrays.h>
#include <ostrana/plugins/group_members.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace ostrana::classical_mechanics {
namespace {

// The loop both attribute copies share; copy is the set table's slot for the source's kind.
template <typename Source, typename Copy>
void copy_named_attributes(Source source, std::span<const set_handle> destinations, engine_call_function engine,
                           std::span<const char* const> names, Copy copy)
{
    // The engine is called before anything is tested, so it must not be null.
    const auto* log = static_cast<const log_api*>(engine(engine_api_id::log_v1));
    // A null source gives one warning and ends the copy, whereas a null destination below is
    // skipped and the remaining ones are still served.
    if (source == nullptr)
    {
        log->warning("Null source used to copy attribute(s)");
        return;
    }
    for (const set_handle destination : destinations)
    {
        if (destination == nullptr)
        {
            log->warning("A leat one destination is null when copying attribute(s)");
            continue;
        }
        // Each destination receives every name in turn: two destinations and the two
        // time_attributes make four copies.
        for (const char* name : names)
            copy(*static_cast<const data_set_api*>(engine(engine_api_id::data_set_v1)), destination, source, name);
    }
}

} // namespace

std::size_t sample_floats(std::int64_t c, std::int64_t n)
{
    // An empty result means the size cannot be held. Thrown as std::bad_alloc, it reaches
    // run_guarded, which reports it as a lack of memory and returns false.
    const std::optional<std::size_t> size = classical_mechanics::sequence_buffer_size(c, n);
    if (!size)
        throw std::bad_alloc();
    return *size;
}

// Takes the dimensions from the set itself, so it works for any rank. No buffer length is passed
// or checked: a set of shape 3 by 100 needs room for 300 floats, which the caller must provide.
void read_whole_set(const data_set_api* sets, set_handle set, float* buffer)
{
    plugins::owned_array shape;
    sets->shape(shape.get(), set);
    const std::vector<std::int64_t> dimensions = shape.values<std::int64_t>();
    // The first half of the region stays zero, to start at the first element, and the second half
    // takes the dimensions. A 3 by 100 set gives 0, 0, 3, 100, and the size passed on is 4.
    std::vector<std::uint64_t> region(2 * dimensions.size(), 0);
    for (std::size_t i = 0; i < dimensions.size(); ++i)
        region[dimensions.size() + i] = static_cast<std::uint64_t>(dimensions[i]);
    sets->read_set_region(set, buffer, region.data(), region.size());
}

std::optional<group_handle> retrieve_or_create_group(const call_environment& env, group_handle parent, const char* name)
{
    // An empty name is the parent itself: the engine would make a group linked nowhere, and what
    // is written into it would be lost.
    if (name == nullptr || *name == '\0')
        return parent;
    group_handle group = nullptr;
    // The existence test comes first so that a second run finds its earlier group instead of
    // trying to create it again.
    if (env.groups->exists_group(parent, name))
    {
        env.groups->retrieve_group(&group, parent, name);
        return group;
    }
    env.groups->create_group(&group, parent, name);
    // Only a failed creation gives an empty result, so callers can return at once without adding a
    // message of their own.
    if (!is_valid_group(env, group))
    {
        env.add_message("Error to create the group '%s'", name);
        return std::nullopt;
    }
    return group;
}

std::optional<std::vector<std::string>> child_group_names(const call_environment& env, group_handle group,
                                                          const std::string& path, const char* outcome)
{
    std::optional<plugins::group_members> listed =
        plugins::members_to_act_on({env.groups, env.sets, env.groups_v5}, {env.arguments, env.context, env.log},
                                   group, path, plugins::member_kinds::groups, outcome);
    if (!listed)
        return std::nullopt;
    // The list is moved out because its holder ends with this function.
    return std::move(listed->groups);
}

std::string taken_name_note(const call_environment& env, group_handle group, const char* name,
                            const std::string& group_path)
{
    // The path only serves the wording; the lookups below go through the group handle. An empty
    // path stands for the root group.
    const std::string place = group_path.empty() ? "the root group" : "the group '" + group_path + "'";
    // The note starts with a colon so that it can be appended directly to the caller's message. A
    // free name adds nothing.
    if (env.sets->exists_set(group, name))
        return ": it exists already in " + place + ", and this callable does not replace a set (remove it to run again)";
    if (env.groups->exists_group(group, name))
        return ": a group of that name exists already in " + place + " (remove it to run again)";
    return {};
}

void copy_attributes(set_handle source, std::span<const set_handle> destinations, engine_call_function engine,
                     std::span<const char* const> names)
{
    // The lambda picks the table's slot for a set as source. The slot takes the destination first,
    // the reverse of this function's own order.
    copy_named_attributes(source, destinations, engine, names,
                          [](const data_set_api& sets, set_handle to, set_handle from, const char* name) {
                              sets.copy_attribute_set(to, from, name);
                          });
}

void copy_group_attributes(group_handle source, std::span<const set_handle> destinations,
                           engine_call_function engine, std::span<const char* const> names)
{
    // Differs from copy_attributes only in the slot, which must be the one that reads from a group
    // handle.
    copy_named_attributes(source, destinations, engine, names,
                          [](const data_set_api& sets, set_handle to, group_handle from, const char* name) {
                              sets.copy_attribute_group(to, from, name);
                          });
}

} // namespace ostrana::classical_mechanics
