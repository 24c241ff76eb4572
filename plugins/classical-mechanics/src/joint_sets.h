// What the joint callables ("classical-mechanics.euler-angles" and
// "classical-mechanics.rotation-vector") share: the source "Segments" and destination "Joints"
// groups, the optional reference segment, the pose of each listed segment relative to it, and
// the (3, 1, N) set written per joint.
//
// A segment's pose is the set Segments/<segment>/T_SCS of shape (4, 4, N): one homogeneous
// transform per sample. A joint is named after the segment followed by the reference segment, or
// by "Global" without one.
#pragma once

#include "call_environment.h"
#include "result_sets.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrana::classical_mechanics {

struct joint_groups
{
    group_handle source = nullptr;
    group_handle segments = nullptr;
    group_handle destination = nullptr;
    group_handle joints = nullptr;
};

// "SourceGroup" (which must exist) with its "Segments" child, "DestinationGroup" with its
// "Joints" child, the missing ones created; none after a contextual message.
std::optional<joint_groups> open_joint_groups(const call_environment& env);

// The poses of the "SegmentReference" segment, read once per run. Not in use when the argument
// is empty, or (after a warning) when the set is missing or not (4, 4, N).
struct reference_transforms
{
    bool in_use = false;
    std::string name;
    std::string requested; // the argument, whether or not the reference is in use
    std::vector<float> transforms; // 16 n values
    std::int64_t samples = 0;
};

reference_transforms find_reference_transforms(const call_environment& env, group_handle segments);

// The segment's name followed by the reference's, or by "Global".
std::string joint_name(const std::string& segment, const reference_transforms& reference);

// The log texts of one joint callable for a segment it skips; each takes the segment's name.
struct segment_messages
{
    const char* missing;       // warning: no Segments/<segment>/T_SCS
    const char* invalid_shape; // error: the set is not (4, 4, N)
};

// The poses of one segment, relative to the reference when one is in use: R_ref^T R per sample.
struct segment_pose
{
    set_handle source = nullptr;   // the segment's T_SCS, whose time attributes the output takes
    std::vector<float> transforms; // 16 n values, once read
    std::int64_t samples = 0;
};

// What a joint callable writes for one entry of "SegmentsList".
struct joint_entry
{
    std::size_t index = 0; // in the list
    std::string segment;
    segment_pose pose;     // not read yet
    output_set output;
};

// What a joint callable writes for one listed segment: the leaf set and the attributes it sets
// beside the time attributes.
struct joint_output
{
    const char* leaf;
    std::vector<std::string> attributes;
    segment_messages messages;
};

// The listed segments that can be computed, each with its output, in list order; the others are
// skipped after a log line. Before anything is written, every output is checked (none after
// messages naming those that cannot be written), then what an earlier run left where this run
// gives no result (a skipped segment's joint, the joint relative to a reference that is not in
// use) is removed, with the joint group it leaves empty (see prepare_outputs).
std::optional<std::vector<joint_entry>> plan_joint_sets(const call_environment& env, const joint_groups& groups,
                                                        const std::vector<std::string>& segments,
                                                        const reference_transforms& reference,
                                                        const joint_output& output);

// Reads the entry's poses, relative to the reference when one is in use. Throws std::bad_alloc
// when they do not fit.
void read_segment_pose(const call_environment& env, segment_pose& pose, const reference_transforms& reference);

// Writes the three runs of n values as the whole planned set (the joint group is made on the way),
// copies the time attributes of the segment's poses onto it, then lets `describe` give it the
// callable's attributes (see write_output_set, which leaves a set of the user's at the name).
// false after the contextual message "Impossible to create or update the set '<joint>/<leaf>'"
// when the set can be neither made nor updated.
bool write_joint_set(const call_environment& env, const joint_entry& entry, const std::vector<float>& values,
                     const std::function<void(set_handle)>& describe);

} // namespace ostrana::classical_mechanics
