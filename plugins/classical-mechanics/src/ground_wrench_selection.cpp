// Reading the platforms' wrenches, rectangles and the trajectories of the ground segment's
// selection through the engine tables.
#include "ground_wrench_selection.h"

#include "engine_helpers.h"

#include <ostrana/plugins/engine_arrays.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace ostrana::classical_mechanics {
namespace {

// The platform wrench sets and their common sample count.
struct input_wrenches
{
    std::int64_t samples = 0;
    std::vector<input_wrench> inputs;
};

// A trajectory of the "ReferenceSets" or "UnreferenceSets" lists, read whole.
struct trajectory
{
    std::string name;
    set_handle set = nullptr;
    std::int64_t samples = 0;
    std::vector<float> values; // x, y and z runs
};

std::vector<std::int64_t> shape_of(const call_environment& env, set_handle set)
{
    plugins::owned_array shape;
    env.sets->shape(shape.get(), set);
    return shape.values<std::int64_t>();
}

std::optional<std::vector<group_handle>> retrieve_named_groups(const std::vector<std::string>& names, group_handle source,
                                                              const call_environment& env)
{
    std::vector<group_handle> groups;
    for (const std::string& name : names)
    {
        group_handle group = nullptr;
        env.groups->retrieve_group(&group, source, name.c_str());
        if (!is_valid_group(env, group))
        {
            env.add_message("No group of this name exists in the source group : '%s'.", name.c_str());
            return std::nullopt;
        }
        groups.push_back(group);
    }
    return groups;
}

// The groups' "InputWrenchName" sets (groups without one are skipped). Every set must be
// (9, 1, n) with the same n: the matrix is read with three-value regions of n samples.
std::optional<input_wrenches> read_input_wrenches(const std::vector<group_handle>& groups, const call_environment& env)
{
    const std::string name = text_argument(env, "InputWrenchName");
    input_wrenches out;
    for (const group_handle group : groups)
    {
        if (!env.sets->exists_set(group, name.c_str()))
            continue;
        set_handle set = nullptr;
        env.sets->retrieve_set(&set, group, name.c_str());
        const std::vector<std::int64_t> d = shape_of(env, set);
        const bool first = out.inputs.empty();
        if (d.size() != 3 || d[0] != 9 || d[1] != 1 || d[2] < 0 || (!first && d[2] != out.samples))
        {
            env.add_message("[GroundSegment] Invalid shape for the '%s' data_set.", name.c_str());
            return std::nullopt;
        }
        out.samples = d[2];
        out.inputs.push_back({group, set});
    }
    return out;
}

// The wrench sets of the named child groups of the source, which must all exist.
std::optional<input_wrenches> read_named_wrenches(const std::vector<std::string>& names, group_handle source,
                                                  const call_environment& env)
{
    const std::optional<std::vector<group_handle>> groups = retrieve_named_groups(names, source, env);
    if (!groups)
        return std::nullopt;
    return read_input_wrenches(*groups, env);
}

// The wrenches over n samples. Sets of another sample count (none, when n was taken from a
// trajectory) leave their columns zero: no load.
wrench_matrix read_wrench_matrix(const input_wrenches& wrenches, std::int64_t n, const call_environment& env)
{
    wrench_matrix matrix;
    matrix.wrenches = static_cast<std::int64_t>(wrenches.inputs.size());
    matrix.samples = n;
    matrix.values.assign(sample_floats(9 * matrix.wrenches, n), 0.0f);
    if (n == 0 || wrenches.samples != n)
        return matrix;
    for (std::int64_t j = 0; j < matrix.wrenches; ++j)
        for (std::int64_t k = 0; k < 9; ++k)
        {
            const std::uint64_t region[6] = {static_cast<std::uint64_t>(k), 0, 0, 1, 1, static_cast<std::uint64_t>(n)};
            env.sets->read_set_region(wrenches.inputs[static_cast<std::size_t>(j)].set,
                                      matrix.values.data() + (k * matrix.wrenches + j) * n, region, 6);
        }
    return matrix;
}

// One rectangle per input wrench, from the "Corners" of its own platform group (exactly 12
// values); none, after the corners message, when one of them has none.
std::optional<std::vector<platform_box>> read_platform_boxes(const input_wrenches& wrenches, const call_environment& env)
{
    std::vector<platform_box> boxes;
    for (const input_wrench& input : wrenches.inputs)
    {
        plugins::owned_array corners;
        if (env.groups->exists_attribute(input.platform, "Corners"))
            env.groups->read_attribute_float32_array(corners.get(), input.platform, "Corners");
        if (corners->data == nullptr || corners->num_elements != 12)
        {
            env.add_message("[GroundSegment] Automatic detection: Not all detected wrenches have valid corners.");
            return std::nullopt;
        }
        boxes.push_back(platform_box_from_corners(static_cast<const float*>(corners->data)));
    }
    return boxes;
}

// The names in the list, as "a, b".
std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

// The sets named by the property, below the root group, that hold a trajectory: shape (3, 1, n)
// with n > 0, leading unit dimensions allowed. Others are warned about and left out. With
// `required`, a list that names sets none of which holds a trajectory fails the mode after a
// message naming them: the segment's contacts could not be found at all.
std::optional<std::vector<trajectory>> retrieve_reference_sets(group_handle root, const char* property, bool required,
                                                               const call_environment& env)
{
    plugins::owned_array names(plugins::owned_array::kind::texts);
    env.arguments->get_string_list(names.get(), env.context, property);
    std::vector<trajectory> out;
    for (const std::string& name : names.texts())
    {
        trajectory t;
        t.name = name;
        bool usable = env.sets->exists_set(root, name.c_str());
        if (usable)
        {
            env.sets->retrieve_set(&t.set, root, name.c_str());
            const std::vector<std::int64_t> d = shape_of(env, t.set);
            const std::size_t r = d.size();
            usable = r >= 3 && d[r - 3] == 3 && d[r - 2] == 1 && d[r - 1] > 0;
            // Larger leading dimensions would hold several trajectories in one set.
            for (std::size_t k = 0; usable && k + 3 < r; ++k)
                usable = d[k] == 1;
            t.samples = usable ? d[r - 1] : 0;
        }
        if (!usable)
        {
            env.warning("[GroundSegment] Could not retrieve set %s for %s.", name.c_str(), property);
            continue;
        }
        out.push_back(std::move(t));
    }
    if (required && out.empty() && !names.empty())
    {
        env.add_message("[GroundSegment] Automatic detection: none of the %s can be used as a trajectory: %s.", property,
                        joined(names.texts()).c_str());
        return std::nullopt;
    }
    return out;
}

// Keeps the trajectories of n samples and reads them; the others are warned about.
std::vector<trajectory> read_trajectories(std::vector<trajectory> candidates, std::int64_t n, const char* property,
                                          const call_environment& env)
{
    std::vector<trajectory> out;
    for (trajectory& t : candidates)
    {
        if (t.samples != n)
        {
            env.warning("[GroundSegment] The set %s for %s has %lld samples where the wrenches have %lld: it is ignored.",
                        t.name.c_str(), property, static_cast<long long>(t.samples), static_cast<long long>(n));
            continue;
        }
        t.values.resize(sample_floats(3, n));
        read_whole_set(env.sets, t.set, t.values.data());
        out.push_back(std::move(t));
    }
    return out;
}

// The distinct sample counts of the trajectories, in order, as "10" or "10, 12".
std::string sample_counts(const std::vector<trajectory>& trajectories)
{
    std::vector<std::int64_t> counts;
    std::string out;
    for (const trajectory& t : trajectories)
    {
        if (std::find(counts.begin(), counts.end(), t.samples) != counts.end())
            continue;
        out += (counts.empty() ? "" : ", ") + std::to_string(t.samples);
        counts.push_back(t.samples);
    }
    return out;
}

// Reference trajectories that all have another sample count than the wrenches (markers at the
// frame rate, platforms at the analog rate) would give a zero ground wrench: that fails the mode.
bool references_usable(const std::vector<trajectory>& references, std::int64_t n, const call_environment& env)
{
    const bool usable = references.empty() ||
                        std::any_of(references.begin(), references.end(), [n](const trajectory& t) { return t.samples == n; });
    if (!usable)
        env.add_message("[GroundSegment] Automatic detection: the wrenches have %lld samples and the ReferenceSets "
                        "trajectories %s; trajectories and wrenches must share one sample rate.",
                        static_cast<long long>(n), sample_counts(references).c_str());
    return usable;
}

std::vector<const float*> starts(const std::vector<trajectory>& trajectories)
{
    std::vector<const float*> out;
    for (const trajectory& t : trajectories)
        out.push_back(t.values.data());
    return out;
}

cluster_distance distance_method(const call_environment& env)
{
    return text_argument(env, "ClusterDistanceMethod") == "Min" ? cluster_distance::minimum : cluster_distance::mean;
}

} // namespace

