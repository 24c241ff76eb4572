// The opposite callable ("signal.set-opposite", "zandok.signal.apply-set-opposite"): changes the
// sign of whole sets, or of chosen components along one dimension, in place. An axis or a
// component out of range only skips what it names, with a warning.
#include "callables.h"
#include "guarded_call.h"
#include "set_records.h"
#include "source_sets.h"

#include <ostrana/plugins/engine_arrays.h>
#include <ostrana/signal/sign_changes.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ostrana::signal {
namespace {

using region = std::vector<std::uint64_t>;

// The regions of a set to invert, in order: the whole set for a negative axis, otherwise one
// region per component in range.
std::vector<region> regions_to_invert(const set_record& record, std::int64_t axis,
                                      const std::vector<std::int64_t>& components, const log_api& log)
{
    if (axis < 0)
        return {record.region};
    const std::size_t rank = record.shape.size();
    if (axis >= static_cast<std::int64_t>(rank))
    {
        const std::string text = "set-opposite : given axis " + std::to_string(axis) +
                                 " exceeds or equals data set shape size of " + std::to_string(rank);
        log.warning("%s", text.c_str());
        return {};
    }
    const auto dimension = static_cast<std::size_t>(axis);
    const std::int64_t size = record.shape[dimension];
    std::vector<region> regions;
    for (std::int64_t component : components)
    {
        if (component < 0 || component >= size)
        {
            const std::string text = "set-opposite : component " + std::to_string(component) +
                                     " exceeds or equals " + std::to_string(size) +
                                     ", which is the number of components for the given axis " +
                                     std::to_string(axis);
            log.warning("%s", text.c_str());
            continue;
        }
        region selected = record.region;
        selected[dimension] = static_cast<std::uint64_t>(component);
        selected[rank + dimension] = 1;
        regions.push_back(std::move(selected));
    }
    return regions;
}

void invert_region(const set_record& record, const region& selected, const data_set_api& sets)
{
    std::uint64_t count = 1;
    for (std::size_t i = selected.size() / 2; i < selected.size(); ++i)
        count *= selected[i];
    if (count == 0)
        return;
    std::vector<float> values(count);
    sets.read_set_region(record.set, values.data(), selected.data(), selected.size());
    negate_values(values.data(), values.size());
    sets.write_set_region(record.set, values.data(), selected.data(), selected.size());
}

bool run(callable_builder_context* context, engine_call_function engine)
{
    engine_tables tables;
    source_list sources;
    if (!open_source_sets(engine, context, tables, sources))
        return false;
    const std::int64_t axis = tables.arguments->get_integer(context, "Axis");
    plugins::owned_array component_list;
    tables.arguments->get_integer_list(component_list.get(), context, "Components");
    const std::vector<std::int64_t> components = component_list.values<std::int64_t>();

    // Sets of rank 0 hold no component to invert and are left out.
    for (const set_record& record : gather_set_records(sources, -1, tables, {.read_sample_rate = false}))
    {
        if (!record.has_fixed_extents())
        {
            tables.log->warning("set-opposite : data set %s refers to blocks of different extents and is skipped",
                                record.path.c_str());
            continue;
        }
        for (const region& selected : regions_to_invert(record, axis, components, *tables.log))
            invert_region(record, selected, *tables.sets);
    }
    return true;
}

} // namespace

void declare_opposite_properties(callable_builder_context* context, engine_call_function engine)
{
    declare_with_arguments(context, engine, [&](const callable_argument_api& arguments) {
        declare_source_properties(arguments, context);
        arguments.add_property(context, "Axis: integer = -1", false);
        arguments.add_property(context, "Components: list(integer)", false);
    });
}

bool run_opposite(callable_builder_context* context, engine_call_function engine)
{
    return guarded_run(context, engine, [&] { return run(context, engine); });
}

} // namespace ostrana::signal
