// Contacts of trajectories with platforms, their attribution, and the ground segment's wrench.
#include <ostrana/classical_mechanics/ground_segment.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

namespace ostrana::classical_mechanics {
namespace {

// The three force components of sample i of wrench j go to is_loaded, which tests their signed
// sum. A NaN in one of them makes the sample not loaded.
bool loaded_at(const wrench_matrix& wrenches, std::int64_t j, std::int64_t i)
{
    const std::array<float, 3> force {wrenches.row(0, j)[i], wrenches.row(1, j)[i], wrenches.row(2, j)[i]};
    return is_loaded(force);
}

// Sample and wrench numbers are signed here while the containers take std::size_t. A negative i
// would wrap to a huge index, so callers pass only values from zero up.
std::size_t index(std::int64_t i)
{
    return static_cast<std::size_t>(i);
}

} // namespace

// Gives at most one interval per wrench, its first contact, in ascending order of wrench. Of the
// trajectory only the x and y runs are read, and boxes needs an entry for each wrench, in the same
// order.
std::vector<contact_interval> find_contact_intervals(const float* trajectory, std::span<const platform_box> boxes,
                                                     const wrench_matrix& wrenches)
{
    const std::int64_t n = wrenches.samples;
    const float* x = trajectory;
    const float* y = trajectory + n;
    std::vector<contact_interval> contacts;
    for (std::int64_t j = 0; j < wrenches.wrenches; ++j)
    {
        const platform_box& box = boxes[index(j)];
        std::optional<std::int64_t> first;
        // The first of the loaded samples just before, where the trajectory is unknown.
        std::optional<std::int64_t> unknown_from;
        // Declared outside the loop because its final value is the exclusive end of the contact:
        // the sample that broke the loop, or n when the contact lasts to the end.
        std::int64_t i = 0;
        for (; i < n; ++i)
        {
            const bool loaded = loaded_at(wrenches, j, i);
            // A marker gap neither opens nor closes a contact: the stance goes on under it.
            if (loaded && (std::isnan(x[i]) || std::isnan(y[i])))
            {
                // Only the first sample of the gap is kept. The continue skips the reset at the
                // bottom of the loop, so this start survives until the trajectory is known again.
                if (!unknown_from)
                    unknown_from = i;
                continue;
            }
            const bool touching = loaded && box_contains(box, x[i], y[i]);
            // A contact found right after a gap is dated back to the gap's start. With load from
            // sample 10, the marker missing at 10 to 12 and inside the box at 13, first becomes
            // 10.
            if (!first && touching)
                first = unknown_from.value_or(i);
            else if (first && !touching)
                break;
            // Reached when the sample is unloaded or the marker is known. Either way the gap is
            // settled, and without the reset a later contact would start at an old, unrelated gap.
            unknown_from.reset();
        }
        // With first = 10 and the loop left at i = 25, the count is 15 and covers samples 10 to
        // 24. A gap just before the end still counts as contact.
        if (first)
            contacts.push_back({j, *first, i - *first});
    }
    return contacts;
}

// Distance from the trajectory to the wrench's position, components 6 to 8, over the samples of
// one contact. When no sample has a known distance, the minimum is infinity and the mean is NaN.
float contact_distance(const float* trajectory, const wrench_matrix& wrenches, const contact_interval& contact,
                       cluster_distance method)
{
    const std::int64_t n = wrenches.samples;
    float sum = 0.0f;
    std::int64_t known = 0;
    float smallest = std::numeric_limits<float>::infinity();
    for (std::int64_t i = contact.first; i < contact.first + contact.count; ++i)
    {
        float squares = 0.0f;
        for (int k = 0; k < 3; ++k)
        {
            const float d = trajectory[k * n + i] - wrenches.row(6 + k, contact.wrench)[i];
            squares += d * d;
        }
        // A NaN in one coordinate of either point carries through the sum and the root, so this
        // single value tells whether the sample is usable.
        const float distance = std::sqrt(squares);
        // Gaps say nothing about where the marker was.
        if (std::isnan(distance))
            continue;
        sum += distance;
        ++known;
        if (distance < smallest)
            smallest = distance;
    }
    if (method == cluster_distance::minimum)
        return smallest;
    return known > 0 ? sum / static_cast<float>(known) : std::numeric_limits<float>::quiet_NaN();
}

// Returns one flag per wrench, and a wrench without a contact in the list stays false. Competitors
// are measured over this trajectory's contact samples, not over contacts of their own. With own =
// 0.10 and a competitor at 0.08 the flag is false; with no competitors it is true.
std::vector<bool> claim_wrenches(const float* trajectory, std::span<const float* const> competitors,
                                 const wrench_matrix& wrenches, std::span<const contact_interval> contacts,
                                 cluster_distance method)
{
    std::vector<bool> claimed(index(wrenches.wrenches), false);
    for (const contact_interval& contact : contacts)
    {
        const float own = contact_distance(trajectory, wrenches, contact, method);
        // A tie, or a NaN distance, leaves the contact to this trajectory.
        claimed[index(contact.wrench)] = std::none_of(competitors.begin(), competitors.end(), [&](const float* other) {
            return own > contact_distance(other, wrenches, contact, method);
        });
    }
    return claimed;
}

// Joins the claimed intervals of each wrench into the smallest interval that covers them,
// including samples between two separate contacts. The result has at most one interval per wrench,
// in ascending order.
std::vector<contact_interval> merge_contact_intervals(std::span<const std::vector<contact_interval>> lists,
                                                      const std::vector<bool>& claimed, std::int64_t wrench_count)
{
    std::vector<std::optional<contact_interval>> hulls(index(wrench_count));
    for (const std::vector<contact_interval>& list : lists)
        for (const contact_interval& contact : list)
        {
            // The claim belongs to the wrench, not to the list: once one reference has claimed it,
            // the intervals of the other references widen the hull too.
            if (!claimed[index(contact.wrench)])
                continue;
            std::optional<contact_interval>& hull = hulls[index(contact.wrench)];
            if (!hull)
            {
                hull = contact;
                continue;
            }
            const std::int64_t first = std::min(hull->first, contact.first);
            // Ends are exclusive. First 10 with count 20 and first 25 with count 15 end at 30 and
            // 40, so the hull starts at 10 with count 30.
            const std::int64_t end = std::max(hull->first + hull->count, contact.first + contact.count);
            hull = contact_interval {contact.wrench, first, end - first};
        }
    std::vector<contact_interval> merged;
    for (const std::optional<contact_interval>& hull : hulls)
        if (hull)
            merged.push_back(*hull);
    return merged;
}

// Finds the contacts of each reference trajectory, checks them against the competitors, then
// merges what is claimed. A wrench belongs to the segment as soon as one reference claims it.
std::vector<contact_interval> assign_wrenches_to_segment(std::span<const float* const> references,
                                                         std::span<const float* const> competitors,
                                                         std::span<const platform_box> boxes,
                                                         const wrench_matrix& wrenches, cluster_distance method)
{
    std::vector<bool> claimed(index(wrenches.wrenches), false);
    std::vector<std::vector<contact_interval>> lists;
    for (const float* reference : references)
    {
        // The list is stored before the claims are known, because the merge needs the intervals of
        // all references along with the final flags.
        lists.push_back(find_contact_intervals(reference, boxes, wrenches));
        const std::vector<bool> flags = claim_wrenches(reference, competitors, wrenches, lists.back(), method);
        for (std::size_t j = 0; j < claimed.size(); ++j)
            claimed[j] = claimed[j] || flags[j];
    }
    return merge_contact_intervals(lists, claimed, wrenches.wrenches);
}

// Sums the wrenches over their intervals into one force, point and moment per sample, then
// reverses force and moment. Intervals must lie within the samples, and two that overlap on the
// same wrench would count it twice; merge_contact_intervals gives one per wrench.
proximal_wrench compute_ground_segment_wrench(const wrench_matrix& wrenches,
                                              std::span<const contact_interval> intervals)
{
    const std::int64_t n = wrenches.samples;
    const std::size_t size = index(3 * n);
    proximal_wrench out {std::vector<float>(size, 0.0f), std::vector<float>(size, 0.0f), std::vector<float>(size, 0.0f)};
    std::vector<float> counted(size, 0.0f);

    // Force sum and, per axis, the points of the wrenches pushing along that axis.
    for (const contact_interval& c : intervals)
        for (int k = 0; k < 3; ++k)
        {
            const float* f = wrenches.row(k, c.wrench);
            const float* p = wrenches.row(6 + k, c.wrench);
            for (std::int64_t i = c.first; i < c.first + c.count; ++i)
            {
                out.force[index(k * n + i)] += f[i];
                // Each axis has its own divisor. With x positions 0.2 and 0.6 the mean is 0.4 if
                // both wrenches have a force along x, but 0.2 if the second has none.
                if (std::fabs(f[i]) > 0.0f)
                {
                    out.position[index(k * n + i)] += p[i];
                    counted[index(k * n + i)] += 1.0f;
                }
            }
        }
    // Where no wrench pushes along an axis the coordinate becomes zero, which avoids 0 / 0. The
    // means must be complete before the next loop, which measures its lever arms from them.
    for (std::size_t k = 0; k < size; ++k)
        out.position[k] = counted[k] != 0.0f ? out.position[k] / counted[k] : 0.0f;

    // Each wrench's moment moved to the mean point: M + (P - p) x F.
    for (const contact_interval& c : intervals)
    {
        const std::int64_t j = c.wrench;
        for (std::int64_t i = c.first; i < c.first + c.count; ++i)
        {
            const float fx = wrenches.row(0, j)[i], fy = wrenches.row(1, j)[i], fz = wrenches.row(2, j)[i];
            // Lever arm from the mean point to the wrench's own point. For dx = 0.2 and fz = 500,
            // with the other terms zero, the y moment changes by -100.
            const float dx = wrenches.row(6, j)[i] - out.position[index(i)];
            const float dy = wrenches.row(7, j)[i] - out.position[index(n + i)];
            const float dz = wrenches.row(8, j)[i] - out.position[index(2 * n + i)];
            out.moment[index(i)] += wrenches.row(3, j)[i] + (dy * fz - dz * fy);
            out.moment[index(n + i)] += wrenches.row(4, j)[i] + (dz * fx - dx * fz);
            out.moment[index(2 * n + i)] += wrenches.row(5, j)[i] + (dx * fy - dy * fx);
        }
    }
    // The signs turn only after the moments are summed, as those use the wrenches' own forces. The
    // position is a point and keeps its sign. The list holds pointers so that the vectors
    // themselves are changed.
    for (std::vector<float>* v : {&out.force, &out.moment})
        for (float& value : *v)
            value = -value;
    return out;
}

} // namespace ostrana::classical_mechanics
