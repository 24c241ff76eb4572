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
    const segment_messages messages {"Invalid segment name: '%s' while trying to compute rotation vector",
                                     "Invalid shape to compute rotation vector for the segment '%s'"};

    for (const std::string& segment : listed.texts())
    {
        const std::optional<segment_pose> pose = read_segment_pose(env, groups->segments, segment, reference, messages);
        if (!pose)
            continue;
        const std::int64_t n = pose->samples;
        std::vector<float> vectors(sample_floats(3, n));
        rotation_vectors(vectors.data(), pose->transforms.data(), n);
        Eigen::Map<Eigen::ArrayXf>(vectors.data(), static_cast<Eigen::Index>(vectors.size())) *= scale;
        // A set that can be neither made nor updated would leave another run's vectors behind.
        const std::optional<set_handle> set = write_joint_set(env, groups->joints, joint_name(segment, reference),
                                                              "RotationVector", vectors, n, pose->source);
        if (!set)
            return false;
        env.sets->create_attribute_string(*set, "Unit", degrees ? "deg" : "rad");
        env.sets->create_attribute_string(*set, "MetricType", "Angle");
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
