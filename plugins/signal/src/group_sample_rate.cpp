// Group rate updates after downsampling.
#include "group_sample_rate.h"

#include "source_sets.h"

#include <ostrana/plugins/group_members.h>
#include <ostrana/signal/downsampling.h>

#include <cmath>
#include <cstdint>

namespace ostrana::signal {
namespace {

// Rewrites the rate attributes of a group, and on request of the groups below it, to match sets
// already downsampled. The public function starts a depth-first walk that updates a group and then
// lists its children. Each group's step comes from its own stored rate, not its parent's, and a
// group left unchanged does not stop the walk.
void update_one_group(data_group_contextualized* group, const std::string& path, float hint_rate,
                      const engine_tables& tables)
{
    const data_group_api& groups = *tables.groups;
    if (!groups.exists_attribute(group, "SampleRate"))
        return;
    const float rate = groups.read_attribute_float32(group, "SampleRate");
    if (!std::isfinite(rate) || !(rate > 0.0f))
    {
        tables.log->warning("The group '%s' keeps its 'SampleRate' of %g, which is not a finite number above 0",
                            path.c_str(), static_cast<double>(rate));
        return;
    }
    const std::uint64_t step = downsample_step(rate, hint_rate);
    // A step of 1 keeps every sample, so neither attribute needs rewriting.
    if (step <= 1)
        return;
    groups.create_attribute_float32(group, "SampleRate", downsampled_rate(rate, step));
    if (!groups.exists_attribute(group, "NumSamples"))
        return;
    const std::int64_t samples = groups.read_attribute_int64(group, "NumSamples");
    // A negative count would turn into a huge one in the unsigned conversion, so it is left as
    // stored, though the rate has already changed.
    if (samples >= 0)
        groups.create_attribute_float32(
            group, "NumSamples", static_cast<float>(downsampled_length(static_cast<std::uint64_t>(samples), step)));
}

void update_tree(data_group_contextualized* group, const std::string& path, float hint_rate,
                 const engine_tables& tables, bool recursive, int depth)
{
    update_one_group(group, path, hint_rate, tables);
    // The depth starts at 0, so groups at the maximum depth are still updated but their children
    // are not listed, which bounds the recursion.
    if (!recursive || depth >= maximum_scan_depth)
        return;
    // The groups whose sets the source scan reached, beside links that lead nowhere (which it
    // named already).
    const plugins::group_members children =
        plugins::list_members({tables.groups, tables.sets, tables.links}, group, plugins::member_kinds::groups);
    for (const std::string& name : children.groups)
    {
        data_group_contextualized* child = nullptr;
        tables.groups->retrieve_group(&child, group, name.c_str());
        // A child that cannot be taken is passed over with its subtree, and its siblings are still
        // updated.
        if (is_valid_handle(tables, child))
            update_tree(child, path + "/" + name, hint_rate, tables, true, depth + 1);
    }
}

} // namespace

void update_group_sample_rate(data_group_contextualized* group, const std::string& path, float hint_rate,
                              const engine_tables& tables, bool recursive)
{
    update_tree(group, path, hint_rate, tables, recursive, 0);
}

} // namespace ostrana::signal
