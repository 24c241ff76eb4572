// "classical-mechanics.rotation-vector": for each listed segment, the rotation vector (axis times
// angle) of its pose relative to a reference segment or to the global frame, written as
// Joints/<joint>/RotationVector.
#include "callables.h"
#include "engine_helpers.h"
#include "joint_sets.h"

#include <ostrana/classical_mechanics/axis_angles.h>
#include <ostrana/plugins/engine_arrays.h>

#include <Eigen/Core>

#include <optional>
#include <string>
#include <vector>

namespace ostrana::classical_mechanics {
namespace {

bool compute_rotation_vectors(const call_environment& env)
{
    const std::optional<joint_groups> groups = open_joint_groups(env);
    if (!groups)
        return false;
    const reference_transforms reference = find_reference_transforms(env, groups->segments);
    plugins::owned_array listed(plugins::owned_array::kind::texts);
    env.arguments->get_string_list(listed.get(), env.context, "SegmentsList");
    const bool degrees = env.arguments->get_boolean(env.context, "Degrees");
    const float scale = degrees ? degrees_per_radian : 1.0f;
    const joint_output output {"RotationVector",
                               {"Unit", "MetricType"},
                               {"Invalid segment name: '%s' while trying to compute rotation vector",
                                "Invalid shape to compute rotation vector for the segment '%s'"}};
    // Every set is checked before the first is written, so that a refused run changes none.
    std::optional<std::vector<joint_entry>> entries = plan_joint_sets(env, *groups, listed.texts(), reference, output);
    if (!entries)
        return false;

    for (joint_entry& entry : *entries)
    {
        read_segment_pose(env, entry.pose, reference);
        const std::int64_t n = entry.pose.samples;
        std::vector<float> vectors(sample_floats(3, n));
        rotation_vectors(vectors.data(), entry.pose.transforms.data(), n);
        entry.pose.transforms = {};
        Eigen::Map<Eigen::ArrayXf>(vectors.data(), static_cast<Eigen::Index>(vectors.size())) *= scale;
        // A set that can be neither made nor updated would leave another run's vectors behind.
        if (!write_joint_set(env, entry, vectors, [&](set_handle set) {
                env.sets->create_attribute_string(set, "Unit", degrees ? "deg" : "rad");
                env.sets->create_attribute_string(set, "MetricType", "Angle");
            }))
            return false;
    }
    return true;
}

} // namespace

void declare_rotation_vector(context_handle context, engine_call_function engine)
{
    declare_properties(context, engine,
                       {{"SourceGroup: string", true},
                        {"DestinationGroup: string", true},
                        {"SegmentsList: list(string)", true},
                        {"Degrees: boolean = false", true},
                        {"SegmentReference: string = \"\"", true}});
}

bool run_rotation_vector(context_handle context, engine_call_function engine)
{
    return run_guarded(context, engine, rotation_vector_identifier, compute_rotation_vectors);
}

} // namespace ostrana::classical_mechanics
