// The maximum extrema callable ("zandok.signal.extract-set-maximum-extrema"): each source set
// [d0, d1, d2] becomes a set [d0, d1, 1] of the same name in the destination group holding the
// maximum of each component over its samples, NaN ignored, marked as a feature.
#include "callables.h"
#include "guarded_call.h"
#include "reduction_destinations.h"

#include <ostrana/signal/reductions.h>

#include <cstdint>
#include <vector>

namespace ostrana::signal {
namespace {

// The destination set of a source, found or created; null after an error log.
data_set_contextualized* destination_of(const named_set& source, const std::vector<std::int64_t>& shape,
                                        data_group_contextualized* destination, bool& existed,
                                        const engine_tables& tables)
{
    data_set_contextualized* target = nullptr;
    // Asked before anything is created, and passed back to the caller: only a set that was already
    // there holds earlier maxima to compare with.
    existed = tables.sets->exists_set(destination, source.name.c_str());
    if (existed)
    {
        tables.sets->retrieve_set(&target, destination, source.name.c_str());
    }
    else
    {
        // The sample axis is kept with extent 1, so a source of [2, 3, 1000] gives a destination
        // of [2, 3, 1].
        const std::int64_t dimensions[] = {shape[0], shape[1], 1};
        tables.sets->create_set(&target, destination, source.name.c_str(), dimensions, 3);
    }
    if (is_valid_handle(tables, target))
        return target;
    tables.log->error("Could not create nor retrieve the %s destination set due to an internal error. It will be "
                      "skipped.",
                      source.name.c_str());
    return nullptr;
}

// The maximum of each component (i, j), in row-major order; NaN for components without a sample.
std::vector<float> component_maxima(data_set_contextualized* set, const std::vector<std::int64_t>& shape,
                                    const data_set_api& sets)
{
    const auto rows = static_cast<std::uint64_t>(shape[0]);
    const auto columns = static_cast<std::uint64_t>(shape[1]);
    const auto samples = static_cast<std::uint64_t>(shape[2]);
    std::vector<float> maxima(rows * columns);
    // Holds the samples of one component at a time and is reused, so memory grows with the signal
    // length and not with the whole set.
    std::vector<float> values(samples);
    for (std::uint64_t i = 0; i < rows; ++i)
        for (std::uint64_t j = 0; j < columns; ++j)
        {
            // Three offsets followed by three extents: component (1, 2) of a set [2, 3, 1000] is
            // read with {1, 2, 0, 1, 1, 1000}.
            const std::uint64_t region[] = {i, j, 0, 1, 1, samples};
            if (samples > 0)
                sets.read_set_region(set, values.data(), region, 6);
            // With 3 columns, component (1, 2) lands at 1 * 3 + 2 = 5. Without samples nothing was
            // read, and the maximum is taken over an empty buffer.
            maxima[i * columns + j] = nan_maximum(values.data(), values.size());
        }
    return maxima;
}

bool run(callable_builder_context* context, engine_call_function engine)
{
    group_reduction reduction;
    if (!open_group_reduction(engine, context, reduction))
        return false;
    const engine_tables& tables = reduction.tables;
    const bool keep_greater = tables.arguments->get_boolean(context, "OverwriteIfGreater");

    std::vector<std::int64_t> shape;
    for (const named_set& source : reduction.sources)
    {
        read_set_shape_3d(source.set, shape, tables);
        bool existed = false;
        data_set_contextualized* target = destination_of(source, shape, reduction.destination, existed, tables);
        // The failure is already logged; it costs this source only, and the run goes on and can
        // still succeed.
        if (target == nullptr)
            continue;
        std::vector<float> maxima = component_maxima(source.set, shape, *tables.sets);
        // Covers the whole destination, in the same row-major order as the maxima, so one read or
        // write moves all the components.
        const std::uint64_t region[] = {0, 0, 0, static_cast<std::uint64_t>(shape[0]),
                                        static_cast<std::uint64_t>(shape[1]), 1};
        // Empty when either of the first two extents is 0: no value is then read or written, but
        // the attributes below are still set.
        if (!maxima.empty())
        {
            // A set created just now has no earlier result, so its values must not take part in
            // the comparison. Without the option, the new maxima replace the stored ones even
            // where they are smaller.
            if (existed && keep_greater)
            {
                std::vector<float> stored(maxima.size());
                tables.sets->read_set_region(target, stored.data(), region, 6);
                for (std::size_t c = 0; c < maxima.size(); ++c)
                    maxima[c] = nan_larger(stored[c], maxima[c]);
            }
            tables.sets->write_set_region(target, maxima.data(), region, 6);
        }
        // Set on found and created sets alike, so an existing destination is marked as a feature
        // too.
        tables.sets->create_attribute_string(target, "MetricType", "Feature");
        tables.sets->create_attribute_string(target, "FeatureType", "MaximumExtrema");
    }
    return true;
}

} // namespace

void declare_maximum_extrema_properties(callable_builder_context* context, engine_call_function engine)
{
    declare_with_arguments(context, engine, [&](const callable_argument_api& arguments) {
        arguments.add_property(context, "SourceGroup: string", true);
        arguments.add_property(context, "DestinationGroup: string", true);
        arguments.add_property(context, "NamesFilter: list(string)", false);
        arguments.add_property(context, "MetricFilter: string", false);
        // The name must match the one run asks for. With the default of false, running again
        // replaces earlier results.
        arguments.add_property(context, "OverwriteIfGreater: boolean = false", false);
    });
}

bool run_maximum_extrema(callable_builder_context* context, engine_call_function engine)
{
    return guarded_run(context, engine, [&] { return run(context, engine); });
}

} // namespace ostrana::signal
