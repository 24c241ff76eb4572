// "classical-mechanics.body-dynamics", versions 1.0.0 (deprecated) and 2.0.0: inverse dynamics by
// Newton-Euler along segment chains. Each step writes the proximal force and moment of a segment
// into its source group, where the next step of the chain reads them back.
#include "callables.h"
#include "engine_helpers.h"
#include "segment_groups.h"
#include "sequence_sets.h"

#include <ostrana/classical_mechanics/segment_dynamics.h>
#include <ostrana/classical_mechanics/vertical_axis.h>
#include <ostrana/plugins/engine_arrays.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace ostrana::classical_mechanics {
namespace {

// Solves chains of segments pair by pair and holds the declarations and entry points of both
// versions, which share everything but the gravity rule. run_body_dynamics settles the groups and
// gravity once, walk_chain goes through neighbouring names of a definition, and solve_segment
// reads, computes and writes for one pair. The order of a definition therefore matters, and its
// first segment must already hold F_Proximal, M_Proximal and p_Proximal. A false result ends the
// whole run, while a warning about a chain lets the next one proceed.
enum class dynamics_version
{
    first,  // 1.0.0
    second, // 2.0.0: a null gravity falls back on "GlobalVerticalAxis"
};

// Keeps the dimensions found during the check beside the handle, because read_trailing_block needs
// them again when the values are read.
struct dynamics_set
{
    set_handle set = nullptr;
    std::vector<std::int64_t> dimensions;
};

// The set of the segment whose last three dimensions are (rows, columns, N), N not 0 and equal to
// the running sample count (which the first set found fixes); none after the message that says
// why.
std::optional<dynamics_set> find_dynamics_set(const call_environment& env, std::int64_t& samples, group_handle segment,
                                              const std::string& segment_name, const char* name, std::int64_t rows,
                                              std::int64_t columns)
{
    if (!env.sets->exists_set(segment, name))
    {
        env.add_message("No set found with the name '%s/%s'", segment_name.c_str(), name);
        return std::nullopt;
    }
    dynamics_set found;
    env.sets->retrieve_set(&found.set, segment, name);
    found.dimensions = set_dimensions(env, found.set);
    const std::optional<std::int64_t> n = trailing_samples(found.dimensions, rows, columns);
    if (!n)
    {
        env.add_message("Incompatible shape for the set '%s/%s'", segment_name.c_str(), name);
        return std::nullopt;
    }
    // samples is both input and output: 0 means not fixed yet. If the first set has 100 samples, a
    // later one with 50 is refused. A first set with N = 0 leaves samples at 0 and is caught by
    // the test on *n below.
    if (samples == 0)
        samples = *n;
    if (*n == 0 || *n != samples)
    {
        env.add_message("Number of samples mismatch between sets used to compute the dynamics of the segment '%s'",
                        segment_name.c_str());
        return std::nullopt;
    }
    return found;
}

// Creates the (3, 1, N) sets of the current segment in order; none, after a message, when one
// cannot be made (those made before stay). A set an earlier run left is not replaced: the
// message names it.
template <std::size_t count>
std::optional<std::array<set_handle, count>> create_result_sets(const call_environment& env, group_handle segment,
                                                                const std::string& segment_name,
                                                                const std::array<const char*, count>& names,
                                                                std::int64_t n)
{
    // The handles start null, and creation is judged by testing the handle afterwards. The
    // returned array follows the order of names, so callers index it by position.
    std::array<set_handle, count> sets {};
    const std::int64_t dimensions[3] = {3, 1, n};
    for (std::size_t i = 0; i < count; ++i)
    {
        env.sets->create_set(&sets[i], segment, names[i], dimensions, 3);
        if (!is_valid_set(env, sets[i]))
        {
            const std::string source = text_argument(env, "SourceGroup");
            // The prefix appears only for a named source group: "Trial" and "Foot" give
            // "Trial/Segments/Foot", an empty source gives "Segments/Foot".
            const std::string segment_path = (source.empty() ? "" : source + "/") + "Segments/" + segment_name;
            env.add_message("Impossible to create the set '%s/%s'%s", segment_name.c_str(), names[i],
                            taken_name_note(env, segment, names[i], segment_path).c_str());
            return std::nullopt;
        }
    }
    return sets;
}

void write_vector_sequence(const call_environment& env, set_handle set, const std::vector<float>& values, std::int64_t n)
{
    // Three zero offsets followed by the dimensions (3, 1, N) cover the whole set, so values must
    // hold 3n floats in component runs, as the kernel leaves them.
    const std::uint64_t region[6] = {0, 0, 0, 3, 1, static_cast<std::uint64_t>(n)};
    env.sets->write_set_region(set, values.data(), region, 6);
}

// One Newton-Euler step from the previous segment of the chain to the current one.
bool solve_segment(const call_environment& env, group_handle segments, const std::string& previous_name,
                   const std::string& current_name, const std::array<float, 3>& gravity)
{
    // Neither handle is checked after retrieval: the caller must have made sure that both segments
    // exist, as walk_chain does.
    group_handle previous = nullptr;
    group_handle current = nullptr;
    env.groups->retrieve_group(&previous, segments, previous_name.c_str());
    env.groups->retrieve_group(&current, segments, current_name.c_str());
    // The inputs in the order they are looked up; the first that cannot be used ends the step.
    struct input
    {
        group_handle group;
        const std::string& segment;
        const char* name;
        std::int64_t columns;
    };
    // The position in this table is the index used for found and values below, so reordering a row
    // means changing the assignments to inputs as well. Only the inertia has 3 columns.
    const std::array<input, 9> inputs_wanted {{
        {previous, previous_name, "F_Proximal", 1},
        {previous, previous_name, "M_Proximal", 1},
        {previous, previous_name, "p_Proximal", 1},
        {current, current_name, "p_Proximal", 1},
        {current, current_name, "p_COM", 1},
        {current, current_name, "I_COM", 3},
        {current, current_name, "a_COM", 1},
        {current, current_name, "omega_SCS", 1},
        {current, current_name, "alpha_SCS", 1},
    }};
    // Starting at 0 lets the previous segment's F_Proximal fix the sample count that the other
    // eight sets must share.
    std::int64_t n = 0;
    std::array<dynamics_set, 9> found;
    for (std::size_t k = 0; k < found.size(); ++k)
    {
        const input& wanted = inputs_wanted[k];
        // From the second pair of a chain on, F_Proximal and M_Proximal of the previous segment
        // are the sets the preceding step created.
        const std::optional<dynamics_set> set = find_dynamics_set(env, n, wanted.group, wanted.segment, wanted.name, 3, wanted.columns);
        if (!set)
            return false;
        found[k] = *set;
    }
    if (!env.groups->exists_attribute(current, "Mass"))
    {
        env.add_message("No attribute found with the name 'Mass' for the segment '%s'", current_name.c_str());
        return false;
    }

    // Read and computed before any set is made, so that a run short of memory leaves nothing
    // half-written.
    std::array<std::vector<float>, 9> values;
    for (std::size_t k = 0; k < found.size(); ++k)
        values[k] = read_trailing_block(env, found[k].set, found[k].dimensions);
    // The inputs only borrow pointers into values, so values must stay alive and unresized until
    // solve_segment_dynamics returns.
    segment_dynamics_inputs inputs;
    inputs.samples = n;
    inputs.previous_force = values[0].data();
    inputs.previous_moment = values[1].data();
    inputs.previous_point = values[2].data();
    inputs.proximal_point = values[3].data();
    inputs.centre_of_mass = values[4].data();
    inputs.inertia = values[5].data();
    inputs.acceleration = values[6].data();
    inputs.angular_velocity = values[7].data();
    inputs.angular_acceleration = values[8].data();
    inputs.mass = env.groups->read_attribute_float32(current, "Mass");
    inputs.gravity = gravity;
    const segment_wrench wrench = solve_segment_dynamics(inputs);

    // Both sets are created before either is filled, so a failure on the second leaves the first
    // without values.
    const auto results = create_result_sets<2>(env, current, current_name, {"F_Proximal", "M_Proximal"}, n);
    if (!results)
        return false;
    env.sets->create_attribute_string((*results)[0], "MetricType", "Force");
    env.sets->create_attribute_string((*results)[1], "MetricType", "Moment");
    // Without a usable pose the results only lack their time attributes.
    std::int64_t pose_samples = n;
    // pose_samples is a copy that starts at n rather than 0, so a pose of another length is
    // refused and n itself cannot change. A refusal adds a message but does not end the step.
    if (const auto pose = find_dynamics_set(env, pose_samples, current, current_name, "T_SCS", 4, 4))
        copy_attributes(pose->set, *results, env.engine, time_attributes);
    write_vector_sequence(env, (*results)[0], wrench.proximal_force, n);
    write_vector_sequence(env, (*results)[1], wrench.proximal_moment, n);

    // The proximal results are already written at this point, so the next pair can be solved
    // whether or not the contributions are asked for.
    if (!env.arguments->get_boolean(env.context, "CreateContributionSets"))
        return true;
    // A failure here ends the run, although the proximal sets of this segment stay.
    const auto terms = create_result_sets<6>(env, current, current_name,
                                             {"M_Dynamic", "F_Weight", "F_Dynamic", "M_Distal", "F_Distal", "M_Weight"}, n);
    if (!terms)
        return false;
    // The indices follow the creation order of the names above, not the order of writing: 4 is
    // F_Distal and 0 is M_Dynamic.
    write_vector_sequence(env, (*terms)[4], wrench.distal_force, n);
    write_vector_sequence(env, (*terms)[1], wrench.weight_force, n);
    write_vector_sequence(env, (*terms)[2], wrench.dynamic_force, n);
    write_vector_sequence(env, (*terms)[3], wrench.distal_moment, n);
    write_vector_sequence(env, (*terms)[5], wrench.weight_moment, n);
    write_vector_sequence(env, (*terms)[0], wrench.dynamic_moment, n);
    return true;
}

// "GravityMagnitude" times the first three values of "GravityDirection"; version 2.0.0 turns a
// null product into the magnitude along "GlobalVerticalAxis". None after a message for an
// invalid axis.
std::optional<std::array<float, 3>> gravity_vector(const call_environment& env, dynamics_version version)
{
    plugins::owned_array direction;
    env.arguments->get_number_list(direction.get(), env.context, "GravityDirection");
    const std::vector<double> values = direction.values<double>();
    const double magnitude = env.arguments->get_number(env.context, "GravityMagnitude");
    std::array<float, 3> gravity {0.0f, 0.0f, 0.0f};
    // Components absent from a short list stay 0, and values after the third are ignored.
    // Magnitude 9.81 with [0, 0, -1] gives (0, 0, -9.81).
    for (std::size_t k = 0; k < 3 && k < values.size(); ++k)
        gravity[k] = static_cast<float>(magnitude * values[k]);
    // The test is on the product, so a zero magnitude counts as null just as a zero direction
    // does.
    const bool null = std::all_of(gravity.begin(), gravity.end(), [](float g) { return g == 0.0f; });
    if (version == dynamics_version::first || !null)
        return gravity;
    // The axis text is parsed only on this path: an invalid one goes unnoticed while the direction
    // gives a non-null gravity.
    const std::optional<std::array<float, 3>> axis = parse_vertical_axis(text_argument(env, "GlobalVerticalAxis"));
    if (!axis)
    {
        env.add_message("Invalid GlobalVerticalAxis. Must be [+/-][X/Y/Z].");
        return std::nullopt;
    }
    // "-Y" with 9.81 gives -9.81 in the second component. If the magnitude was the null factor,
    // the result is still null.
    for (std::size_t k = 0; k < 3; ++k)
        gravity[k] = (*axis)[k] * static_cast<float>(magnitude);
    return gravity;
}

// Walks one chain; false when a step failed, which ends the run. Problems with the chain itself
// are warned about and leave it.
bool walk_chain(const call_environment& env, group_handle chains, const std::string& chain, group_handle segments,
                group_handle destination_segments, const std::array<float, 3>& gravity)
{
    if (!env.groups->exists_group(chains, chain.c_str()))
    {
        env.warning("No chain named '%s' in the Chains group", chain.c_str());
        return true;
    }
    group_handle group = nullptr;
    env.groups->retrieve_group(&group, chains, chain.c_str());
    if (!env.groups->exists_attribute(group, "Definition"))
    {
        env.warning("No attribute 'Definition' in the chain '%s'", chain.c_str());
        return true;
    }
    plugins::owned_array definition_record(plugins::owned_array::kind::texts);
    env.groups->read_attribute_string_array(definition_record.get(), group, "Definition");
    const std::vector<std::string> definition = definition_record.texts();
    // A step needs a pair, so a single name has nothing to solve.
    if (definition.size() < 2)
    {
        env.warning("At least 2 segments must be listed in the chain '%s' with the first one fully defined (e.g. the ground)",
                    chain.c_str());
        return true;
    }
    // Each name but the first is solved from the one before it: ground, foot, shank gives ground
    // to foot, then foot to shank. Writing i + 1 < size avoids the unsigned wrap that size - 1
    // would have on an empty list.
    for (std::size_t i = 0; i + 1 < definition.size(); ++i)
    {
        const std::string& previous = definition[i];
        const std::string& current = definition[i + 1];
        // Both names are checked before solve_segment retrieves them. A gap stops this chain only,
        // and the pairs solved before it keep their results.
        for (const std::string* name : {&previous, &current})
            if (!env.groups->exists_group(segments, name->c_str()))
            {
                env.warning("Missing segment '%s' in the chain '%s'. Impossible to continue the computation for this chain",
                            name->c_str(), chain.c_str());
                return true;
            }
        retrieve_or_create_group(env, destination_segments, current.c_str());
        if (!solve_segment(env, segments, previous, current, gravity))
            return false;
    }
    return true;
}

bool run_body_dynamics(const call_environment& env, dynamics_version version)
{
    // Groups and gravity are all settled before the first chain, so a failure in any of them ends
    // the run before a result set is made.
    const std::optional<segments_of> source = source_segments(env);
    if (!source)
        return false;
    const std::optional<group_handle> chains = retrieve_or_create_group(env, source->group, "Chains");
    if (!chains)
        return false;
    const std::optional<segments_of> destination = destination_segments(env);
    if (!destination)
        return false;
    const std::optional<std::array<float, 3>> gravity = gravity_vector(env, version);
    if (!gravity)
        return false;

    plugins::owned_array names(plugins::owned_array::kind::texts);
    env.arguments->get_string_list(names.get(), env.context, "Chains");
    // Chains run in the listed order, so one may start from a segment that an earlier one has
    // solved. An empty list succeeds without computing anything.
    for (const std::string& chain : names.texts())
        if (!walk_chain(env, *chains, chain, source->segments, destination->segments, *gravity))
            return false;
    return true;
}

} // namespace

