// Checks, removals and writes of result sets.
#include "result_sets.h"

#include "engine_helpers.h"
#include "sequence_sets.h"

#include <ostrana/plugins/engine_arrays.h>

#include <algorithm>
#include <array>
#include <set>
#include <utility>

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

// Why the name cannot take the result: something of another kind holds it. The message names it
// and says what to remove; none when the name is free or holds a set the result can take over.
std::optional<std::string> output_obstacle(const call_environment& env, group_handle group, const char* name,
                                           const std::string& shown, std::span<const std::int64_t> dimensions)
{
    if (!env.sets->exists_set(group, name))
    {
        if (!env.groups->exists_group(group, name))
            return std::nullopt;
        return "Impossible to create the set '" + shown + "': a group holds that name (remove it to run again)";
    }
    set_handle set = nullptr;
    env.sets->retrieve_set(&set, group, name);
    if (!is_valid_set(env, set))
        return "Impossible to create or update the set '" + shown + "'";
    if (!holds_float_values(env, set))
        return "Impossible to update the set '" + shown + "': " +
               (stored_type(env, set) > OSTRANA_ELEMENT_STRING ? "it refers to values of other sets"
                                                               : "its values are not float32") +
               " (remove it to run again)";
    const std::vector<std::int64_t> existing = set_dimensions(env, set);
    if (!same_layout(existing, dimensions))
        return "Impossible to update the set '" + shown + "': its shape " + shape_text(existing, false) +
               " is not the result's " + shape_text(dimensions, true) + " (remove it to run again)";
    return std::nullopt;
}

