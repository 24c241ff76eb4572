// The average set 2 callable ("zandok.signal.average-set-2"): the component means of several
// source sets [d0, 1, N] of one shape gathered as the columns of one destination set [d0, S, 1],
// labelled by the "Labels" attribute. A (label, set name) translation map names the columns and
// lets sources be listed by label. Sources are read in their own element type and each mean is
// rounded once to float32. Every refusal, a source that cannot be read included, comes before the
// first write.
#include "callables.h"
#include "guarded_call.h"
#include "reduction_destinations.h"
#include "reduction_types.h"
#include "set_values.h"

#include <ostrana/plugins/engine_arrays.h>
#include <ostrana/signal/typed_means.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrana::signal {
namespace {

struct translation_map
{
    name_translation set_names_by_label;
    name_translation labels_by_set_name;
};

// TranslationMap as (label, set name) pairs, the first pair of a key winning; false after a
// message when its entries do not pair up.
bool read_translation_map(callable_builder_context* context, const engine_tables& tables, translation_map& map)
{
    plugins::owned_array list(plugins::owned_array::kind::texts);
    tables.arguments->get_string_list(list.get(), context, "TranslationMap");
    const std::vector<std::string> texts = list.texts();
    if (texts.size() % 2 != 0)
    {
        tables.arguments->add_contextual_message(context, "Invalid translation map not having an even number of "
                                                          "elements");
        return false;
    }
    for (std::size_t i = 0; i < texts.size(); i += 2)
    {
        map.set_names_by_label.emplace(texts[i], texts[i + 1]);
        map.labels_by_set_name.emplace(texts[i + 1], texts[i]);
    }
    return true;
}

// Every source [d0, 1, N] with the shape of the first such one, which shape receives; one
// message per source refused.
bool check_source_shapes(const std::vector<named_set>& sources, std::vector<std::int64_t>& reference,
                         callable_builder_context* context, const engine_tables& tables)
{
    bool passed = true;
    reference.clear();
    std::vector<std::int64_t> shape;
    for (const named_set& source : sources)
    {
        const callable_argument_api& arguments = *tables.arguments;
        bool accepted = false;
        if (!read_set_shape_3d(source.set, shape, tables))
            report_shape_not_3d(source, context, tables);
        else if (shape[1] != 1)
            arguments.add_contextual_message(
                context, "Shape for data set %s did not have a second dimension of value 1.", source.name.c_str());
        else if (!reference.empty() && shape != reference)
            arguments.add_contextual_message(context, "Shape for data set %s differed from the first one found.",
                                             source.name.c_str());
        else if (!with_reduction_type(tables, source.set, [](auto) {}))
            report_unread(source.name, context, tables);
        else
            accepted = check_source_extents(source, shape, context, tables);
        if (accepted && reference.empty())
            reference = shape;
        passed = passed && accepted;
    }
    return passed;
}

// DestinationSet from the root group, as given.
std::string destination_path(callable_builder_context* context, const engine_tables& tables)
{
    plugins::owned_array text;
    tables.arguments->get_string(text.get(), context, "DestinationSet");
    return text.text();
}

// An existing DestinationSet must have exactly the shape; false after a message when it has
// another. Nothing is made here.
bool check_destination_set(const std::string& path, const std::vector<std::int64_t>& shape,
                           data_group_contextualized* root, callable_builder_context* context,
                           const engine_tables& tables)
{
    if (!tables.sets->exists_set(root, path.c_str()))
        return true;
    data_set_contextualized* target = nullptr;
    tables.sets->retrieve_set(&target, root, path.c_str());
    std::vector<std::int64_t> existing;
    if (is_valid_handle(tables, target) && read_set_shape_3d(target, existing, tables) && existing == shape)
        return true;
    tables.arguments->add_contextual_message(
        context, "Existing '%s' destination set did not have a compatible shape for the requested calculation.",
        path.c_str());
    return false;
}

// The checked DestinationSet, or a new one of the shape; null after a message.
data_set_contextualized* open_destination_set(const std::string& path, const std::vector<std::int64_t>& shape,
                                              data_group_contextualized* root, callable_builder_context* context,
                                              const engine_tables& tables)
{
    data_set_contextualized* target = nullptr;
    if (tables.sets->exists_set(root, path.c_str()))
        tables.sets->retrieve_set(&target, root, path.c_str());
    else
        tables.sets->create_set(&target, root, path.c_str(), shape.data(), shape.size());
    if (is_valid_handle(tables, target))
        return target;
    tables.arguments->add_contextual_message(context, "Could not create the '%s' destination set due to an internal "
                                                      "error.",
                                             path.c_str());
    return nullptr;
}

// The means of the d0 components of a source [d0, 1, N] (checked: numeric values), read in its own
// type, into column k of the destination's values [d0, S] (row-major); false after a message when
// they could not be read.
bool column_means(const named_set& source, std::size_t k, const std::vector<std::int64_t>& shape,
                  std::size_t columns, std::vector<float>& table, callable_builder_context* context,
                  const engine_tables& tables)
{
    const auto components = static_cast<std::uint64_t>(shape[0]);
    const auto samples = static_cast<std::uint64_t>(shape[2]);
    bool read = false;
    with_reduction_type(tables, source.set, [&]<typename T>(T) {
        std::vector<T> values(components * samples);
        const std::uint64_t whole[] = {0, 0, 0, components, 1, samples};
        read = values.empty() || read_region_values(*tables.typed_sets, source.set, values.data(), whole);
        for (std::uint64_t c = 0; read && c < components; ++c)
            table[c * columns + k] = float32_mean(values.data() + c * samples, samples);
    });
    if (!read)
        report_unread(source.name, context, tables);
    return read;
}

std::string label_of(const named_set& source, const translation_map& map, const log_api& log)
{
    if (map.labels_by_set_name.empty())
        return source.name;
    const auto found = map.labels_by_set_name.find(source.name);
    if (found != map.labels_by_set_name.end())
        return found->second;
    log.warning("Source data set name '%s' not found in provided translation map. Will resort to using this name as "
                "the destination label.",
                source.name.c_str());
    return source.name;
}

bool run(callable_builder_context* context, engine_call_function engine)
{
    engine_tables tables;
    data_group_contextualized* root = nullptr;
    data_group_contextualized* source_group = nullptr;
    if (!open_reduction_source(engine, context, tables, root, source_group))
        return false;
    translation_map map;
    if (!read_translation_map(context, tables, map))
        return false;
    const std::optional<std::vector<named_set>> collected =
        collect_reduction_sources(context, tables, source_group, map.set_names_by_label);
    if (!collected)
        return false;
    const std::vector<named_set>& sources = *collected;
    if (sources.empty())
    {
        tables.log->warning("No source sets found matching the specified filters. Aborting operation.");
        return true;
    }
    std::vector<std::int64_t> shape;
    if (!check_source_shapes(sources, shape, context, tables))
        return false;
    const std::vector<std::int64_t> source_shape = shape;
    shape[1] = static_cast<std::int64_t>(sources.size());
    shape[2] = 1;
    const std::string path = destination_path(context, tables);
    if (!check_destination_set(path, shape, root, context, tables))
        return false;
    // Every source is read before the destination is made or written: one that cannot be read
    // refuses the run with nothing changed.
    std::vector<float> table(static_cast<std::size_t>(shape[0]) * sources.size());
    for (std::size_t k = 0; k < sources.size(); ++k)
        if (!column_means(sources[k], k, source_shape, sources.size(), table, context, tables))
            return false;
    data_set_contextualized* target = open_destination_set(path, shape, root, context, tables);
    if (target == nullptr)
        return false;
    const std::uint64_t whole[] = {0, 0, 0, static_cast<std::uint64_t>(shape[0]), sources.size(), 1};
    if (!table.empty() && !write_region_values(*tables.typed_sets, target, table.data(), whole))
    {
        report_unwritten(path, context, tables);
        return false;
    }

    std::vector<std::string> labels;
    for (const named_set& source : sources)
        labels.push_back(label_of(source, map, *tables.log));
    std::vector<const char*> texts;
    for (const std::string& label : labels)
        texts.push_back(label.c_str());
    const std::int64_t dimensions[] = {static_cast<std::int64_t>(texts.size())};
    tables.sets->create_attribute_string_array(target, "Labels", texts.data(), dimensions, 1);
    return true;
}

} // namespace

void declare_average_set_2_properties(callable_builder_context* context, engine_call_function engine)
{
    declare_with_arguments(context, engine, [&](const callable_argument_api& arguments) {
        arguments.add_property(context, "SourceGroup: string", true);
        arguments.add_property(context, "DestinationSet: string", true);
        arguments.add_property(context, "NamesFilter: list(string)", false);
        arguments.add_property(context, "MetricFilter: string", false);
        arguments.add_property(context, "TranslationMap: list(string)", false);
    });
}

bool run_average_set_2(callable_builder_context* context, engine_call_function engine)
{
    return guarded_run(context, engine, [&] { return run(context, engine); });
}

} // namespace ostrana::signal
