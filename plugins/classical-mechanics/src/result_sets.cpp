// Marks, checks, removals and writes of result sets.
#include "result_sets.h"

#include "engine_helpers.h"
#include "sequence_sets.h"

#include <ostrana/plugins/engine_arrays.h>
#include <ostrana/plugins/group_members.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ostrana::classical_mechanics {
namespace {

std::vector<std::uint64_t> whole_region(std::span<const std::int64_t> dimensions)
{
    std::vector<std::uint64_t> region(2 * dimensions.size(), 0);
    for (std::size_t i = 0; i < dimensions.size(); ++i)
        region[dimensions.size() + i] = static_cast<std::uint64_t>(dimensions[i]);
    return region;
}

// The set's type as the engine tells it; 0 when it cannot.
std::uint8_t stored_type(const call_environment& env, set_handle set)
{
    return env.typed_sets != nullptr ? env.typed_sets->set_type(set) : 0;
}

// A set of float32 values of its own: what is written into a set of references lands in the
// sets it refers to, and a set of another type would round or clip the results.
bool holds_float_values(const call_environment& env, set_handle set)
{
    return stored_type(env, set) == OSTRANA_ELEMENT_FLOAT32;
}

// The same rank and all but the last (the sample count) of the dimensions.
bool same_layout(std::span<const std::int64_t> existing, std::span<const std::int64_t> dimensions)
{
    return existing.size() == dimensions.size() && !dimensions.empty() &&
           std::equal(dimensions.begin(), dimensions.end() - 1, existing.begin());
}

std::string shape_text(std::span<const std::int64_t> dimensions, bool last_is_n)
{
    std::string text = "(";
    for (std::size_t i = 0; i < dimensions.size(); ++i)
    {
        if (i > 0)
            text += ", ";
        text += last_is_n && i + 1 == dimensions.size() ? "N" : std::to_string(dimensions[i]);
    }
    return text + ")";
}

std::vector<std::string> attribute_names(const call_environment& env, void* object)
{
    plugins::owned_array listed(plugins::owned_array::kind::texts);
    env.sets->list_attributes_name(listed.get(), object);
    return listed.texts();
}

// What holds a result's name.
struct standing
{
    enum class kind
    {
        nothing,
        own_set,   // a set bearing this callable's mark
        other_set, // a set without it
        group,
        set_on_path, // a set where one of the name's groups would go
    };
    kind what = kind::nothing;
    set_handle set = nullptr; // own_set, other_set
    std::string blocker;      // set_on_path: the set's path below the output's group
};

standing what_stands(const call_environment& env, group_handle group, const std::string& name)
{
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
    {
        const std::string path = name.substr(0, slash);
        if (env.sets->exists_set(group, path.c_str()))
            return {standing::kind::set_on_path, nullptr, path};
    }
    if (env.sets->exists_set(group, name.c_str()))
    {
        standing found {standing::kind::other_set, nullptr, {}};
        env.sets->retrieve_set(&found.set, group, name.c_str());
        if (is_valid_set(env, found.set) && bears_result_mark(env, found.set))
            found.what = standing::kind::own_set;
        return found;
    }
    if (env.groups->exists_group(group, name.c_str()))
        return {standing::kind::group, nullptr, {}};
    return {};
}

// The text that shows a path which begins the output's name, as the output's own is shown.
std::string shown_prefix(const output_set& output, const std::string& prefix)
{
    const std::size_t tail = output.name.size() - prefix.size();
    if (!output.shown_as.ends_with(output.name))
        return prefix;
    return output.shown_as.substr(0, output.shown_as.size() - tail);
}

// A user's set never changes: what holds the output's name without this callable's mark stays,
// and the result is not written.
void warn_left_at_output(const call_environment& env, const output_set& output, const standing& found)
{
    const char* shown = output.shown_as.c_str();
    switch (found.what)
    {
    case standing::kind::other_set:
        env.warning("The set '%s' was left as it is and this run's result was not written there: the set does not bear "
                    "the mark of this callable (the attribute '%s' = '%s'), so it may be a user's (remove it to have "
                    "the result written; results of versions of the plug-in before the mark bear none)",
                    shown, result_mark, env.identifier);
        break;
    case standing::kind::group:
        env.warning("The group '%s' was left as it is and this run's result was not written there: it holds the "
                    "result's name (remove it to have the result written)",
                    shown);
        break;
    case standing::kind::set_on_path:
        env.warning("The set '%s' was left as it is and this run's result '%s' was not written: the set holds the name "
                    "of the result's group (remove it to have the result written)",
                    shown_prefix(output, found.blocker).c_str(), shown);
        break;
    case standing::kind::nothing:
    case standing::kind::own_set: break;
    }
}

// Why this callable's set at the output's name cannot be taken over on an engine that cannot
// remove: it must be float32 values of its own (what is written into a set of references lands in
// the sets it refers to, and a set of another type would round or clip the results) of the
// result's rank and leading dimensions, and hold no attribute the run would not give it (it would
// stay beside this run's values). Empty when it can.
std::vector<std::string> takeover_obstacles(const call_environment& env, const output_set& output, set_handle set)
{
    const std::string& shown = output.shown_as;
    if (!holds_float_values(env, set))
        return {"Impossible to update the set '" + shown + "': " +
                (stored_type(env, set) > OSTRANA_ELEMENT_STRING ? "it refers to values of other sets"
                                                                : "its values are not float32") +
                " (remove it to run again)"};
    const std::vector<std::int64_t> existing = set_dimensions(env, set);
    if (!same_layout(existing, output.dimensions))
        return {"Impossible to update the set '" + shown + "': its shape " + shape_text(existing, false) +
                " is not the result's " + shape_text(output.dimensions, true) + " (remove it to run again)"};
    std::vector<std::string> obstacles;
    for (const std::string& attribute : attribute_names(env, set))
        if (attribute != result_mark &&
            std::find(output.attributes.begin(), output.attributes.end(), attribute) == output.attributes.end())
            obstacles.push_back("The set '" + shown + "' holds the attribute '" + attribute +
                                "', which this run does not give it (remove the attribute to run again)");
    return obstacles;
}

std::string quoted_list(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "'" : ", '") + name + "'";
    return text;
}

