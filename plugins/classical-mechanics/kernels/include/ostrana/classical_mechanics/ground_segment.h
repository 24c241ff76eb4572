// The proximal wrench of a ground segment from the wrenches of several force platforms, and the
// choice of which platforms, over which samples, belong to that segment.
//
// A wrench matrix holds W wrench sequences of N samples as 9 rows of W N floats: element
// (k, j N + i), at k W N + j N + i, is component k (Fx, Fy, Fz, Mx, My, Mz, Px, Py, Pz) of wrench
// j at sample i. Trajectories and results are vector sequences: three runs (x, y, z) of N values.
#pragma once

#include <ostrana/classical_mechanics/platform_geometry.h>

#include <cstdint>
#include <span>
#include <vector>

namespace ostrana::classical_mechanics {

struct wrench_matrix
{
    std::vector<float> values; // 9 W N
    std::int64_t wrenches = 0; // W
    std::int64_t samples = 0;  // N

    const float* row(int k, std::int64_t j) const { return values.data() + (k * wrenches + j) * samples; }
};

// Samples first to first + count - 1 of wrench j contribute to the segment.
struct contact_interval
{
    std::int64_t wrench = 0;
    std::int64_t first = 0;
    std::int64_t count = 0;

    friend bool operator==(const contact_interval&, const contact_interval&) = default;
};

// How the distance from a trajectory to a wrench's points over a contact is summarised.
enum class cluster_distance
{
    mean,    // the mean of the per-sample distances that are not NaN (NaN when there is none)
    minimum, // the smallest per-sample distance that is not NaN (infinity when there is none)
};

// For each wrench j in order, its first contact with the trajectory (N samples): the first stretch
// where the trajectory's (x, y) lies in box j and the wrench is loaded (no NaN among Fx, Fy, Fz and
// |Fx + Fy + Fz| > 1e-5). Loaded samples where the trajectory is unknown (NaN x or y) neither open
// nor close a contact: a contact takes in those next to it, before and after, so that a marker
// gap does not cut a stance short; a stretch with no known sample in the box gives no contact.
// One box per wrench.
std::vector<contact_interval> find_contact_intervals(const float* trajectory, std::span<const platform_box> boxes,
                                                     const wrench_matrix& wrenches);

// The distance between the trajectory and the points of wrench j over the contact.
float contact_distance(const float* trajectory, const wrench_matrix& wrenches, const contact_interval& contact,
                       cluster_distance method);

// For each wrench, whether one of the contacts found for this trajectory claims it: no competing
// trajectory lies strictly nearer to the wrench's points over that contact.
std::vector<bool> claim_wrenches(const float* trajectory, std::span<const float* const> competitors,
                                 const wrench_matrix& wrenches, std::span<const contact_interval> contacts,
                                 cluster_distance method);

// One interval per claimed wrench, in wrench order: the hull of all its contacts in the lists
// (also those found for trajectories that did not claim it). Unclaimed wrenches give none.
std::vector<contact_interval> merge_contact_intervals(std::span<const std::vector<contact_interval>> lists,
                                                      const std::vector<bool>& claimed, std::int64_t wrench_count);

// The contact intervals of the segment whose trajectories are the references, against the
// competing trajectories: each reference's contacts, claimed or not, then merged.
std::vector<contact_interval> assign_wrenches_to_segment(std::span<const float* const> references,
                                                         std::span<const float* const> competitors,
                                                         std::span<const platform_box> boxes,
                                                         const wrench_matrix& wrenches, cluster_distance method);

// The segment's proximal force, moment and point (three runs of N each).
struct proximal_wrench
{
    std::vector<float> force;
    std::vector<float> moment;
    std::vector<float> position;
};

// Over the samples of the intervals: the point is, per axis, the mean of the wrenches' points
// whose force has a non-zero component along that axis (0 where there is none); the force and the
// moment about that point are minus the sums of the contributing wrenches (-0.0 where none
// contributes).
proximal_wrench compute_ground_segment_wrench(const wrench_matrix& wrenches,
                                              std::span<const contact_interval> intervals);

} // namespace ostrana::classical_mechanics
