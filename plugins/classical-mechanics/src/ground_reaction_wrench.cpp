// "classical-mechanics.ground-reaction-wrench": the wrench of one force platform at one location.
#include "ground_reaction_wrench.h"

#include "callables.h"
#include "engine_helpers.h"

#include <ostrana/classical_mechanics/platform_wrench.h>

#include <new>
#include <optional>
#include <span>
#include <string>

namespace ostrana::classical_mechanics {

std::vector<float> compute_platform_wrench(const force_platform_record& platform, wrench_location location,
                                           std::int64_t n, const call_environment& env)
{
    // A size that cannot be had is thrown as std::bad_alloc, the same exception the vector below
    // raises when its allocation fails, so callers meet one kind of failure.
    const std::optional<std::size_t> size = wrench_buffer_size(n);
    if (!size)
        throw std::bad_alloc();
    // The vector starts as zeros, and for n = 0 both reads are skipped.
    std::vector<float> w(*size);
    if (n > 0)
    {
        // The first three numbers are the start in each dimension, the last three the extent: here
        // the whole (3, 1, n) set.
        const std::uint64_t region[6] = {0, 0, 0, 3, 1, static_cast<std::uint64_t>(n)};
        env.sets->read_set_region(platform.force, w.data(), region, 6);
        // Rows lie one after another, n values each, so the moment starts after the three force
        // rows. With n = 100, force fills 0 to 299, moment 300 to 599, and 600 to 899 stay zero
        // here for the position rows.
        env.sets->read_set_region(platform.moment, w.data() + 3 * n, region, 6);
    }
    float threshold = 0.0f;
    // The argument is read for these two locations only; the others pass a threshold of 0.
    if (location == wrench_location::centre_of_pressure || location == wrench_location::point_of_application)
        threshold = static_cast<float>(env.arguments->get_number(env.context, "FzThreshold"));
    compute_local_wrench(w.data(), n, location, platform.surface_origin_values(), threshold);
    return w;
}

bool write_filtered_location_wrench(force_platform_record& platform, group_handle destination,
                                    const call_environment& env, wrench_filter filter)
{
    // Parsing and naming use the upper-cased copy, so "poa" and "POA" lead to the same set name,
    // while the record keeps the text as given for the message.
    std::string canonical = upper_case(platform.location);
    wrench_location location {};
    if (!parse_wrench_location(canonical, location))
    {
        env.add_message("Unknown location '%s'", platform.location.c_str());
        return false;
    }
    const bool global = env.arguments->get_boolean(env.context, "GlobalTransformation");
    // A canonical text "POA" gives "W_POA" in the global frame and "W_POA^LCS" in the platform
    // frame, so the results of both settings can stand side by side in one group.
    const std::string name = "W_" + canonical + (global ? "" : "^LCS");
    const std::int64_t n = platform.samples;
    // Asked here although compute_platform_wrench asks again: at this point the failure can still
    // be reported with the set's name instead of as an exception.
    if (!wrench_buffer_size(n))
    {
        env.add_message("Not enough memory for the %lld samples of the set '%s'", static_cast<long long>(n), name.c_str());
        return false;
    }

    // Computed before the set exists, so that a run short of memory leaves nothing behind.
    std::vector<float> w = compute_platform_wrench(platform, location, n, env);
    // The filter changes w in place and expects the platform frame, so it has to run before the
    // transform below.
    if (filter != nullptr)
        filter(platform, location, w.data(), n, env);
    if (global)
        transform_wrench_to_global(w.data(), n, platform.transform_values());

    // Null until the engine fills it, so that the validity check below does not see an undefined
    // handle.
    set_handle set = nullptr;
    const std::int64_t dimensions[3] = {wrench_components, 1, n};
    env.sets->create_set(&set, destination, name.c_str(), dimensions, 3);
    if (!is_valid_set(env, set))
    {
        // An earlier run's wrench is not replaced: the message names it.
        env.add_message("Error to create the set '%s'%s", name.c_str(),
                        taken_name_note(env, destination, name.c_str(), platform.destination_path).c_str());
        return false;
    }
    // With n = 0 the set is still created, with shape (9, 1, 0), and gets its time attributes;
    // only the write is skipped.
    if (n > 0)
    {
        const std::uint64_t region[6] = {0, 0, 0, wrench_components, 1, static_cast<std::uint64_t>(n)};
        env.sets->write_set_region(set, w.data(), region, 6);
    }
    // The copy takes a span of sets, so the single handle is passed as a span of one.
    copy_group_attributes(platform.group, std::span(&set, 1), env.engine, platform_time_attributes);
    return true;
}

// Has the signature of location_writer, which has no room for a filter; load_force_platform calls
// it through that pointer.
bool write_location_wrench(force_platform_record& platform, group_handle destination, const call_environment& env)
{
    return write_filtered_location_wrench(platform, destination, env, nullptr);
}

// The names before the colons must match the texts with which the run and the writer ask for their
// arguments, "FzThreshold" and "GlobalTransformation" among them.
void declare_ground_reaction_wrench(context_handle context, engine_call_function engine)
{
    declare_properties(context, engine,
                       {{"SourceGroup: string", true},
                        {"DestinationGroup: string", true},
                        {"Location: string", true},
                        {"FzThreshold: number = 10", false},
                        {"GlobalTransformation: boolean = true", false}});
}

bool run_ground_reaction_wrench(context_handle context, engine_call_function engine)
{
    return run_guarded(context, engine, ground_reaction_wrench_identifier, [](const call_environment& env) {
        const group_handle root = root_group(env);
        const std::string source = text_argument(env, "SourceGroup");
        // The source is checked before the destination is touched, so a wrong source name does not
        // create a destination group.
        if (!env.groups->exists_group(root, source.c_str()))
        {
            env.add_message("Invalid source group");
            return false;
        }
        group_handle platform = nullptr;
        env.groups->retrieve_group(&platform, root, source.c_str());
        const std::string destination_name = text_argument(env, "DestinationGroup");
        const std::optional<group_handle> destination = retrieve_or_create_group(env, root, destination_name.c_str());
        if (!destination)
            return false;
        // A list of one location makes the shared loop run once, so the result is that of this
        // single writer call. The destination's name goes along for the messages.
        return load_force_platform(platform, {text_argument(env, "Location")}, *destination, destination_name, env,
                                   &write_location_wrench);
    });
}

} // namespace ostrana::classical_mechanics