void declare_body_dynamics_v1(context_handle context, engine_call_function engine)
{
    // The names before the colons are the ones the code above asks for as text, so both must
    // change together. GlobalVerticalAxis is left out because this version returns from
    // gravity_vector before reading it.
    declare_properties(context, engine,
                       {{"SourceGroup: string", true},
                        {"DestinationGroup: string", true},
                        {"GravityDirection: list(number) >= 3", true},
                        {"GravityMagnitude: number = 9.81", true},
                        {"Chains: list(string)", true},
                        {"CreateContributionSets: boolean = false", false}});
}

bool run_body_dynamics_v1(context_handle context, engine_call_function engine)
{
    return run_guarded(context, engine, "classical-mechanics.body-dynamics@1.0.0",
                       [](const call_environment& env) { return run_body_dynamics(env, dynamics_version::first); });
}

void declare_body_dynamics_v2(context_handle context, engine_call_function engine)
{
    // The zero default of GravityDirection makes the product null, so leaving the direction out
    // selects the gravity along GlobalVerticalAxis.
    declare_properties(context, engine,
                       {{"SourceGroup: string", true},
                        {"DestinationGroup: string", true},
                        {"GravityDirection: list(number) >= 3 = [0, 0, 0]", true},
                        {"GlobalVerticalAxis: string", true},
                        {"GravityMagnitude: number = 9.81", true},
                        {"Chains: list(string)", true},
                        {"CreateContributionSets: boolean = false", false}});
}

bool run_body_dynamics_v2(context_handle context, engine_call_function engine)
{
    // Only the identifier and the enumerator differ from the first version's entry point, so a
    // change in run_body_dynamics reaches both.
    return run_guarded(context, engine, "classical-mechanics.body-dynamics@2.0.0",
                       [](const call_environment& env) { return run_body_dynamics(env, dynamics_version::second); });
}

} // namespace ostrana::classical_mechanics
