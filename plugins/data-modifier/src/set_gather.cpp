// "data-modifier.set-gather": gathers, for each parameter, the per-trial parameter sets of several
// groups into two reference sets of the destination, without copying data. "Experiments" gets one
// reference per experiment of every source (its slice at that position of the last dimension),
// "Selected" one per entry of every source's "Selected" set, in the same order. Every shape is
// checked before anything is selected from a source, so the two lists stay in step.
#include "callables.h"
#include "engine_session.h"
#include "store_paths.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrana::data_modifier {

namespace {

using selection_handle = ostrana::data_selection_contextualized*;
using ll = long long;

struct source_group
{
    std::string path; // from the root, for messages
    group_handle handle;
};

// The selections gathered for one parameter, kept in step.
struct gathered_references
{
    std::vector<selection_handle> experiments;
    std::vector<selection_handle> selected;
};

using plugins::member_kinds;

// Every child group of parent, in the store's order, also beside links that lead nowhere (each
// named in a warning); false after the message when they cannot be told.
bool append_children(const engine_session& session, group_handle parent, const std::string& parent_path,
                     std::vector<source_group>& sources)
{
    const std::optional<plugins::group_members> children =
        session.members_to_act_on(parent, parent_path, member_kinds::groups, "it was left out of the gathered sources");
    if (!children)
        return false;
    for (const std::string& name : children->groups)
        sources.push_back({child_path(parent_path, name), session.retrieve_group(parent, name)});
    return true;
}

// The groups of "SourceGroups" that exist; without any, the reductions then analyses of every trial.
// None after a message when a group to list cannot be listed.
std::optional<std::vector<source_group>> gather_source_groups(const engine_session& session, group_handle root)
{
    std::vector<source_group> sources;
    const std::vector<std::string> paths = session.texts("SourceGroups");
    if (!paths.empty())
    {
        for (const std::string& path : paths)
            if (session.has_group(root, path))
                sources.push_back({path, session.retrieve_group(root, path)});
        return sources;
    }

    const group_handle trials = session.retrieve_or_create_group(root, "Trials");
    const std::optional<plugins::group_members> trial_groups =
        session.members_to_act_on(trials, "Trials", member_kinds::groups, "it was left out of the gathered trials");
    if (!trial_groups)
        return std::nullopt;
    for (const std::string& trial_name : trial_groups->groups)
    {
        const group_handle trial = session.retrieve_group(trials, trial_name);
        const std::string trial_path = child_path("Trials", trial_name);
        const bool reductions = session.has_group(trial, "Reductions");
        const bool analyses = session.has_group(trial, "Analyses");
        if (!reductions && !analyses)
            session.log().warning("Trial group '%s' has no Reductions or Analyses subgroup", trial_name.c_str());
        for (const auto& [present, name] : {std::pair{reductions, "Reductions"}, std::pair{analyses, "Analyses"}})
            if (present && !append_children(session, session.retrieve_group(trial, name), child_path(trial_path, name),
                                            sources))
                return std::nullopt;
    }
    return sources;
}

// "ParametersList", or the child groups of the first source's "Parameters" group (none without
// one); none after a message when that group cannot be listed.
std::optional<std::vector<std::string>> gather_parameter_names(const engine_session& session,
                                                               const source_group& first)
{
    std::vector<std::string> names = session.texts("ParametersList");
    if (!names.empty())
        return names;
    const group_handle parameters = session.retrieve_group(first.handle, "Parameters");
    if (!session.valid(parameters))
        return names;
    const std::optional<plugins::group_members> listed =
        session.members_to_act_on(parameters, child_path(first.path, "Parameters"), member_kinds::groups,
                                  "it was left out of the gathered parameters");
    if (!listed)
        return std::nullopt;
    return listed->groups;
}

// Appends the experiments of one source to the references, or tells why the source is skipped.
void gather_from_source(const engine_session& session, const source_group& source, const std::string& parameter,
                        gathered_references& references)
{
    if (!session.has_group(source.handle, "Parameters"))
    {
        session.log().warning("Source group has no Parameters subgroup.");
        return;
    }
    const group_handle parameters = session.retrieve_group(source.handle, "Parameters");
    if (!session.has_group(parameters, parameter))
    {
        session.log().warning("Parameter '%s' does not exist in trial group.", parameter.c_str());
        return;
    }
    const group_handle group = session.retrieve_group(parameters, parameter);
    if (!session.has_set(group, "Experiments"))
    {
        session.log().error("Parameter contains no 'Experiments' set.");
        return;
    }
    if (!session.has_set(group, "Selected"))
    {
        session.log().error("Parameter contains no 'Selected' set.");
        return;
    }
    const set_handle experiments = session.retrieve_set(group, "Experiments");
    const set_handle selected = session.retrieve_set(group, "Selected");
    const std::vector<std::int64_t> extents = session.shape(experiments);
    for (const std::int64_t extent : extents)
        if (extent == -1)
            return; // references to blocks of different extents: no common slice to take
    const std::vector<std::int64_t> selected_extents = session.shape(selected);
    for (const auto& [name, shape] : {std::pair{"Experiments", &extents}, std::pair{"Selected", &selected_extents}})
        if (shape->empty())
        {
            session.log().error("Parameter '%s' of the source group '%s' is skipped: its '%s' set has no dimension "
                                "to select along",
                                parameter.c_str(), source.path.c_str(), name);
            return;
        }
    const std::int64_t taken = selected_extents.front();
    if (taken > extents.back())
    {
        session.log().error("Parameter '%s' of the source group '%s' is skipped: its 'Selected' set has %lld entries "
                            "but its 'Experiments' set only %lld experiments",
                            parameter.c_str(), source.path.c_str(), static_cast<ll>(taken),
                            static_cast<ll>(extents.back()));
        return;
    }

    // Experiment i: offsets 0 but the last, i; counts the extents but the last, 1.
    const std::size_t n = extents.size();
    std::vector<std::uint64_t> slice(2 * n, 0);
    for (std::size_t j = 0; j + 1 < n; ++j)
        slice[n + j] = static_cast<std::uint64_t>(extents[j]);
    slice[2 * n - 1] = 1;
    // Entry i of "Selected": offset i on its first dimension, the whole of any other.
    const std::size_t m = selected_extents.size();
    std::vector<std::uint64_t> entry(2 * m, 0);
    entry[m] = 1;
    for (std::size_t j = 1; j < m; ++j)
        entry[m + j] = static_cast<std::uint64_t>(selected_extents[j]);

    for (std::int64_t i = 0; i < taken; ++i)
    {
        slice[n - 1] = static_cast<std::uint64_t>(i);
        selection_handle experiment = nullptr;
        session.sets().select(&experiment, experiments, slice.data(), slice.size());
        references.experiments.push_back(experiment);
        entry[0] = static_cast<std::uint64_t>(i);
        selection_handle choice = nullptr;
        session.sets().select(&choice, selected, entry.data(), entry.size());
        references.selected.push_back(choice);
    }
}

// One reference set of the parameter group; a set left by an earlier run stays as it was.
bool make_references(const engine_session& session, group_handle group, const std::string& parameter,
                     const char* name, const std::vector<selection_handle>& selections)
{
    set_handle set = nullptr;
    session.sets().create_set_references(&set, group, name, selections.data(), selections.size());
    if (session.valid(set))
        return true;
    if (session.has_set(group, name))
    {
        session.log().warning("The parameter '%s' already holds a gathered '%s' set; it is left as it was",
                              parameter.c_str(), name);
        return true;
    }
    return session.fail("The gathered '%s' set of the parameter '%s' could not be created", name, parameter.c_str());
}

bool set_gather(const engine_session& session)
{
    const group_handle root = session.root();
    const std::optional<std::vector<source_group>> found = gather_source_groups(session, root);
    if (!found)
        return false;
    const std::vector<source_group>& sources = *found;
    if (sources.empty())
        return session.fail("No valid source groups.");

    const std::string destination_path = session.text("DestinationGroup");
    if (destination_path.empty())
        return session.fail("No '%s' argument found", "DestinationGroup");
    // Before anything is written, so that a group that cannot be listed changes nothing.
    const std::optional<std::vector<std::string>> parameter_names = gather_parameter_names(session, sources.front());
    if (!parameter_names)
        return false;
    const group_handle destination = session.retrieve_or_create_group(root, destination_path);
    if (destination == nullptr)
        return session.fail("No valid destination_group");
    const group_handle parameters = session.retrieve_or_create_group(destination, "Parameters");
    if (parameters == nullptr)
        return false;

    bool complete = true;
    for (const std::string& parameter : *parameter_names)
    {
        gathered_references references;
        for (const source_group& source : sources)
            gather_from_source(session, source, parameter, references);
        const group_handle group = session.create_group(parameters, parameter);
        if (!session.valid(group))
        {
            complete = session.fail("Error to create the group '%s'", parameter.c_str());
            continue;
        }
        // Both are asked for, so that a failure of the first still leaves the second made.
        const bool experiments = make_references(session, group, parameter, "Experiments", references.experiments);
        const bool selected = make_references(session, group, parameter, "Selected", references.selected);
        complete = complete && experiments && selected;
    }
    return complete;
}

} // namespace

void declare_set_gather_properties(callable_context* context, engine_function engine)
{
    static constexpr property properties[] = {
        {"SourceGroups: list(string)", true},
        {"DestinationGroup: string", true},
        {"ParametersList: list(string)", true},
    };
    declare_properties(context, engine, set_gather_identifier, properties);
}

bool run_set_gather(callable_context* context, engine_function engine)
{
    return run_session(context, engine, set_gather_identifier, &set_gather);
}

} // namespace ostrana::data_modifier
