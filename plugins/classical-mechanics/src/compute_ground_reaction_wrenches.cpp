// "classical-mechanics.compute-ground-reaction-wrenches", versions 1.0.0 (deprecated) and 2.0.0:
// the ground reaction wrench of every platform of a group at several locations. Version 2.0.0
// also drops the centre-of-pressure and point-of-application contacts that lie off the platform
// ("PointInPolygon").
#include "callables.h"
#include "engine_helpers.h"
#include "ground_reaction_wrench.h"

#include <ostrana/classical_mechanics/contact_filter.h>
#include <ostrana/plugins/engine_arrays.h>

#include <optional>
#include <string>
#include <vector>

namespace ostrana::classical_mechanics {
namespace {

// The fewest floats 'Corners' must hold before it is used; a longer attribute is accepted. The
// warning below spells the number out in its text, so both must change together.
constexpr std::uint64_t corner_values = 12;

// The wrench_filter of version 2.0.0.
void filter_contacts_off_platform(const force_platform_record& platform, wrench_location location, float* w,
                                  std::int64_t n, const call_environment& env)
{
    // Only version 2 declares this property, and only its writer installs this filter, so version
    // 1 never asks for it.
    if (!env.arguments->get_boolean(env.context, "PointInPolygon"))
        return;
    if (location != wrench_location::centre_of_pressure && location != wrench_location::point_of_application)
        return;
    // A platform without corners is left unfiltered and without a warning. Only an attribute that
    // is present but unusable gets one.
    if (!env.groups->exists_attribute(platform.group, "Corners"))
        return;
    plugins::owned_array corners;
    env.groups->read_attribute_float32_array(corners.get(), platform.group, "Corners");
    // The filter receives a bare pointer with no length, so a short or failed read must stop here.
    // Nine values, for example, give the warning and leave the wrench as it was.
    if (corners->data == nullptr || corners->num_elements < corner_values)
    {
        env.warning("The attribute 'Corners' holds %llu values where 12 are needed: the wrench '%s' is not filtered",
                    static_cast<unsigned long long>(corners->num_elements), platform.location.c_str());
        return;
    }
    filter_off_platform_contacts(w, n, static_cast<const float*>(corners->data), platform.transform_values(),
                                 platform.surface_origin_values());
}

// Binds the filter into a function with the same signature as write_location_wrench, so that
// compute_all_platforms can take either one as its writer.
bool write_filtered_wrench(force_platform_record& platform, group_handle destination, const call_environment& env)
{
    return write_filtered_location_wrench(platform, destination, env, &filter_contacts_off_platform);
}

// The destination's child group of that name, made when missing. A group that cannot be made is
// reported and still handed on, so that each of its sets reports its own failure.
group_handle output_group(const call_environment& env, group_handle destination, const std::string& name)
{
    // Starts null so that a creation that sets nothing is caught by the validity check below.
    group_handle group = nullptr;
    if (env.groups->exists_group(destination, name.c_str()))
    {
        // A group that exists is reused with whatever it already holds; nothing is cleared here.
        env.groups->retrieve_group(&group, destination, name.c_str());
        return group;
    }
    env.groups->create_group(&group, destination, name.c_str());
    if (!is_valid_group(env, group))
        env.add_message("Error to create the group '%s'", name.c_str());
    return group;
}

// Resolves the source, the destination and the locations once, then hands each platform to
// load_force_platform with the version's writer. A source with no child groups gives true,
// although the destination may have been created by then.
bool compute_all_platforms(const call_environment& env, location_writer writer)
{
    const group_handle root = root_group(env);
    const std::string source_name = text_argument(env, "SourceGroup");
    // Unlike the destination, the source is never created: a missing one ends the run before
    // anything in the store changes.
    if (!env.groups->exists_group(root, source_name.c_str()))
    {
        env.add_message("Invalid source group");
        return false;
    }
    group_handle source = nullptr;
    env.groups->retrieve_group(&source, root, source_name.c_str());
    // Listed before the destination is made, so that a source that cannot be listed changes nothing.
    const std::optional<std::vector<std::string>> platforms =
        child_group_names(env, source, source_name, "it was left out of the force platforms");
    if (!platforms)
        return false;
    // An empty name makes the root group itself the destination, so the platform groups are then
    // looked up or made directly under it.
    const std::string destination_name = text_argument(env, "DestinationGroup");
    const std::optional<group_handle> destination = retrieve_or_create_group(env, root, destination_name.c_str());
    // No message is added here because retrieve_or_create_group has already reported the failure.
    if (!destination)
        return false;
    // The list holds strings, so the array is built with the texts kind, which goes with the call
    // to texts() below.
    plugins::owned_array listed(plugins::owned_array::kind::texts);
    env.arguments->get_string_list(listed.get(), env.context, "Locations");
    const std::vector<std::string> locations = listed.texts();

    // A platform that fails adds its messages; the others are still written.
    bool all_written = true;
    for (const std::string& name : *platforms)
    {
        group_handle platform = nullptr;
        env.groups->retrieve_group(&platform, source, name.c_str());
        const group_handle output = output_group(env, *destination, name);
        // Gives the output's path below the root group: destination 'Out' and platform 'P1' give
        // 'Out/P1', and an empty destination gives just 'P1'.
        const std::string output_path = (destination_name.empty() ? "" : destination_name + "/") + name;
        // The call stands to the left of && on purpose: with the operands swapped, the first
        // failure would short-circuit and every later platform would be skipped.
        all_written = load_force_platform(platform, locations, output, output_path, env, writer) && all_written;
    }
    return all_written;
}

} // namespace

void declare_compute_ground_reaction_wrenches_v1(context_handle context, engine_call_function engine)
{
    declare_properties(context, engine,
                       {{"SourceGroup: string", true},
                        {"DestinationGroup: string", true},
                        {"Locations: list(string)", true},
                        {"FzThreshold: number = 10", false},
                        {"GlobalTransformation: boolean = true", false}});
}

bool run_compute_ground_reaction_wrenches_v1(context_handle context, engine_call_function engine)
{
    // The plain writer installs no contact filter, so this version keeps the contacts that lie off
    // the platform.
    return run_guarded(context, engine, compute_ground_reaction_wrenches_identifier,
                       [](const call_environment& env) { return compute_all_platforms(env, &write_location_wrench); });
}

void declare_compute_ground_reaction_wrenches_v2(context_handle context, engine_call_function engine)
{
    // The name before each colon is the one the run looks up, as with 'SourceGroup', so renaming a
    // property means changing both places. 'PointInPolygon' defaults to true, so filtering is on
    // unless the caller turns it off.
    declare_properties(context, engine,
                       {{"SourceGroup: string", true},
                        {"DestinationGroup: string", true},
                        {"Locations: list(string)", true},
                        {"FzThreshold: number = 10", false},
                        {"GlobalTransformation: boolean = true", false},
                        {"PointInPolygon: boolean = true", false}});
}

bool run_compute_ground_reaction_wrenches_v2(context_handle context, engine_call_function engine)
{
    return run_guarded(context, engine, compute_ground_reaction_wrenches_identifier,
                       [](const call_environment& env) { return compute_all_platforms(env, &write_filtered_wrench); });
}

} // namespace ostrana::classical_mechanics
