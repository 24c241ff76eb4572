// "classical-mechanics.inertial-parameters": the centre of mass and the inertia tensor of each
// segment in the global frame, from their constant values in the segment frame and the
// segment's poses. The declarations are declare_source_destination's.
#include "callables.h"
#include "engine_helpers.h"
#include "result_sets.h"
#include "segment_groups.h"
#include "sequence_sets.h"

#include <ostrana/classical_mechanics/inertial_parameters.h>
#include <ostrana/plugins/engine_arrays.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// What the run writes for one segment: its centre of mass and its inertia tensor, each when its
// constant can be used.
struct segment_work
{
    std::string name;
    sequence_set pose;
    std::optional<std::vector<float>> centre;
    std::optional<std::vector<float>> inertia;
    output_set centre_output;
    output_set inertia_output;
};

// A result of the segment, described by the time attributes of its poses and its "MetricType".
output_set parameter_result(const call_environment& env, group_handle target, const std::string& segment_name,
                            const char* name, std::int64_t rows, std::int64_t columns, const sequence_set& pose)
{
    output_set output {target, name, segment_name + "/" + name, {rows, columns, pose.samples}, {}};
    output.attributes = attributes_present(env, pose.set, time_attributes);
    output.attributes.emplace_back("MetricType");
    return output;
}

// Writes the segment's centre of mass and inertia tensor, each when its constant is usable (and
// its name holds no set of the user's); false when a result set cannot be written, which ends the
// run.
bool write_segment_parameters(const call_environment& env, const segment_work& work)
{
    const std::int64_t n = work.pose.samples;
    const std::vector<float> poses = read_sequence(env, work.pose.set, 16, n);
    if (work.centre)
    {
        std::vector<float> positions = sequence_buffer(3, n);
        transform_point_sequence(positions.data(), poses.data(), n, work.centre->data());
        if (!write_output_set(env, work.centre_output, positions.data(),
                              [&](set_handle set) { describe_output_set(env, set, work.pose.set, "Position"); }))
            return false;
    }
    if (work.inertia)
    {
        std::vector<float> tensors = sequence_buffer(9, n);
        rotate_inertia_sequence(tensors.data(), poses.data(), n, work.inertia->data());
        if (!write_output_set(env, work.inertia_output, tensors.data(), [&](set_handle set) {
                env.sets->create_attribute_string(set, "MetricType", "InertiaTensor");
                copy_attributes(work.pose.set, std::span(&set, 1), env.engine, time_attributes);
            }))
            return false;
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
        const std::optional<std::vector<std::string>> segment_names = source_segment_names(env, source->segments);
        if (!segment_names)
            return false;
        const std::optional<segments_of> destination = destination_segments(env);
        if (!destination)
            return false;

        // Every segment is looked at and every result set checked before the first is written, so
        // that a refused run changes none.
        std::vector<segment_work> plan;
        std::vector<output_set> outputs;
        std::vector<absent_output> absent;
        std::vector<group_handle> inputs;
        for (const std::string& name : *segment_names)
        {
            group_handle segment = nullptr;
            env.groups->retrieve_group(&segment, source->segments, name.c_str());
            inputs.push_back(segment);
            const std::optional<sequence_set> pose = find_segment_sequence(env, segment, name, "T_SCS", 4, 4);
            if (!pose)
            {
                // Results an earlier run gave this segment would pass for this run's; a fresh run
                // would not make its group either.
                absent.push_back({destination->segments, name + "/p_COM", name + "/p_COM", true, {}});
                absent.push_back({destination->segments, name + "/I_COM", name + "/I_COM", true, {}});
                continue;
            }
            const std::optional<group_handle> target = retrieve_or_create_group(env, destination->segments, name.c_str());
            if (!target)
            {
                env.add_message("Impossible to retrieve or create the group 'Segments/%s' in the destination group",
                                name.c_str());
                continue;
            }
            segment_work work {name, *pose, segment_constant(env, segment, name, "p_COM^SCS", 3),
                               segment_constant(env, segment, name, "I_COM^SCS", 9),
                               parameter_result(env, *target, name, "p_COM", 3, 1, *pose),
                               parameter_result(env, *target, name, "I_COM", 3, 3, *pose)};
            for (const auto& [constant, output] : {std::pair {work.centre.has_value(), &work.centre_output},
                                                   std::pair {work.inertia.has_value(), &work.inertia_output}})
            {
                if (constant)
                    outputs.push_back(*output);
                else
                    absent.push_back({output->group, output->name, output->shown_as, false, {}});
            }
            plan.push_back(std::move(work));
        }
        if (!prepare_outputs(env, outputs, absent, inputs))
            return false;

        for (const segment_work& work : plan)
            if (!write_segment_parameters(env, work))
                return false;
        return true;
    });
}

} // namespace ostrana::classical_mechanics
