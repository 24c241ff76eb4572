// "classical-mechanics.ground-segment-wrench": the proximal wrench of a ground segment gathered
// from force platforms, written as DestinationGroup/Segments/<GroundName>/F_Proximal, M_Proximal
// and p_Proximal, the layout the body dynamics callables read.
#include "callables.h"
#include "engine_helpers.h"
#include "ground_wrench_selection.h"

#include <array>
#include <optional>
#include <string>

namespace ostrana::classical_mechanics {
namespace {

// Handles of the three sets, handed out together only when all of them were created. The field
// order matters, because create_proximal_sets fills them by position.
struct proximal_sets
{
    set_handle force = nullptr;
    set_handle moment = nullptr;
    set_handle position = nullptr;
};

// Goes down two levels from the root, reusing a group that is there and creating one that is not,
// so several ground segments can share one "Segments" group. Each level has its own message, and
// the second is not tried when the first fails.
std::optional<group_handle> retrieve_segments_group(group_handle root, const call_environment& env)
{
    const std::string name = text_argument(env, "DestinationGroup");
    const std::optional<group_handle> destination = retrieve_or_create_group(env, root, name.c_str());
    if (!destination)
    {
        env.add_message("Failed to create Destination Group.");
        return std::nullopt;
    }
    const std::optional<group_handle> segments = retrieve_or_create_group(env, *destination, "Segments");
    if (!segments)
    {
        env.add_message("Failed to create Segments Group.");
        return std::nullopt;
    }
    return segments;
}

// The ground segment's group, made anew, and its three sets; none when any of them is there
// already, so that an earlier result is never overwritten.
std::optional<proximal_sets> create_proximal_sets(group_handle root, std::int64_t n, const call_environment& env)
{
    const std::optional<group_handle> segments = retrieve_segments_group(root, env);
    if (!segments)
        return std::nullopt;
    const std::string name = text_argument(env, "GroundName");
    // An empty name adds no message of its own; the caller's general message about the proximal
    // sets reports it.
    if (name.empty())
        return std::nullopt;
    group_handle ground = nullptr;
    env.groups->create_group(&ground, *segments, name.c_str());
    if (!is_valid_group(env, ground))
    {
        env.add_message("Failed to create ground group in Segments group.");
        return std::nullopt;
    }
    env.groups->create_attribute_string(ground, "DeviceType", "Segment");
    const std::array<const char*, 3> names {"F_Proximal", "M_Proximal", "p_Proximal"};
    // All three names are checked before the first set is created, so a clash on the last one does
    // not leave the other two behind.
    for (const char* set_name : names)
        if (env.sets->exists_set(ground, set_name))
        {
            env.add_message("Proximal set already exists in destination group.");
            return std::nullopt;
        }
    std::array<set_handle, 3> sets {};
    const std::int64_t dimensions[3] = {3, 1, n};
    for (std::size_t k = 0; k < names.size(); ++k)
    {
        // sets[k] belongs to names[k], and each handle is checked before the next set is created.
        env.sets->create_set(&sets[k], ground, names[k], dimensions, 3);
        if (!is_valid_set(env, sets[k]))
        {
            env.add_message("Error to create the set '%s'", names[k]);
            return std::nullopt;
        }
    }
    // Index 0 is force, 1 moment and 2 position, as in the names array; reordering the names means
    // reordering this line too.
    return proximal_sets {sets[0], sets[1], sets[2]};
}

// Writes a whole (3, 1, n) set in one call, so values must hold at least 3n floats, 300 for n =
// 100. The caller leaves out n = 0.
void write_vectors(const call_environment& env, set_handle set, const std::vector<float>& values, std::int64_t n)
{
    const std::uint64_t region[6] = {0, 0, 0, 3, 1, static_cast<std::uint64_t>(n)};
    env.sets->write_set_region(set, values.data(), region, 6);
}

// Goes from the selection of the wrenches through the computation to the creation, description and
// filling of the sets. Each stage returns false on failure, so nothing is created in the
// destination before the selection and the computation have succeeded.
bool compute_ground_segment(const call_environment& env)
{
    const group_handle root = root_group(env);
    const std::string source_name = text_argument(env, "SourceGroup");
    group_handle source = nullptr;
    env.groups->retrieve_group(&source, root, source_name.c_str());
    if (!is_valid_group(env, source))
    {
        env.add_message("Failed to retrieve Source Group.");
        return false;
    }
    const bool automatic = env.arguments->get_boolean(env.context, "Automatic");
    // Both modes give the same kind of selection, so the rest does not depend on the mode. Manual
    // takes each named wrench over its whole length; automatic derives the intervals from
    // trajectories and platform corners. A message from the finder comes before the general one
    // below.
    const std::optional<ground_wrench_selection> selection =
        automatic ? find_ground_wrenches_automatic(source, env) : find_ground_wrenches_manual(source, env);
    if (!selection)
    {
        env.add_message("[GroundSegment] Could not find wrenches with given mode.");
        return false;
    }
    // Computed before the sets are made, so that a run short of memory leaves none behind.
    const std::int64_t n = selection->wrenches.samples;
    // In automatic mode n can come from a trajectory when the wrenches have no samples: 0 wrench
    // samples and a first reference of 200 give a zero wrench of 200 samples.
    const proximal_wrench wrench = compute_ground_segment_wrench(selection->wrenches, selection->intervals);

    const std::optional<proximal_sets> sets = create_proximal_sets(root, n, env);
    if (!sets)
    {
        env.add_message("[GroundSegment] Could not create proximal sets.");
        return false;
    }
    env.sets->create_attribute_string(sets->position, "MetricType", "Position");
    env.sets->create_attribute_string(sets->force, "MetricType", "Force");
    env.sets->create_attribute_string(sets->moment, "MetricType", "Moment");
    // The automatic mode can succeed without any input wrench, and front() must not be called on
    // an empty vector; the time attributes are then not copied. Otherwise the first input stands
    // for all, since the inputs share one sample count.
    if (!selection->inputs.empty())
    {
        const std::array<set_handle, 3> described {sets->position, sets->force, sets->moment};
        copy_attributes(selection->inputs.front().set, described, env.engine, time_attributes);
    }
    // For n = 0 the sets keep the shape (3, 1, 0) and their attributes, and no write is made.
    if (n >= 1)
    {
        write_vectors(env, sets->force, wrench.force, n);
        write_vectors(env, sets->moment, wrench.moment, n);
        write_vectors(env, sets->position, wrench.position, n);
    }
    return true;
}

} // namespace

// "WrenchNames" is read in manual mode only; "ReferenceSets", "UnreferenceSets" and
// "ClusterDistanceMethod" in automatic mode only. For the last, "Min" selects the minimum and any
// other text the mean. The default "W_POA" has the form of the names that the ground reaction
// wrench gives its sets in the global frame.
void declare_ground_segment_wrench(context_handle context, engine_call_function engine)
{
    declare_properties(context, engine,
                       {{"SourceGroup: string", true},
                        {"DestinationGroup: string", true},
                        {"GroundName: string", true},
                        {"InputWrenchName: string = \"W_POA\"", false},
                        {"Automatic: boolean = true", true},
                        {"ReferenceSets: list(string) = []", true},
                        {"UnreferenceSets: list(string) = []", true},
                        {"WrenchNames: list(string) = []", true},
                        {"ClusterDistanceMethod: string = \"Mean\"", true}});
}

bool run_ground_segment_wrench(context_handle context, engine_call_function engine)
{
    // compute_ground_segment takes all its input from the environment, so it is passed directly,
    // without a lambda.
    return run_guarded(context, engine, ground_segment_wrench_identifier, compute_ground_segment);
}

} // namespace ostrana::classical_mechanics
