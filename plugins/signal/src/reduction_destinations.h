// What the reducing callables (maximum extrema, average set, average set 2) share: their source
// and destination groups, the source sets chosen by name with an optional name translation and
// "MetricType" filter, and the checks of the sources and of same-named destinations made before
// anything is written.
#pragma once

#include "engine_tables.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrana::signal {

// A collected source set under the name it was listed by (before any translation). The handle
// belongs to the call's context.
struct named_set
{
    std::string name;
    data_set_contextualized* set = nullptr;
};

// Listed name -> name of the set to retrieve instead; whole, case-sensitive names.
using name_translation = std::unordered_map<std::string, std::string>;

// The tables of a run, its root group and the group named by SourceGroup from it; false after one
// message ("Invalid source group '%s' to find data set(s)" for a missing group).
bool open_reduction_source(engine_call_function engine, callable_builder_context* context, engine_tables& tables,
                           data_group_contextualized*& root, data_group_contextualized*& source_group);

// What the callables that reduce into a destination group start from.
struct group_reduction
{
    engine_tables tables;
    data_group_contextualized* root = nullptr;
    data_group_contextualized* source_group = nullptr;
    data_group_contextualized* destination = nullptr;
    // DestinationGroup as given.
    std::string destination_path;
    std::vector<named_set> sources;
};

// open_reduction_source, then the sources collected without translation (collect_reduction_sources),
// then DestinationGroup from the root group, created when missing (false after "Error to create
// the group '%s'"), and the sources checked with check_reduction_destinations.
bool open_group_reduction(engine_call_function engine, callable_builder_context* context,
                          group_reduction& reduction);

// For each name in order, the set of that name (or of its translation) in the group, kept when
// metric_filter is empty or equals the set's "MetricType". A name without a set is logged as a
// warning ("No data set '%s' found") and left out; a set filtered out is left out silently.
void collect_named_sets(const std::vector<std::string>& names, data_group_contextualized* group,
                        const std::string& metric_filter, const name_translation& translation,
                        std::vector<named_set>& out, const engine_tables& tables);

// collect_named_sets over NamesFilter when it holds a name, else over every set of the group in
// the store's order (also beside links that lead nowhere, each named in a warning), with
// MetricFilter. None, after a message naming SourceGroup, on an engine that cannot name a group's
// links when the group's listings come back empty: it cannot tell an empty group from one such a
// link hides.
std::optional<std::vector<named_set>> collect_reduction_sources(callable_builder_context* context,
                                                                const engine_tables& tables,
                                                                data_group_contextualized* group,
                                                                const name_translation& translation);

// Every source has three dimensions of fixed extents, and a same-named set already in the
// destination group has the shape [d0, d1, 1] of the source's reduction. Every set is checked,
// one message per set refused; false when any was.
bool check_reduction_destinations(const std::vector<named_set>& sets, data_group_contextualized* destination,
                                  callable_builder_context* context, const engine_tables& tables);

// The set's shape into shape (replacing what it held); whether it has exactly three dimensions.
bool read_set_shape_3d(data_set_contextualized* set, std::vector<std::int64_t>& shape, const engine_tables& tables);

// Adds "Shape for data set <name> did not contain 3 elements." to the context.
void report_shape_not_3d(const named_set& source, callable_builder_context* context, const engine_tables& tables);

// Whether every extent is known: a set of references to blocks of different extents has a
// negative one. Adds a message naming the set when not.
bool check_source_extents(const named_set& source, const std::vector<std::int64_t>& shape,
                          callable_builder_context* context, const engine_tables& tables);

} // namespace ostrana::signal
