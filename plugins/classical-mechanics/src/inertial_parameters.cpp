// "classical-mechanics.inertial-parameters": the centre of mass and the inertia tensor of each
// segment in the global frame, from their constant values in the segment frame and the
// segment's poses. The declarations are declare_source_destination's.
#include "callables.h"
#include "engine_helpers.h"
#include "segment_groups.h"
#include "sequence_sets.h"

#include <ostrana/classical_mechanics/inertial_parameters.h>
#include <ostrana/plugins/engine_arrays.h>

#include <array>
#include <optional>
#include <string>

namespace ostrana::classical_mechanics {
namespace {

// The float32 attribute of the group when it holds exactly `count` values; warned about
// otherwise.
std::optional<std::vector<float>> segment_constant(const call_environment& env, group_handle segment,
                                                   const std::string& segment_name, const char* name,
                                                   std::uint64_t count)
{
    if (env.groups->exists_attribute(segment, name))
    {
        plugins::owned_array values;
        env.groups->read_attribute_float32_array(values.get(), segment, name);
        if (values->data != nullptr && values->num_elements == count)
            return values.values<float>();
    }
    env.warning("Missing or incompatible attribute '%s' in group '%s'", name, segment_name.c_str());
    return std::nullopt;
}

// Writes the segment's centre of mass and inertia tensor, each when its constant is usable;
// false when a result set cannot be written, which ends the run.
bool write_segment_parameters(const call_environment& env, group_handle segment, const std::string& name,
                              set_handle pose_set, const std::vector<float>& poses, std::int64_t n,
                              group_handle target)
{
    if (const auto centre = segment_constant(env, segment, name, "p_COM^SCS", 3))
    {
        std::vector<float> positions = sequence_buffer(3, n);
        transform_point_sequence(positions.data(), poses.data(), n, centre->data());
        const std::array<std::int64_t, 3> dimensions {3, 1, n};
        const std::optional<set_handle> set =
            write_output_set(env, target, "p_COM", dimensions, positions.data(), name + "/p_COM");
        if (!set)
            return false;
        describe_output_set(env, *set, pose_set, "Position");
    }
    if (const auto inertia = segment_constant(env, segment, name, "I_COM^SCS", 9))
    {
        std::vector<float> tensors = sequence_buffer(9, n);
        rotate_inertia_sequence(tensors.data(), poses.data(), n, inertia->data());
        const std::array<std::int64_t, 3> dimensions {3, 3, n};
        const std::optional<set_handle> set =
            write_output_set(env, target, "I_COM", dimensions, tensors.data(), name + "/I_COM");
        if (!set)
            return false;
        env.sets->create_attribute_string(*set, "MetricType", "InertiaTensor");
        copy_attributes(pose_set, std::span(&*set, 1), env.engine, time_attributes);
    }
    return true;
}

} // namespace

bool run_inertial_parameters(context_handle context, engine_call_function engine)
{
    return run_guarded(context, engine, inertial_parameters_identifier, [](const call_environment& env) {
        const std::optional<segments_of> source = source_segments(env);
        if (!source)
            return false;
        const std::optional<segments_of> destination = destination_segments(env);
        if (!destination)
            return false;

        for (const std::string& name : child_group_names(env, source->segments))
        {
            group_handle segment = nullptr;
            env.groups->retrieve_group(&segment, source->segments, name.c_str());
            const std::optional<sequence_set> pose = find_segment_sequence(env, segment, name, "T_SCS", 4, 4);
            if (!pose)
                continue;
            const std::optional<group_handle> target = retrieve_or_create_group(env, destination->segments, name.c_str());
            if (!target)
            {
                env.add_message("Impossible to retrieve or create the group 'Segments/%s' in the destination group",
                                name.c_str());
                continue;
            }
            const std::vector<float> poses = read_sequence(env, pose->set, 16, pose->samples);
            if (!write_segment_parameters(env, segment, name, pose->set, poses, pose->samples, *target))
                return false;
        }
        return true;
    });
}

} // namespace ostrana::classical_mechanics
