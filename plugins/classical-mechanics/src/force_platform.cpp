// Validation of a force-platform group and the per-location loop.
#include "force_platform.h"

namespace ostrana::classical_mechanics {
namespace {

// Reads a float32 attribute array into the record; true when it holds exactly count values.
bool read_values(const call_environment& env, group_handle group, const char* name, plugins::owned_array& record,
                 std::uint64_t count)
{
    // Emptied first, so that the check below judges what this read gave and not an earlier content
    // of the record.
    record.reset();
    env.groups->read_attribute_float32_array(record.get(), group, name);
    return record->data != nullptr && record->num_elements == count;
}

// Both sets (3, 1, N) with the same N.
bool read_set_shapes(force_platform_record& record, const call_environment& env)
{
    // Both handles start as null in the record, so a handle that is still null after these calls
    // counts as a set that could not be had, and no shape is asked of it.
    env.sets->retrieve_set(&record.force, record.group, "F_HO^LCS");
    env.sets->retrieve_set(&record.moment, record.group, "M_HO^LCS");
    if (record.force == nullptr || record.moment == nullptr)
        return false;
    env.sets->shape(record.force_shape.get(), record.force);
    env.sets->shape(record.moment_shape.get(), record.moment);
    // Shapes (3, 1, 200) and (3, 1, 200) give 200 samples; (3, 1, 200) with (3, 1, 100) is
    // refused, since one N later sizes the reads of both sets.
    const std::optional<std::int64_t> forces = vector_sequence_samples(*record.force_shape);
    const std::optional<std::int64_t> moments = vector_sequence_samples(*record.moment_shape);
    if (!forces || !moments || *forces != *moments)
        return false;
    record.samples = *forces;
    return true;
}

} // namespace

std::optional<std::int64_t> vector_sequence_samples(const engine_array& shape)
{
    // Tested before the cast, because the three dimensions are read from the raw pointer without
    // further checks.
    if (shape.num_elements != 3 || shape.data == nullptr)
        return std::nullopt;
    const auto* dimensions = static_cast<const std::int64_t*>(shape.data);
    // N = 0 passes: a platform without samples is valid, and its empty result is left to the
    // writer.
    if (dimensions[0] != 3 || dimensions[1] != 1 || dimensions[2] < 0)
        return std::nullopt;
    return dimensions[2];
}

bool load_force_platform(group_handle platform, const std::vector<std::string>& locations, group_handle destination,
                         const std::string& destination_path, const call_environment& env, location_writer writer)
{
    force_platform_record record;
    record.group = platform;
    record.destination_path = destination_path;
    // The null test stands first, so that the short circuit keeps a null group away from the set
    // calls.
    if (platform == nullptr || !read_set_shapes(record, env))
    {
        env.add_message("Invalid or incompatible shape for source sets 'F_HO^LCS' or 'M_HO^LCS'");
        return false;
    }
    // Existence is asked apart from the reading below, so that the messages tell a missing
    // attribute from one of the wrong size.
    if (!env.groups->exists_attribute(platform, "p_SO^LCS") || !env.groups->exists_attribute(platform, "T_LCS"))
    {
        env.add_message("Missing attribute 'p_SO^LCS' or 'T_LCS'");
        return false;
    }
    if (!read_values(env, platform, "p_SO^LCS", record.surface_origin, 3))
    {
        env.add_message("Invalid attribute 'p_SO^LCS'");
        return false;
    }
    // transform_values() hands out a bare pointer without a length, so the count of 16 has to be
    // settled here, before a writer runs.
    if (!read_values(env, platform, "T_LCS", record.transform, 16))
    {
        env.add_message("Invalid attribute 'T_LCS'");
        return false;
    }
    bool all_written = true;
    for (const std::string& location : locations)
    {
        record.location = location;
        // The writer stands left of &&, so it runs even after an earlier failure; with the
        // operands swapped, the first failing location would skip the rest. Results true, false,
        // true give false, and an empty list gives true.
        all_written = writer(record, destination, env) && all_written;
    }
    return all_written;
}

} // namespace ostrana::classical_mechanics
