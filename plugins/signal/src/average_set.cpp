// The average set callable ("zandok.signal.average-set"): every signal of each source set along
// the axis becomes its mean, in a new set of the same name in the destination group whose size
// along the axis is 1. Sources are read in their own element type and each mean is rounded once to
// float32. NaN samples propagate; an empty signal averages to NaN.
#include "callables.h"
#include "guarded_call.h"
#include "reduction_destinations.h"
#include "reduction_types.h"
#include "signal_visits.h"

#include <ostrana/plugins/engine_arrays.h>
#include <ostrana/signal/signal_values.h>
#include <ostrana/signal/typed_means.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ostrana::signal {
namespace {

// The source's attributes, then NaN "SampleRate" and "StartTime" (a mean has no time) and the
// source's "MetricType" ("Unknown" without one).
void label_average(data_set_contextualized* target, data_set_contextualized* source, const data_set_api& sets)
{
    plugins::owned_array names(plugins::owned_array::kind::texts);
    sets.list_attributes_name(names.get(), source);
    for (const std::string& name : names.texts())
        sets.copy_attribute_set(target, source, name.c_str());
    plugins::owned_array metric;
    sets.read_attribute_string(metric.get(), source, "MetricType");
    const std::string metric_type = metric.text().empty() ? "Unknown" : metric.text();
    sets.create_attribute_float32(target, "SampleRate", written_nan());
    sets.create_attribute_float32(target, "StartTime", written_nan());
    sets.create_attribute_string(target, "MetricType", metric_type.c_str());
}

// The mean of every signal along the axis, each at its place in the destination's row-major
// order (dimensions: the source's with 1 along the axis). False after a message when the source's
// values have no mean (texts) or a signal could not be read.
bool signal_means(const named_set& source, const std::vector<std::int64_t>& shape, std::size_t axis,
                  const std::vector<std::int64_t>& dimensions, std::vector<float>& means,
                  callable_builder_context* context, const engine_tables& tables)
{
    set_signal_layout layout = describe_set_signals(shape, axis);
    const std::size_t rank = shape.size();
    std::vector<std::uint64_t> strides(rank, 1);
    for (std::size_t d = rank - 1; d > 0; --d)
        strides[d - 1] = strides[d] * static_cast<std::uint64_t>(dimensions[d]);
    means.assign(static_cast<std::size_t>(layout.signal_count), 0.0f);
    visit_outcome outcome = visit_outcome::unread;
    with_reduction_type(tables, source.set, [&]<typename T>(T) {
        outcome = visit_signals<T>(
            *tables.typed_sets, source.set, layout,
            [&](std::uint64_t, std::span<T> samples, const std::vector<std::uint64_t>& region) {
                // The region's offsets, 0 along the axis, place the signal's mean.
                std::uint64_t index = 0;
                for (std::size_t d = 0; d < rank; ++d)
                    index += region[d] * strides[d];
                means[static_cast<std::size_t>(index)] = float32_mean(samples.data(), samples.size());
                return true;
            });
    });
    return visit_completed(outcome, source.name, context, tables);
}

// False after a message about the set; the run goes on with the next one.
bool average_set(const named_set& source, data_group_contextualized* destination, const std::string& destination_path,
                 std::int64_t axis, callable_builder_context* context, const engine_tables& tables)
{
    const callable_argument_api& arguments = *tables.arguments;
    std::vector<std::int64_t> shape;
    read_set_shape_3d(source.set, shape, tables);
    const std::size_t rank = shape.size();
    const std::int64_t effective_axis = axis >= 0 ? axis : static_cast<std::int64_t>(rank) - 1;
    if (!(effective_axis >= 0 && effective_axis < static_cast<std::int64_t>(rank)))
    {
        arguments.add_contextual_message(context,
                                         "The source set '%s' cannot be processed because the axis to use is out of "
                                         "range (axis = %lld, # dims = %llu)",
                                         source.name.c_str(), static_cast<long long>(axis),
                                         static_cast<unsigned long long>(rank));
        return false;
    }
    if (tables.sets->exists_set(destination, source.name.c_str()))
    {
        arguments.add_contextual_message(context,
                                         "The destination set '%s' already exists in the group '%s' and cannot be "
                                         "overwritten",
                                         source.name.c_str(), destination_path.c_str());
        return false;
    }
    std::vector<std::int64_t> dimensions = shape;
    dimensions[static_cast<std::size_t>(effective_axis)] = 1;
    // Every mean is computed before the destination is made: a source that cannot be read leaves
    // nothing behind, and the next run is not refused for a destination it never filled.
    std::vector<float> means;
    if (!signal_means(source, shape, static_cast<std::size_t>(effective_axis), dimensions, means, context, tables))
        return false;
    data_set_contextualized* target = nullptr;
    tables.sets->create_set(&target, destination, source.name.c_str(), dimensions.data(), dimensions.size());
    if (!is_valid_handle(tables, target))
    {
        arguments.add_contextual_message(context, "Could not create the '%s' destination set due to an internal error.",
                                         source.name.c_str());
        return false;
    }
    std::vector<std::uint64_t> whole(rank, 0);
    for (std::int64_t extent : dimensions)
        whole.push_back(static_cast<std::uint64_t>(extent));
    if (!means.empty() && !write_region_values(*tables.typed_sets, target, means.data(), whole))
    {
        report_unwritten(source.name, context, tables);
        return false;
    }
    label_average(target, source.set, *tables.sets);
    return true;
}

bool run(callable_builder_context* context, engine_call_function engine)
{
    group_reduction reduction;
    if (!open_group_reduction(engine, context, reduction))
        return false;
    const std::int64_t axis = reduction.tables.arguments->get_integer(context, "Axis");
    // Sets refused one by one do not stop the others.
    bool all_averaged = true;
    for (const named_set& source : reduction.sources)
        if (!average_set(source, reduction.destination, reduction.destination_path, axis, context, reduction.tables))
            all_averaged = false;
    return all_averaged;
}

} // namespace

void declare_average_set_properties(callable_builder_context* context, engine_call_function engine)
{
    declare_with_arguments(context, engine, [&](const callable_argument_api& arguments) {
        arguments.add_property(context, "SourceGroup: string", true);
        arguments.add_property(context, "DestinationGroup: string", true);
        arguments.add_property(context, "NamesFilter: list(string)", false);
        arguments.add_property(context, "MetricFilter: string", false);
        arguments.add_property(context, "Axis: integer = -1", false);
    });
}

bool run_average_set(callable_builder_context* context, engine_call_function engine)
{
    return guarded_run(context, engine, [&] { return run(context, engine); });
}

} // namespace ostrana::signal