// Whether the output's name is free or holds a set the result can take over whole; false after
// messages that name it, say why and what to remove.
bool check_output_set(const call_environment& env, const output_set& output)
{
    const char* name = output.name.c_str();
    if (const std::optional<std::string> obstacle =
            output_obstacle(env, output.group, name, output.shown_as, output.dimensions))
    {
        env.add_message("%s", obstacle->c_str());
        return false;
    }
    if (env.groups_v4 != nullptr || !env.sets->exists_set(output.group, name))
        return true;
    // Without a way to remove an attribute, one the run does not give would stay beside its values.
    set_handle set = nullptr;
    env.sets->retrieve_set(&set, output.group, name);
    bool usable = true;
    for (const std::string& attribute : attribute_names(env, set))
        if (std::find(output.attributes.begin(), output.attributes.end(), attribute) == output.attributes.end())
        {
            env.add_message("The set '%s' holds the attribute '%s', which this run does not give it (remove the "
                            "attribute to run again)",
                            output.shown_as.c_str(), attribute.c_str());
            usable = false;
        }
    return usable;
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

// What becomes of a set found at an absent name.
enum class earlier_set
{
    none,
    removed,
    kept_as_input,
    kept_as_other,
    kept_without_removal,
};

earlier_set judge_absent(const call_environment& env, const absent_output& absent, input_groups& inputs)
{
    if (!env.sets->exists_set(absent.group, absent.name.c_str()))
        return earlier_set::none;
    if (env.groups_v4 == nullptr)
        return earlier_set::kept_without_removal;
    if (inputs.holds(parent_group(env, absent)))
        return earlier_set::kept_as_input;
    set_handle set = nullptr;
    env.sets->retrieve_set(&set, absent.group, absent.name.c_str());
    std::vector<std::int64_t> layout = absent.layout;
    layout.push_back(0);
    if (!is_valid_set(env, set) || !holds_float_values(env, set) || !same_layout(set_dimensions(env, set), layout))
        return earlier_set::kept_as_other;
    return earlier_set::removed;
}

void warn_kept(const call_environment& env, const absent_output& absent, earlier_set kind)
{
    const char* shown = absent.shown_as.c_str();
    switch (kind)
    {
    case earlier_set::kept_as_input:
        env.warning("The set '%s' was left as it is although this run gives it no result: it lies in a segment group of "
                    "the source, where it may be an input (remove it if an earlier run left it)",
                    shown);
        break;
    case earlier_set::kept_as_other:
        env.warning("The set '%s' was left as it is although this run gives it no result: this callable writes no "
                    "such set (remove it if it should go)",
                    shown);
        break;
    case earlier_set::kept_without_removal:
        env.warning("The set '%s' was left as it is although this run gives it no result: the engine cannot remove "
                    "it (remove it if an earlier run left it)",
                    shown);
        break;
    case earlier_set::none:
    case earlier_set::removed: break;
    }
}

bool is_empty_group(const call_environment& env, group_handle group, const std::vector<std::string>& allowed)
{
    plugins::owned_array groups(plugins::owned_array::kind::texts);
    env.groups->list_group_children_name(groups.get(), group);
    plugins::owned_array sets(plugins::owned_array::kind::texts);
    env.groups->list_set_children_name(sets.get(), group);
    if (groups->num_elements != 0 || sets->num_elements != 0)
        return false;
    const std::vector<std::string> attributes = attribute_names(env, group);
    return std::all_of(attributes.begin(), attributes.end(), [&allowed](const std::string& attribute) {
        return std::find(allowed.begin(), allowed.end(), attribute) != allowed.end();
    });
}

// Removes the earlier results, then the groups they leave empty that the run does not use.
bool remove_earlier_results(const call_environment& env, std::span<const absent_output* const> earlier,
                            std::span<const output_set> outputs)
{
    for (const absent_output* absent : earlier)
    {
        if (!env.groups_v4->remove_link(absent->group, absent->name.c_str()))
        {
            env.add_message("Impossible to remove the set '%s', which an earlier run left and this run does not give",
                            absent->shown_as.c_str());
            return false;
        }
        env.warning("The set '%s', which an earlier run left, was removed: this run gives it no result",
                    absent->shown_as.c_str());
    }
    for (const absent_output* absent : earlier)
    {
        const std::string path = parent_path(absent->name);
        const bool written_into = std::any_of(outputs.begin(), outputs.end(), [&](const output_set& output) {
            return output.group == absent->group && parent_path(output.name) == path;
        });
        if (!absent->group_unused || path.empty() || written_into ||
            !env.groups->exists_group(absent->group, path.c_str()))
            continue;
        const group_handle parent = parent_group(env, *absent);
        if (is_empty_group(env, parent, absent->group_attributes))
            env.groups_v4->remove_link(absent->group, path.c_str());
    }
    return true;
}

// The existing set (which output_obstacle accepted), resized to the dimensions when only its
// sample count (its last dimension) differs, without the attributes an earlier run or another
// callable gave it; none when the store refuses either.
std::optional<set_handle> reuse_set(const call_environment& env, group_handle group, const char* name,
                                    std::span<const std::int64_t> dimensions)
{
    set_handle set = nullptr;
    env.sets->retrieve_set(&set, group, name);
    const std::vector<std::int64_t> existing = set_dimensions(env, set);
    if (existing.back() != dimensions.back())
    {
        std::vector<std::uint64_t> extent(dimensions.begin(), dimensions.end());
        env.sets->resize_set(set, extent.data(), extent.size());
        // The store refuses to resize a set of fixed size, and says so only in its log.
        if (set_dimensions(env, set) != std::vector<std::int64_t>(dimensions.begin(), dimensions.end()))
            return std::nullopt;
    }
    if (env.groups_v4 != nullptr)
        for (const std::string& attribute : attribute_names(env, set))
            if (!env.groups_v4->remove_attribute(set, attribute.c_str()))
                return std::nullopt;
    return set;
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

bool prepare_outputs(const call_environment& env, std::span<const output_set> outputs,
                     std::span<const absent_output> absent, std::span<const group_handle> inputs)
{
    bool usable = true;
    for (const output_set& output : outputs)
        usable = check_output_set(env, output) && usable;
    if (!usable)
        return false;

    input_groups input_objects(env, inputs);
    std::vector<const absent_output*> earlier;
    std::set<std::pair<group_handle, std::string>> judged;
    for (const absent_output& name : absent)
    {
        const bool written_now = std::any_of(outputs.begin(), outputs.end(), [&name](const output_set& output) {
            return output.group == name.group && output.name == name.name;
        });
        // A segment listed twice leaves its name absent twice.
        if (written_now || !judged.emplace(name.group, name.name).second)
            continue;
        const earlier_set kind = judge_absent(env, name, input_objects);
        if (kind == earlier_set::removed)
            earlier.push_back(&name);
        else
            warn_kept(env, name, kind);
    }
    return remove_earlier_results(env, earlier, outputs);
}

std::optional<set_handle> write_output_set(const call_environment& env, const output_set& output, const float* values)
{
    return write_output_set(env, output.group, output.name.c_str(), output.dimensions, values, output.shown_as);
}

std::optional<set_handle> write_output_set(const call_environment& env, group_handle group, const char* name,
                                           std::span<const std::int64_t> dimensions, const float* values,
                                           const std::string& shown_as)
{
    if (const std::optional<std::string> obstacle = output_obstacle(env, group, name, shown_as, dimensions))
    {
        env.add_message("%s", obstacle->c_str());
        return std::nullopt;
    }
    std::optional<set_handle> set;
    if (env.sets->exists_set(group, name))
        set = reuse_set(env, group, name, dimensions);
    else
    {
        set_handle created = nullptr;
        env.sets->create_set(&created, group, name, dimensions.data(), dimensions.size());
        if (is_valid_set(env, created))
            set = created;
    }
    if (!set)
    {
        env.add_message("Impossible to create or update the set '%s'", shown_as.c_str());
        return std::nullopt;
    }
    const bool empty = std::any_of(dimensions.begin(), dimensions.end(), [](std::int64_t d) { return d == 0; });
    if (!empty)
    {
        const std::vector<std::uint64_t> region = whole_region(dimensions);
        env.sets->write_set_region(*set, values, region.data(), region.size());
    }
    return set;
}

void describe_output_set(const call_environment& env, set_handle set, set_handle time_source, const char* metric)
{
    copy_attributes(time_source, std::span(&set, 1), env.engine, time_attributes);
    env.sets->create_attribute_string(set, "MetricType", metric);
}

} // namespace ostrana::classical_mechanics