// Says what the run changed before it stopped.
void report_changes(const call_environment& env)
{
    if (env.written.empty() && env.removed.empty())
        return;
    std::string text = "Before it stopped, this run";
    if (!env.written.empty())
        text += (env.written.size() == 1 ? " wrote the set " : " wrote the sets ") + quoted_list(env.written);
    if (!env.removed.empty())
        text += std::string(env.written.empty() ? "" : " and") +
                (env.removed.size() == 1 ? " removed the set " : " removed the sets ") + quoted_list(env.removed);
    env.add_message("%s", text.c_str());
}

// The name's parent path below its group ("" for a name of one link).
std::string parent_path(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

group_handle parent_group(const call_environment& env, const absent_output& absent)
{
    const std::string path = parent_path(absent.name);
    if (path.empty())
        return absent.group;
    group_handle parent = nullptr;
    env.groups->retrieve_group(&parent, absent.group, path.c_str());
    return parent;
}

// The stored objects of the input groups, known by their keys.
class input_groups
{
public:
    input_groups(const call_environment& env, std::span<const group_handle> groups) : env_(env), groups_(groups) {}

    // Whether the group is one of them, however it was reached; true when that cannot be told.
    bool holds(group_handle group)
    {
        if (!keys_)
        {
            keys_.emplace();
            for (const group_handle input : groups_)
                if (std::array<std::uint64_t, 2> key {}; env_.groups_v4->object_key(input, key.data()))
                    keys_->insert(key);
        }
        std::array<std::uint64_t, 2> key {};
        return group == nullptr || !env_.groups_v4->object_key(group, key.data()) || keys_->contains(key);
    }

private:
    const call_environment& env_;
    std::span<const group_handle> groups_;
    std::optional<std::set<std::array<std::uint64_t, 2>>> keys_;
};

// Whether the group holds no link at all (one that leads nowhere is the user's too) and no
// attribute but the allowed ones. A group whose listings come back empty on an engine that cannot
// name its links may hold such a link: it is left, after a warning naming it.
bool is_empty_group(const call_environment& env, group_handle group, const std::string& shown_as,
                    const std::vector<std::string>& allowed)
{
    const plugins::group_members members =
        plugins::list_members({env.groups, env.sets, env.groups_v5}, group, plugins::member_kinds::both);
    if (!members.known)
        env.warning("The group '%s' was left as it is although this run's removals may have emptied it: this engine "
                    "cannot name its links, so it cannot tell an empty group from one holding a link that leads "
                    "nowhere",
                    shown_as.c_str());
    if (!members.holds_nothing())
        return false;
    const std::vector<std::string> attributes = attribute_names(env, group);
    return std::all_of(attributes.begin(), attributes.end(), [&allowed](const std::string& attribute) {
        return std::find(allowed.begin(), allowed.end(), attribute) != allowed.end();
    });
}

// Removes the earlier results, then the groups they leave empty that the run does not use (never
// one of the source's segment groups, which a fresh run has too).
bool remove_earlier_results(const call_environment& env, std::span<const absent_output* const> earlier,
                            std::span<const output_set> outputs, std::span<const group_handle> inputs)
{
    for (const absent_output* absent : earlier)
    {
        if (!env.groups_v4->remove_link(absent->group, absent->name.c_str()))
        {
            env.add_message("Impossible to remove the set '%s', which an earlier run left and this run does not give",
                            absent->shown_as.c_str());
            report_changes(env);
            return false;
        }
        env.removed.push_back(absent->shown_as);
        env.warning("The set '%s', which an earlier run left, was removed: this run gives it no result",
                    absent->shown_as.c_str());
    }
    input_groups input_objects(env, inputs);
    // Several removed results may share their group, which is looked at once.
    std::set<std::pair<group_handle, std::string>> looked_at;
    for (const absent_output* absent : earlier)
    {
        const std::string path = parent_path(absent->name);
        const bool written_into = std::any_of(outputs.begin(), outputs.end(), [&](const output_set& output) {
            return output.group == absent->group && parent_path(output.name) == path;
        });
        if (!absent->group_unused || path.empty() || written_into || !looked_at.emplace(absent->group, path).second ||
            !env.groups->exists_group(absent->group, path.c_str()))
            continue;
        const group_handle parent = parent_group(env, *absent);
        if (!input_objects.holds(parent) &&
            is_empty_group(env, parent, parent_path(absent->shown_as), absent->group_attributes))
            env.groups_v4->remove_link(absent->group, path.c_str());
    }
    return true;
}

// Resizes the set to the dimensions when its sample count (its last dimension) differs; false when
// the store would refuse (a set of fixed extents, which another writer may have made), and the
// set is then made anew. An engine that tells what a resize would meet is asked first, so that a
// refusal the run gets around is not logged as an error; an older one is simply tried.
bool resize_to(const call_environment& env, set_handle set, std::span<const std::int64_t> dimensions)
{
    if (set_dimensions(env, set).back() == dimensions.back())
        return true;
    std::vector<std::uint64_t> extent(dimensions.begin(), dimensions.end());
    const auto* sets_v4 = static_cast<const data_set_api_v4*>(env.engine(engine_api_id::data_set_v4));
    if (sets_v4 != nullptr && sets_v4->resize_refusal(set, extent.data(), extent.size()) != OSTRANA_RESIZE_ACCEPTED)
        return false;
    env.sets->resize_set(set, extent.data(), extent.size());
    return set_dimensions(env, set) == std::vector<std::int64_t>(dimensions.begin(), dimensions.end());
}

bool remove_attributes(const call_environment& env, set_handle set)
{
    for (const std::string& attribute : attribute_names(env, set))
        if (!env.groups_v4->remove_attribute(set, attribute.c_str()))
            return false;
    return true;
}

set_handle create_output(const call_environment& env, const output_set& output)
{
    set_handle created = nullptr;
    env.sets->create_set(&created, output.group, output.name.c_str(), output.dimensions.data(),
                         output.dimensions.size());
    return is_valid_set(env, created) ? created : nullptr;
}

// This callable's set at the output's name, ready for the result: taken over whole when it holds
// float32 values of the result's layout (resized, without the attributes an earlier run or another
// callable gave it), else, or when the store cannot resize it, removed and made anew. None when
// neither can be done; on an engine that cannot remove, takeover_obstacles found nothing.
set_handle renew_own_set(const call_environment& env, const output_set& output, set_handle set)
{
    const bool removable = env.groups_v4 != nullptr;
    if (holds_float_values(env, set) && same_layout(set_dimensions(env, set), output.dimensions) &&
        resize_to(env, set, output.dimensions))
        return !removable || remove_attributes(env, set) ? set : nullptr;
    if (!removable || !env.groups_v4->remove_link(output.group, output.name.c_str()))
        return nullptr;
    set_handle created = create_output(env, output);
    if (created == nullptr)
        env.removed.push_back(output.shown_as);
    return created;
}

} // namespace

