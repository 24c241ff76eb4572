// "classical-mechanics.joint-power": the power of the six lower-limb joints from the proximal
// moment of each distal segment and the angular velocities of the two segments at the joint. The
// declarations are declare_source_destination's.
#include "callables.h"
#include "engine_helpers.h"
#include "result_sets.h"
#include "segment_groups.h"
#include "sequence_sets.h"

#include <ostrana/classical_mechanics/joint_power.h>

#include <array>
#include <optional>
#include <string>

namespace ostrana::classical_mechanics {
namespace {

struct joint
{
    const char* name;
    const char* distal;
    const char* proximal;
};

constexpr std::array<joint, 6> lower_limb_joints {{
    {"LeftAnkle", "LeftFoot", "LeftShank"},
    {"LeftKnee", "LeftShank", "LeftThigh"},
    {"LeftHip", "LeftThigh", "Pelvis"},
    {"RightAnkle", "RightFoot", "RightShank"},
    {"RightKnee", "RightShank", "RightThigh"},
    {"RightHip", "RightThigh", "Pelvis"},
}};

struct joint_set
{
    set_handle set = nullptr;
    std::vector<std::int64_t> dimensions;
};

// The set of the segment (none for a missing segment) whose last three dimensions are (rows,
// columns, N), N equal to the running sample count. The first set found fixes the count, also
// at 0, so that every buffer of a joint holds the samples the computation reads.
std::optional<joint_set> find_joint_set(const call_environment& env, std::optional<std::int64_t>& samples,
                                        std::optional<group_handle> segment, const char* name, std::int64_t rows,
                                        std::int64_t columns)
{
    if (!segment || !env.sets->exists_set(*segment, name))
    {
        env.add_message("No set found with the name '%s'", name);
        return std::nullopt;
    }
    joint_set found;
    env.sets->retrieve_set(&found.set, *segment, name);
    found.dimensions = set_dimensions(env, found.set);
    const std::optional<std::int64_t> n = trailing_samples(found.dimensions, rows, columns);
    if (!n)
    {
        env.add_message("Incompatible shape for the set '%s'", name);
        return std::nullopt;
    }
    if (!samples)
        samples = *n;
    if (*n != *samples)
    {
        env.add_message("Number of samples mismatch between sets used to compute the dynamics of the segment.");
        return std::nullopt;
    }
    return found;
}

std::optional<group_handle> segment_group(const call_environment& env, group_handle segments, const char* name)
{
    if (!env.groups->exists_group(segments, name))
        return std::nullopt;
    group_handle group = nullptr;
    env.groups->retrieve_group(&group, segments, name);
    return group;
}

// Computes and writes the power of one joint; false, after a message, when its inputs or its
// result set are unusable.
bool process_joint(const call_environment& env, const joint& j, group_handle segments, group_handle joints)
{
    const std::optional<group_handle> distal = segment_group(env, segments, j.distal);
    const std::optional<group_handle> proximal = segment_group(env, segments, j.proximal);
    std::optional<std::int64_t> samples;
    // Every input is looked up, so that each problem is named.
    const auto moment = find_joint_set(env, samples, distal, "M_Proximal", 3, 1);
    const auto distal_omega = find_joint_set(env, samples, distal, "omega_SCS", 3, 1);
    const auto proximal_omega = find_joint_set(env, samples, proximal, "omega_SCS", 3, 1);
    const auto pose = find_joint_set(env, samples, proximal, "T_SCS", 4, 4);
    if (!moment || !distal_omega || !proximal_omega || !pose)
        return false;
    const std::int64_t n = *samples;

    const std::vector<float> m = read_trailing_block(env, moment->set, moment->dimensions);
    const std::vector<float> wd = read_trailing_block(env, distal_omega->set, distal_omega->dimensions);
    const std::vector<float> wp = read_trailing_block(env, proximal_omega->set, proximal_omega->dimensions);
    std::vector<float> power = sequence_buffer(1, n);
    joint_power_sequence(power.data(), m.data(), wd.data(), wp.data(), n);

    const std::optional<group_handle> group = retrieve_or_create_group(env, joints, j.name);
    if (!group)
        return false;
    output_set output {*group, "Power", std::string("Joints/") + j.name + "/Power", {1, 1, n}, {}};
    output.attributes = attributes_present(env, pose->set, time_attributes);
    output.attributes.emplace_back("MetricType");
    return write_output_set(env, output, power.data(),
                            [&](set_handle set) { describe_output_set(env, set, pose->set, "Power"); });
}

} // namespace

bool run_joint_power(context_handle context, engine_call_function engine)
{
    return run_guarded(context, engine, joint_power_identifier, [](const call_environment& env) {
        const std::optional<group_handle> source = source_group(env, "Invalid source group.");
        if (!source)
            return false;
        const std::optional<group_handle> segments = retrieve_or_create_group(env, *source, "Segments");
        if (!segments)
        {
            env.add_message("Invalid source Segments group.");
            return false;
        }
        const std::optional<group_handle> destination = destination_group(env);
        if (!destination)
        {
            env.add_message("Invalid Destination group.");
            return false;
        }
        const std::optional<group_handle> joints = retrieve_or_create_group(env, *destination, "Joints");
        if (!joints)
        {
            env.add_message("Invalid destination Joints group.");
            return false;
        }
        for (const joint& j : lower_limb_joints)
            if (!process_joint(env, j, *segments, *joints))
                return false;
        return true;
    });
}

} // namespace ostrana::classical_mechanics
