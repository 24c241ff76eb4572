// "classical-mechanics.euler-angles": for each listed segment, the three angles of its pose about
// an axis sequence (relative to a reference segment or to the global frame), with per-segment
// offsets and sign flips, written as Joints/<joint>/EulerAngles.
#include "callables.h"
#include "joint_sets.h"

#include <ostrana/classical_mechanics/axis_angles.h>
#include <ostrana/plugins/engine_arrays.h>

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrana::classical_mechanics {
namespace {

// The arguments after their checks: one offset triple and one flag per listed segment.
struct euler_settings
{
    std::vector<std::string> segments;
    std::vector<double> offsets;      // 3 per segment
    std::vector<std::int64_t> opposites; // 1 per segment
    std::array<std::int64_t, 3> sequence {};
    bool intrinsic = true;
    bool degrees = false;
};

std::optional<euler_settings> read_settings(const call_environment& env)
{
    euler_settings settings;
    plugins::owned_array segments(plugins::owned_array::kind::texts);
    env.arguments->get_string_list(segments.get(), env.context, "SegmentsList");
    settings.segments = segments.texts();
    const std::size_t n = settings.segments.size();

    plugins::owned_array offsets;
    env.arguments->get_number_list(offsets.get(), env.context, "Offsets");
    settings.offsets = offsets.values<double>();
    if (!settings.offsets.empty() && settings.offsets.size() != 3 * n)
    {
        env.add_message("'Offsets' fragment must either be empty or 3x the size of 'SegmentsList'.");
        return std::nullopt;
    }
    settings.offsets.resize(3 * n, 0.0);

    plugins::owned_array opposites;
    env.arguments->get_integer_list(opposites.get(), env.context, "Opposites");
    settings.opposites = opposites.values<std::int64_t>();
    if (!settings.opposites.empty() && settings.opposites.size() != n)
    {
        env.add_message("'Opposites' fragment must either en empty or the size of 'SegmentsList'");
        return std::nullopt;
    }
    for (const std::int64_t flag : settings.opposites)
        if (static_cast<std::uint64_t>(flag) > 1)
        {
            env.add_message("Elements in 'Opposites' fragment must be 0 or 1.");
            return std::nullopt;
        }
    settings.opposites.resize(n, 0);

    plugins::owned_array sequence;
    env.arguments->get_integer_list(sequence.get(), env.context, "Sequence");
    const std::vector<std::int64_t> axes = sequence.values<std::int64_t>();
    if (axes.size() != 3)
    {
        env.add_message("Incorrect number of elements in the parameter 'Sequence' which must be exactly equal to 3.");
        return std::nullopt;
    }
    // The extraction and the axis letters only know X, Y and Z.
    for (const std::int64_t axis : axes)
        if (axis < 0 || axis > 2)
        {
            env.add_message("Invalid sequence. The axis value %lld is not one of 0 (X), 1 (Y) or 2 (Z).",
                            static_cast<long long>(axis));
            return std::nullopt;
        }
    if (axes[1] == axes[0] || axes[1] == axes[2])
    {
        env.add_message("Invalid sequence. The value for adjacent axes cannot be the same.");
        return std::nullopt;
    }
    settings.sequence = {axes[0], axes[1], axes[2]};
    settings.intrinsic = env.arguments->get_boolean(env.context, "IntrinsicRotations");
    settings.degrees = env.arguments->get_boolean(env.context, "Degrees");
    return settings;
}

// The axis letters in the given order: upper case for rotations about the moving axes.
std::string sequence_letters(const std::array<std::int64_t, 3>& sequence, bool intrinsic)
{
    const char* letters = intrinsic ? "XYZ" : "xyz";
    std::string out;
    for (const std::int64_t axis : sequence)
        out += letters[axis];
    return out;
}

// The angle rows of one segment: extracted, put in sequence order, offset, then negated.
std::vector<float> joint_angles(const euler_settings& settings, const euler_angle_extractor& extractor,
                                const segment_pose& pose, std::size_t k)
{
    const std::int64_t n = pose.samples;
    std::vector<float> angles;
    extractor.apply(angles, pose.transforms.data(), n);
    if (!settings.intrinsic)
        reverse_angle_order(angles.data(), n);
    for (std::int64_t a = 0; a < 3; ++a)
        Eigen::Map<Eigen::ArrayXf>(angles.data() + a * n, static_cast<Eigen::Index>(n)) +=
            static_cast<float>(settings.offsets[3 * k + static_cast<std::size_t>(a)]);
    if (settings.opposites[k] != 0)
        Eigen::Map<Eigen::ArrayXf>(angles.data(), static_cast<Eigen::Index>(angles.size())) *= -1.0f;
    return angles;
}

bool compute_euler_angles(const call_environment& env)
{
    const std::optional<joint_groups> groups = open_joint_groups(env);
    if (!groups)
        return false;
    const std::optional<euler_settings> settings = read_settings(env);
    if (!settings)
        return false;
    const reference_transforms reference = find_reference_transforms(env, groups->segments);

    // Rotations about the fixed axes are those about the moving axes in reverse order.
    const std::array<std::int64_t, 3>& s = settings->sequence;
    const euler_angle_extractor extractor {settings->intrinsic ? s : std::array<std::int64_t, 3> {s[2], s[1], s[0]},
                                           settings->degrees ? degrees_per_radian : 1.0f};
    const std::string letters = sequence_letters(s, settings->intrinsic);
    const joint_output output {"EulerAngles",
                               {"MetricType", "Sequence", "Unit"},
                               {"Invalid segment name: '%s' while trying to compute euler angles",
                                "Invalid shape to compute euler angles for the segment '%s'"}};
    // Every set is checked before the first is written, so that a refused run changes none.
    std::optional<std::vector<joint_entry>> entries =
        plan_joint_sets(env, *groups, settings->segments, reference, output);
    if (!entries)
        return false;

    // The k-th segment always takes the k-th offsets and flag, whether or not earlier ones were
    // skipped.
    for (joint_entry& entry : *entries)
    {
        read_segment_pose(env, entry.pose, reference);
        const std::vector<float> angles = joint_angles(*settings, extractor, entry.pose, entry.index);
        entry.pose.transforms = {};
        // A set that can be neither made nor updated would leave another run's angles behind.
        const bool written = write_joint_set(env, entry, angles, [&](set_handle set) {
            const std::string joint = joint_name(entry.segment, reference);
            group_handle joint_group = nullptr;
            env.groups->retrieve_group(&joint_group, groups->joints, joint.c_str());
            env.groups->create_attribute_string(joint_group, "DeviceType", "Joint");
            env.sets->create_attribute_string(set, "MetricType", "Angle");
            env.sets->create_attribute_string(set, "Sequence", letters.c_str());
            env.sets->create_attribute_string(set, "Unit", settings->degrees ? "deg" : "rad");
        });
        if (!written)
            return false;
    }
    return true;
}

} // namespace

void declare_euler_angles(context_handle context, engine_call_function engine)
{
    declare_properties(context, engine,
                       {{"SourceGroup: string", true},
                        {"DestinationGroup: string", true},
                        {"SegmentsList: list(string)", true},
                        {"Sequence: list(integer)", true},
                        {"IntrinsicRotations: boolean", true},
                        {"Degrees: boolean = false", true},
                        {"SegmentReference: string = \"\"", true},
                        {"Offsets: list(number) = []", true},
                        {"Opposites: list(integer) = []", true}});
}

bool run_euler_angles(context_handle context, engine_call_function engine)
{
    return run_guarded(context, engine, euler_angles_identifier, compute_euler_angles);
}

} // namespace ostrana::classical_mechanics