std::optional<ground_wrench_selection> find_ground_wrenches_manual(group_handle source, const call_environment& env)
{
    plugins::owned_array names(plugins::owned_array::kind::texts);
    env.arguments->get_string_list(names.get(), env.context, "WrenchNames");
    if (names.empty())
    {
        env.add_message("No wrenches specified in manual mode.");
        return std::nullopt;
    }
    std::optional<input_wrenches> wrenches = read_named_wrenches(names.texts(), source, env);
    if (!wrenches)
        return std::nullopt;
    ground_wrench_selection selection;
    selection.wrenches = read_wrench_matrix(*wrenches, wrenches->samples, env);
    for (std::int64_t j = 0; j < selection.wrenches.wrenches; ++j)
        selection.intervals.push_back({j, 0, wrenches->samples});
    selection.inputs = std::move(wrenches->inputs);
    return selection;
}

std::optional<ground_wrench_selection> find_ground_wrenches_automatic(group_handle source, const call_environment& env)
{
    const group_handle root = root_group(env);
    const std::optional<std::vector<std::string>> platforms =
        child_group_names(env, source, text_argument(env, "SourceGroup"), "it was left out of the force platforms");
    if (!platforms)
        return std::nullopt;
    std::optional<input_wrenches> wrenches = read_named_wrenches(*platforms, source, env);
    if (!wrenches)
        return std::nullopt;
    const std::optional<std::vector<platform_box>> boxes = read_platform_boxes(*wrenches, env);
    if (!boxes)
        return std::nullopt;
    std::optional<std::vector<trajectory>> named_references = retrieve_reference_sets(root, "ReferenceSets", true, env);
    if (!named_references)
        return std::nullopt;
    std::vector<trajectory> references = std::move(*named_references);
    std::vector<trajectory> competitors = *retrieve_reference_sets(root, "UnreferenceSets", false, env);

    // Without wrench samples, the trajectories give the length of the (zero) result.
    std::int64_t n = wrenches->samples;
    if (n == 0 && !references.empty())
        n = references.front().samples;
    else if (n == 0 && !competitors.empty())
        n = competitors.front().samples;
    if (!references_usable(references, n, env))
        return std::nullopt;
    references = read_trajectories(std::move(references), n, "ReferenceSets", env);
    competitors = read_trajectories(std::move(competitors), n, "UnreferenceSets", env);

    ground_wrench_selection selection;
    selection.wrenches = read_wrench_matrix(*wrenches, n, env);
    selection.intervals = assign_wrenches_to_segment(starts(references), starts(competitors), *boxes,
                                                     selection.wrenches, distance_method(env));
    selection.inputs = std::move(wrenches->inputs);
    return selection;
}

} // namespace ostrana::classical_mechanics
