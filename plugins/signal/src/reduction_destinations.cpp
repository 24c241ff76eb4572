// The reducing callables' groups, source collection and destination checks.
#include "reduction_destinations.h"

#include "source_sets.h"

#include <ostrana/plugins/engine_arrays.h>
#include <ostrana/plugins/group_members.h>

#include <algorithm>

namespace ostrana::signal {

using plugins::owned_array;

namespace {

// A string argument as given; "" without one.
std::string text_argument(callable_builder_context* context, const engine_tables& tables, const char* name)
{
    // The holder owns the array that the engine fills through get(), so it has to live until its
    // text has been copied into the returned string.
    owned_array text;
    tables.arguments->get_string(text.get(), context, name);
    return text.text();
}

} // namespace

// Fills tables first, since each later step calls through them, then walks from the root group to
// the source group. The message is added here only for a group that cannot be found; when
// fetch_engine_tables fails, the function returns without adding one of its own.
bool open_reduction_source(engine_call_function engine, callable_builder_context* context, engine_tables& tables,
                           data_group_contextualized*& root, data_group_contextualized*& source_group)
{
    if (!fetch_engine_tables(engine, context, tables))
        return false;
    // Both handles are cleared before the engine fills them, so that a call which leaves its
    // output alone does not leave a handle from the caller to be tested as if it were fresh.
    root = nullptr;
    tables.arguments->get_root_group(&root, context);
    const std::string path = text_argument(context, tables, "SourceGroup");
    source_group = nullptr;
    // The lookup needs a usable root. Without one source_group stays null, and the one test below
    // covers both cases.
    if (is_valid_handle(tables, root))
        tables.groups->retrieve_group(&source_group, root, path.c_str());
    if (is_valid_handle(tables, source_group))
        return true;
    tables.arguments->add_contextual_message(context, "Invalid source group '%s' to find data set(s)", path.c_str());
    return false;
}

// Appends to out without clearing it. The order of names is kept, and a name listed twice gives
// two entries.
void collect_named_sets(const std::vector<std::string>& names, data_group_contextualized* group,
                        const std::string& metric_filter, const name_translation& translation,
                        std::vector<named_set>& out, const engine_tables& tables)
{
    for (const std::string& name : names)
    {
        const auto translated = translation.find(name);
        // Only the retrieval uses the translated name. With a translation of "a" to "b", the set
        // "b" is fetched, but the warning and the collected entry still say "a".
        const std::string& stored_name = translated != translation.end() ? translated->second : name;
        data_set_contextualized* set = nullptr;
        tables.sets->retrieve_set(&set, group, stored_name.c_str());
        if (!is_valid_handle(tables, set))
        {
            tables.log->warning("No data set '%s' found", name.c_str());
            continue;
        }
        if (!metric_filter.empty())
        {
            // Under a filter, a set without the attribute is left out just like one with another
            // value; testing first avoids reading an attribute that is not there. The comparison
            // is exact and case-sensitive.
            if (!tables.sets->exists_attribute(set, "MetricType"))
                continue;
            owned_array metric;
            tables.sets->read_attribute_string(metric.get(), set, "MetricType");
            if (metric.text() != metric_filter)
                continue;
        }
        out.push_back({name, set});
    }
}

// An empty result is not the same as none: if NamesFilter names only missing sets, or MetricFilter
// matches nothing, the caller gets an empty list and carries on.
std::optional<std::vector<named_set>> collect_reduction_sources(callable_builder_context* context,
                                                                const engine_tables& tables,
                                                                data_group_contextualized* group,
                                                                const name_translation& translation)
{
    owned_array filter(owned_array::kind::texts);
    tables.arguments->get_string_list(filter.get(), context, "NamesFilter");
    std::vector<std::string> names = filter.texts();
    if (names.empty())
    {
        // Also beside a link that leads nowhere, which makes the store's listing of the sets
        // come back empty: a reduction over none of them would report success over nothing.
        std::optional<plugins::group_members> members = plugins::members_to_act_on(
            {tables.groups, tables.sets, tables.links}, {tables.arguments, context, tables.log}, group,
            normalise_path(text_argument(context, tables, "SourceGroup")), plugins::member_kinds::sets,
            "it was left out of the source sets");
        if (!members)
            return std::nullopt;
        // From here listed members and names given by the caller take the same path, so the
        // translation and MetricFilter apply to both.
        names = std::move(members->sets);
    }
    std::vector<named_set> sets;
    collect_named_sets(names, group, text_argument(context, tables, "MetricFilter"), translation, sets, tables);
    return sets;
}

// Shape is replaced even when the result is false, and may then hold any number of extents, so
// callers must not index it before testing the result.
bool read_set_shape_3d(data_set_contextualized* set, std::vector<std::int64_t>& shape, const engine_tables& tables)
{
    owned_array record;
    tables.sets->shape(record.get(), set);
    shape = record.values<std::int64_t>();
    return shape.size() == 3;
}

void report_shape_not_3d(const named_set& source, callable_builder_context* context, const engine_tables& tables)
{
    tables.arguments->add_contextual_message(context, "Shape for data set %s did not contain 3 elements.",
                                             source.name.c_str());
}

bool check_source_extents(const named_set& source, const std::vector<std::int64_t>& shape,
                          callable_builder_context* context, const engine_tables& tables)
{
    // Only negative extents are refused. An extent of 0 passes, so [4, 0, 10] is accepted while
    // [4, -1, 10] is not.
    if (std::all_of(shape.begin(), shape.end(), [](std::int64_t extent) { return extent >= 0; }))
        return true;
    tables.arguments->add_contextual_message(
        context, "The data set '%s' refers to blocks of different extents and cannot be reduced", source.name.c_str());
    return false;
}

bool check_reduction_destinations(const std::vector<named_set>& sets, data_group_contextualized* destination,
                                  callable_builder_context* context, const engine_tables& tables)
{
    // Failures are gathered here instead of returning at the first, so one run reports every
    // unsuitable set.
    bool passed = true;
    std::vector<std::int64_t> shape;
    std::vector<std::int64_t> existing;
    for (const named_set& source : sets)
    {
        // The comparison further down indexes shape[0] and shape[1], so a source without three
        // dimensions has to be skipped here.
        if (!read_set_shape_3d(source.set, shape, tables))
        {
            report_shape_not_3d(source, context, tables);
            passed = false;
            continue;
        }
        // Done before the destination is looked at, so that a negative extent is never compared
        // with an existing one as if it were a size.
        if (!check_source_extents(source, shape, context, tables))
        {
            passed = false;
            continue;
        }
        // Without a set of that name in the destination there is nothing to agree with.
        if (!tables.sets->exists_set(destination, source.name.c_str()))
            continue;
        data_set_contextualized* target = nullptr;
        tables.sets->retrieve_set(&target, destination, source.name.c_str());
        // The order of the conditions matters: existing may be indexed only after
        // read_set_shape_3d has confirmed three extents. For a source of [4, 3, 100] an existing
        // [4, 3, 1] passes, while [4, 3, 100] or [4, 3] gets the message below.
        if (is_valid_handle(tables, target) && read_set_shape_3d(target, existing, tables) &&
            existing[0] == shape[0] && existing[1] == shape[1] && existing[2] == 1)
            continue;
        tables.arguments->add_contextual_message(
            context, "Data set with incompatible shape found in destination for set %s", source.name.c_str());
        passed = false;
    }
    return passed;
}

bool open_group_reduction(engine_call_function engine, callable_builder_context* context,
                          group_reduction& reduction)
{
    if (!open_reduction_source(engine, context, reduction.tables, reduction.root, reduction.source_group))
        return false;
    // An alias of the tables that open_reduction_source has just filled in the caller's struct.
    const engine_tables& tables = reduction.tables;
    // Collected before the destination group is made, so that a source group that cannot be
    // listed changes nothing.
    std::optional<std::vector<named_set>> sources =
        collect_reduction_sources(context, tables, reduction.source_group, {});
    if (!sources)
        return false;
    reduction.sources = std::move(*sources);
    reduction.destination_path = text_argument(context, tables, "DestinationGroup");
    // Points into reduction.destination_path, so that string must not change while path is in use.
    const char* path = reduction.destination_path.c_str();
    if (tables.groups->exists_group(reduction.root, path))
        tables.groups->retrieve_group(&reduction.destination, reduction.root, path);
    else
        tables.groups->create_group(&reduction.destination, reduction.root, path);
    // Covers both branches above: an existing group that could not be retrieved ends with the same
    // message as one that could not be created.
    if (!is_valid_handle(tables, reduction.destination))
    {
        tables.arguments->add_contextual_message(context, "Error to create the group '%s'", path);
        return false;
    }
    // A group just created holds no sets yet, so there only the shapes of the sources can fail.
    // The group stays in place when this returns false.
    return check_reduction_destinations(reduction.sources, reduction.destination, context, tables);
}

} // namespace ostrana::signal
