// The opposite callable ("signal.set-opposite", "zandok.signal.apply-set-opposite"): changes the
// sign of whole sets, or of chosen components along one dimension, in place, in each set's own
// element type. An axis or a component out of range only skips what it names, with a warning;
// a set whose values have no opposite in its type (texts, booleans, unsigned integers, the
// smallest value of a signed integer type) refuses the run before any set changes.
#include "callables.h"
#include "element_types.h"
#include "guarded_call.h"
#include "set_checks.h"
#include "set_records.h"
#include "set_values.h"
#include "source_sets.h"

#include <ostrana/plugins/engine_arrays.h>
#include <ostrana/signal/sign_changes.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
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

std::uint64_t region_count(const region& selected)
{
    std::uint64_t count = 1;
    for (std::size_t i = selected.size() / 2; i < selected.size(); ++i)
        count *= selected[i];
    return count;
}

// Calls visit with a value of the C++ type of a numeric element type code that has an opposite:
// the signed integers and the floating-point types. False for any other code.
template <typename Visit>
bool with_signed_type(std::uint8_t code, Visit&& visit)
{
    bool has_sign = false;
    with_numeric_type(code, [&]<typename T>(T value) {
        if constexpr (std::is_signed_v<T>)
        {
            has_sign = true;
            visit(value);
        }
    });
    return has_sign;
}

// The values of a region in the set's own element type: negating them there is exact, where a
// trip through float32 would round large integers and float64 values.
template <typename T>
bool read_typed(const set_record& record, const region& selected, std::vector<T>& values, const data_set_api_v3& sets)
{
    values.resize(region_count(selected));
    return values.empty() ||
           sets.read_set_region_v2(record.element_type(), record.set, values.data(), selected.data(), selected.size());
}

// Reads each region in turn in the set's type T and calls use(values, region), which answers
// whether to go on. False when use stops, or after a message naming the set when a region could
// not be read.
template <typename T, typename Use>
bool visit_typed_regions(const set_record& record, const std::vector<region>& regions,
                         callable_builder_context* context, const engine_tables& tables, Use&& use)
{
    std::vector<T> values;
    for (const region& selected : regions)
    {
        if (!read_typed(record, selected, values, *tables.typed_sets))
        {
            report_unread(record.path, context, tables);
            return false;
        }
        if (!use(values, selected))
            return false;
    }
    return true;
}

// Whether every value of the regions has an opposite in the set's type: the smallest value of a
// signed integer type has none. False after a message naming the set.
bool check_invertible(const set_record& record, const std::vector<region>& regions, callable_builder_context* context,
                      const engine_tables& tables)
{
    const callable_argument_api& arguments = *tables.arguments;
    if (!check_numeric_values(record, "inverted", context, tables))
        return false;
    const std::uint8_t code = record.element_type();
    if (record.holds_mixed_references())
    {
        arguments.add_contextual_message(
            context, "The data set '%s' refers to sets of different types and cannot be inverted", record.path.c_str());
        return false;
    }
    if (code == OSTRANA_ELEMENT_BOOLEAN)
    {
        arguments.add_contextual_message(
            context, "The data set '%s' holds booleans, which have no opposite, and cannot be inverted",
            record.path.c_str());
        return false;
    }
    bool checked = true;
    const bool signed_type = with_signed_type(code, [&]<typename T>(T) {
        if constexpr (std::is_integral_v<T>)
        {
            const auto all_have_opposites = [&](const std::vector<T>& values, const region&) {
                if (std::find(values.begin(), values.end(), std::numeric_limits<T>::min()) == values.end())
                    return true;
                arguments.add_contextual_message(
                    context,
                    "The data set '%s' holds the value %lld, whose opposite does not fit its %s values, and cannot be "
                    "inverted",
                    record.path.c_str(), static_cast<long long>(std::numeric_limits<T>::min()),
                    element_type_name(code));
                return false;
            };
            checked = visit_typed_regions<T>(record, regions, context, tables, all_have_opposites);
        }
    });
    if (!signed_type)
    {
        arguments.add_contextual_message(
            context, "The data set '%s' holds unsigned integers (%s), whose opposites do not fit them, and cannot be "
                     "inverted",
            record.path.c_str(), element_type_name(code));
        return false;
    }
    return checked;
}

// Reads, negates and writes back each region, in the set's own type. False after a message when
// a region could not be read or written.
bool invert_regions(const set_record& record, const std::vector<region>& regions, callable_builder_context* context,
                    const engine_tables& tables)
{
    bool inverted = true;
    with_signed_type(record.element_type(), [&]<typename T>(T) {
        const auto negate_and_write = [&](std::vector<T>& values, const region& selected) {
            if (values.empty())
                return true;
            if constexpr (std::is_same_v<T, float>)
                negate_values(values.data(), values.size());
            else
                for (T& value : values)
                    value = static_cast<T>(-value);
            if (tables.typed_sets->write_set_region_v2(record.element_type(), record.set, values.data(),
                                                       selected.data(), selected.size()))
                return true;
            report_unwritten(record.path, context, tables);
            return false;
        };
        inverted = visit_typed_regions<T>(record, regions, context, tables, negate_and_write);
    });
    return inverted;
}

struct planned_inversion
{
    const set_record* record = nullptr;
    std::vector<region> regions;
};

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

    // Every set is checked before the first one changes. Sets of rank 0 hold no component to
    // invert and are left out.
    const std::vector<set_record> records = gather_set_records(sources, -1, tables, {.read_sample_rate = false});
    std::vector<planned_inversion> plan;
    for (const set_record& record : records)
    {
        if (!record.has_fixed_extents())
        {
            tables.log->warning("set-opposite : data set %s refers to blocks of different extents and is skipped",
                                record.path.c_str());
            continue;
        }
        std::vector<region> regions = regions_to_invert(record, axis, components, *tables.log);
        if (regions.empty())
            continue;
        if (!check_invertible(record, regions, context, tables))
            return false;
        plan.push_back({&record, std::move(regions)});
    }
    for (const planned_inversion& inversion : plan)
        if (!invert_regions(*inversion.record, inversion.regions, context, tables))
            return false;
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
