// Groups, reference poses, segment poses and output sets of the joint callables.
#include "joint_sets.h"

#include "engine_helpers.h"
#include "segment_groups.h"
#include "sequence_sets.h"

#include <ostrana/classical_mechanics/axis_angles.h>
#include <ostrana/plugins/engine_arrays.h>

#include <span>
#include <utility>

namespace ostrana::classical_mechanics {
namespace {

// N of a shape that is (4, 4, N); none for any other.
std::optional<std::int64_t> transform_samples(const call_environment& env, set_handle set)
{
    plugins::owned_array shape;
    env.sets->shape(shape.get(), set);
    const std::vector<std::int64_t> dimensions = shape.values<std::int64_t>();
    // The rank is tested first, so the indexing after it stays within the vector. A single pose
    // stored as plain (4, 4) is turned down, while (4, 4, 0) passes and gives 0 samples.
    if (dimensions.size() != 3 || dimensions[0] != 4 || dimensions[1] != 4 || dimensions[2] < 0)
        return std::nullopt;
    return dimensions[2];
}

// Expects n to come from transform_samples on the same set: the whole set is read into a buffer
// sized from n alone, so a smaller n would let the read run past its end.
std::vector<float> read_transforms(const call_environment& env, set_handle set, std::int64_t n)
{
    std::vector<float> transforms(sample_floats(16, n));
    if (n > 0)
        read_whole_set(env.sets, set, transforms.data());
    return transforms;
}

} // namespace

// Works from the source down to the destination's joints and stops at the first failure. Groups
// made before that point are not removed here, so a bad destination can still leave a new
// "Segments" group in the source.
std::optional<joint_groups> open_joint_groups(const call_environment& env)
{
    const group_handle root = root_group(env);
    joint_groups groups;
    const std::string source = text_argument(env, "SourceGroup");
    if (!env.groups->exists_group(root, source.c_str()))
    {
        env.add_message("Invalid source group.");
        return std::nullopt;
    }
    env.groups->retrieve_group(&groups.source, root, source.c_str());
    // A source without "Segments" gets an empty one instead of failing here; the listed segments
    // are then skipped one by one in find_segment_pose.
    const std::optional<group_handle> segments = retrieve_or_create_group(env, groups.source, "Segments");
    if (!segments)
    {
        env.add_message("Invalid source Segments group.");
        return std::nullopt;
    }
    groups.segments = *segments;
    const std::string destination_name = text_argument(env, "DestinationGroup");
    const std::optional<group_handle> destination = retrieve_or_create_group(env, root, destination_name.c_str());
    if (!destination)
    {
        env.add_message("Invalid Destination group.");
        return std::nullopt;
    }
    groups.destination = *destination;
    const std::optional<group_handle> joints = retrieve_or_create_group(env, groups.destination, "Joints");
    if (!joints)
    {
        env.add_message("Invalid destination Joints group.");
        return std::nullopt;
    }
    groups.joints = *joints;
    return groups;
}

// A reference that cannot be used does not end the run: the poses then stay in the global frame
// and the joints take the "Global" name.
reference_transforms find_reference_transforms(const call_environment& env, group_handle segments)
{
    reference_transforms reference;
    const std::string name = text_argument(env, "SegmentReference");
    // Recorded before any check, so that plan_joint_sets can tell a reference that was asked for
    // but failed from one never asked for.
    reference.requested = name;
    if (name.empty())
        return reference;
    const std::string path = name + "/T_SCS";
    if (!env.sets->exists_set(segments, path.c_str()))
    {
        env.warning("Could not find provided segment reference set.");
        return reference;
    }
    set_handle set = nullptr;
    env.sets->retrieve_set(&set, segments, path.c_str());
    const std::optional<std::int64_t> samples = transform_samples(env, set);
    if (!samples)
    {
        env.warning("Provided segment reference set did not have the proper dimensions.");
        return reference;
    }
    // Set only once the shape has been accepted, together with the name, sample count and poses
    // that the other functions read when this is true.
    reference.in_use = true;
    reference.name = name;
    reference.samples = *samples;
    reference.transforms = read_transforms(env, set, *samples);
    return reference;
}

// Segment "LeftShank" gives "LeftShankLeftThigh" relative to "LeftThigh" and "LeftShankGlobal"
// without a reference in use. No separator is put between the two names.
std::string joint_name(const std::string& segment, const reference_transforms& reference)
{
    return segment + (reference.in_use ? reference.name : std::string("Global"));
}

namespace {

// The segment's poses when they can be used: their set and sample count, not read yet. none,
// after a log line, when the set is missing, not (4, 4, N), or of another sample count than the
// reference.
std::optional<segment_pose> find_segment_pose(const call_environment& env, group_handle segments,
                                              const std::string& segment, const reference_transforms& reference,
                                              const segment_messages& messages)
{
    const std::string path = segment + "/T_SCS";
    if (!env.sets->exists_set(segments, path.c_str()))
    {
        env.warning(messages.missing, segment.c_str());
        return std::nullopt;
    }
    segment_pose pose;
    env.sets->retrieve_set(&pose.source, segments, path.c_str());
    const std::optional<std::int64_t> samples = transform_samples(env, pose.source);
    if (!samples)
    {
        env.error(messages.invalid_shape, segment.c_str());
        return std::nullopt;
    }
    // read_segment_pose combines the two sequences sample by sample using the segment's count, so
    // the counts must be equal. A reference with one sample is not spread over a longer segment: 1
    // against 100 is refused.
    if (reference.in_use && *samples != reference.samples)
    {
        env.error("Number of samples for segment '%s' did not match reference segment", segment.c_str());
        return std::nullopt;
    }
    pose.samples = *samples;
    return pose;
}

} // namespace

// Sorts the listed segments into entries to compute and results to clear, then hands both to
// prepare_outputs in one call. Poses are only located here, so a refused run ends before their
// samples are loaded.
std::optional<std::vector<joint_entry>> plan_joint_sets(const call_environment& env, const joint_groups& groups,
                                                        const std::vector<std::string>& segments,
                                                        const reference_transforms& reference,
                                                        const joint_output& output)
{
    std::vector<joint_entry> entries;
    std::vector<absent_output> absent;
    // A fresh run makes no group for a joint it skips; the Euler angles mark the joint groups they make.
    const auto skip = [&absent, &groups](const std::string& name) {
        absent.push_back({groups.joints, name, name, true, {"DeviceType"}});
    };
    for (std::size_t k = 0; k < segments.size(); ++k)
    {
        const std::string& segment = segments[k];
        const std::string set_name = joint_name(segment, reference) + "/" + output.leaf;
        std::optional<segment_pose> pose = find_segment_pose(env, groups.segments, segment, reference, output.messages);
        if (!pose)
        {
            skip(set_name);
            continue;
        }
        // The index remains the position in the list, not in the entries: if the second of three
        // segments is skipped, the entries carry 0 and 2.
        joint_entry entry {k, segment, std::move(*pose), {}};
        entry.output.group = groups.joints;
        entry.output.name = set_name;
        entry.output.shown_as = set_name;
        entry.output.dimensions = {3, 1, entry.pose.samples};
        entry.output.attributes = attributes_present(env, entry.pose.source, time_attributes);
        entry.output.attributes.insert(entry.output.attributes.end(), output.attributes.begin(), output.attributes.end());
        entries.push_back(std::move(entry));
    }
    // A reference that was asked for but cannot be used leaves the joints relative to it unmade.
    if (!reference.requested.empty() && !reference.in_use)
        for (const std::string& segment : segments)
            skip(segment + reference.requested + "/" + output.leaf);

    std::vector<output_set> outputs;
    for (const joint_entry& entry : entries)
        outputs.push_back(entry.output);
    // The names come from the source's "Segments" group, not from the caller's list, so segments
    // that were not listed are also passed to prepare_outputs as inputs.
    const std::optional<std::vector<std::string>> segment_names = source_segment_names(env, groups.segments);
    if (!segment_names)
        return std::nullopt;
    std::vector<group_handle> inputs;
    for (const std::string& name : *segment_names)
    {
        group_handle segment = nullptr;
        env.groups->retrieve_group(&segment, groups.segments, name.c_str());
        inputs.push_back(segment);
    }
    if (!prepare_outputs(env, outputs, absent, inputs))
        return std::nullopt;
    return entries;
}

// Replaces whatever the pose held with a fresh read from the source set, so a repeated call does
// not apply the reference twice.
void read_segment_pose(const call_environment& env, segment_pose& pose, const reference_transforms& reference)
{
    pose.transforms = read_transforms(env, pose.source, pose.samples);
    if (reference.in_use)
    {
        std::vector<float> inverse(pose.transforms.size());
        // Running to the segment's count is in bounds for the reference because find_segment_pose
        // accepted only equal counts.
        invert_transform_sequence(inverse.data(), reference.transforms.data(), pose.samples);
        std::vector<float> relative(pose.transforms.size());
        // The inverse must stand on the left to express the segment in the reference's frame. With
        // both unrotated, a reference at x = 1 and a segment at x = 3 give x = 2.
        multiply_transform_sequences(relative.data(), inverse.data(), pose.transforms.data(), pose.samples);
        pose.transforms = std::move(relative);
    }
}

// The values must hold 3 N floats, N being the entry's sample count, to fill the planned (3, 1, N)
// shape.
bool write_joint_set(const call_environment& env, const joint_entry& entry, const std::vector<float>& values,
                     const std::function<void(set_handle)>& describe)
{
    return write_output_set(env, entry.output, values.data(), [&](set_handle set) {
        // The time attributes are copied before the callable's own are set, so describe has the
        // last word on an attribute both write.
        copy_attributes(entry.pose.source, std::span(&set, 1), env.engine, time_attributes);
        describe(set);
    });
}

} // namespace ostrana::classical_mechanics