std::vector<std::string> attributes_present(const call_environment& env, set_handle set,
                                            std::span<const char* const> names)
{
    std::vector<std::string> present;
    for (const char* name : names)
        if (env.sets->exists_attribute(set, name))
            present.emplace_back(name);
    return present;
}

bool bears_result_mark(const call_environment& env, set_handle set)
{
    if (*env.identifier == '\0' || !env.sets->exists_attribute(set, result_mark) ||
        env.sets->attribute_base_type(set, result_mark) != OSTRANA_ELEMENT_STRING)
        return false;
    plugins::owned_array mark;
    env.sets->read_attribute_string(mark.get(), set, result_mark);
    return mark.text() == env.identifier;
}

bool prepare_outputs(const call_environment& env, std::span<const output_set> outputs,
                     std::span<const absent_output> absent, std::span<const group_handle> inputs)
{
    std::vector<std::string> refusals;
    if (env.groups_v4 == nullptr)
        for (const output_set& output : outputs)
            if (const standing found = what_stands(env, output.group, output.name);
                found.what == standing::kind::own_set)
                for (std::string& obstacle : takeover_obstacles(env, output, found.set))
                    refusals.push_back(std::move(obstacle));

    std::vector<const absent_output*> earlier;
    std::vector<const absent_output*> left;
    std::set<std::pair<group_handle, std::string>> judged;
    for (const absent_output& name : absent)
    {
        const bool written_now = std::any_of(outputs.begin(), outputs.end(), [&name](const output_set& output) {
            return output.group == name.group && output.name == name.name;
        });
        // A segment listed twice leaves its name absent twice.
        if (written_now || !judged.emplace(name.group, name.name).second ||
            !env.sets->exists_set(name.group, name.name.c_str()))
            continue;
        set_handle set = nullptr;
        env.sets->retrieve_set(&set, name.group, name.name.c_str());
        if (!is_valid_set(env, set) || !bears_result_mark(env, set))
            left.push_back(&name);
        else if (env.groups_v4 == nullptr)
            refusals.push_back("Impossible to remove the set '" + name.shown_as +
                               "', which an earlier run of this callable wrote and this run gives no result: the "
                               "engine cannot remove a set (remove it to run again)");
        else
            earlier.push_back(&name);
    }
    if (!refusals.empty())
    {
        for (const std::string& refusal : refusals)
            env.add_message("%s", refusal.c_str());
        return false;
    }
    for (const absent_output* name : left)
        env.warning("The set '%s' was left as it is although this run gives it no result: it does not bear the mark of "
                    "this callable (the attribute '%s' = '%s'), so it may be a user's (remove it if an earlier run "
                    "left it; results of versions of the plug-in before the mark bear none)",
                    name->shown_as.c_str(), result_mark, env.identifier);
    return remove_earlier_results(env, earlier, outputs, inputs);
}

bool write_output_set(const call_environment& env, const output_set& output, const float* values,
                      const std::function<void(set_handle)>& describe)
{
    const standing found = what_stands(env, output.group, output.name);
    set_handle set = nullptr;
    switch (found.what)
    {
    case standing::kind::other_set:
    case standing::kind::group:
    case standing::kind::set_on_path: warn_left_at_output(env, output, found); return true;
    case standing::kind::own_set:
        if (env.groups_v4 == nullptr)
            if (const std::vector<std::string> obstacles = takeover_obstacles(env, output, found.set); !obstacles.empty())
            {
                for (const std::string& obstacle : obstacles)
                    env.add_message("%s", obstacle.c_str());
                report_changes(env);
                return false;
            }
        set = renew_own_set(env, output, found.set);
        break;
    case standing::kind::nothing: set = create_output(env, output); break;
    }
    if (set == nullptr)
    {
        env.add_message("Impossible to create or update the set '%s'", output.shown_as.c_str());
        report_changes(env);
        return false;
    }
    const bool empty =
        std::any_of(output.dimensions.begin(), output.dimensions.end(), [](std::int64_t d) { return d == 0; });
    if (!empty)
    {
        const std::vector<std::uint64_t> region = whole_region(output.dimensions);
        env.sets->write_set_region(set, values, region.data(), region.size());
    }
    describe(set);
    // Last, so that the attributes a run gives keep their order.
    env.sets->create_attribute_string(set, result_mark, env.identifier);
    env.written.push_back(output.shown_as);
    return true;
}

void describe_output_set(const call_environment& env, set_handle set, set_handle time_source, const char* metric)
{
    copy_attributes(time_source, std::span(&set, 1), env.engine, time_attributes);
    env.sets->create_attribute_string(set, "MetricType", metric);
}

} // namespace ostrana::classical_mechanics
