// The rectify callable ("signal.set-rectify", "zandok.signal.apply-set-rectify"): every value of
// the selected sets becomes its absolute value, in place, in the set's own element type. The
// rate is not used, but a set must carry one above 0 (a NaN rate passes). Every set is checked
// before the first one changes: a signed integer set holding its type's smallest value, whose
// absolute value does not fit the type, refuses the run.
#include "callables.h"
#include "element_types.h"
#include "guarded_call.h"
#include "set_checks.h"
#include "set_records.h"
#include "set_values.h"
#include "source_sets.h"

#include <ostrana/signal/sign_changes.h>

#include <algorithm>
#include <limits>
#include <type_traits>
#include <vector>

namespace ostrana::signal {
namespace {

// Whether every value of a signed integer set has an absolute value in its type. False after a
// message naming the set, or when its values could not be read.
bool check_rectifiable(const set_record& record, callable_builder_context* context, const engine_tables& tables)
{
    bool rectifiable = true;
    with_numeric_type(record.element_type(), [&]<typename T>(T) {
        if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        {
            std::vector<T> values;
            if (!read_whole_set(*tables.typed_sets, record, values))
            {
                report_unread(record.path, context, tables);
                rectifiable = false;
            }
            else if (std::find(values.begin(), values.end(), std::numeric_limits<T>::min()) != values.end())
            {
                tables.arguments->add_contextual_message(
                    context,
                    "The data set '%s' holds the value %lld, whose absolute value does not fit its %s values, and "
                    "cannot be rectified",
                    record.path.c_str(), static_cast<long long>(std::numeric_limits<T>::min()),
                    element_type_name(record.element_type()));
                rectifiable = false;
            }
        }
    });
    return rectifiable;
}

// Reads, rectifies and writes back the whole set in its own type; unsigned integers are their own
// absolute values and stay as they are. False after a message naming the set.
bool rectify_set(const set_record& record, callable_builder_context* context, const engine_tables& tables)
{
    bool rectified = true;
    with_numeric_type(record.element_type(), [&]<typename T>(T) {
        if constexpr (std::is_signed_v<T>)
        {
            std::vector<T> values;
            if (!read_whole_set(*tables.typed_sets, record, values))
            {
                report_unread(record.path, context, tables);
                rectified = false;
                return;
            }
            if (values.empty())
                return;
            if constexpr (std::is_floating_point_v<T>)
                rectify_values(values.data(), values.size());
            else
                for (T& value : values)
                    value = static_cast<T>(value < 0 ? -value : value);
            if (!write_region_values(*tables.typed_sets, record.set, values.data(), record.region))
            {
                report_unwritten(record.path, context, tables);
                rectified = false;
            }
        }
    });
    return rectified;
}

bool run(callable_builder_context* context, engine_call_function engine)
{
    engine_tables tables;
    source_list sources;
    if (!open_source_sets(engine, context, tables, sources))
        return false;
    if (sources.empty())
        return true;
    const std::vector<set_record> records = gather_set_records(sources, -1, tables);
    for (const set_record& record : records)
        if (!check_rate_positive_or_nan(record, context, tables) ||
            !check_fixed_extents(record, "rectified", context, tables) ||
            !check_numeric_values(record, "rectified", context, tables) ||
            !check_writable_values(record, "rectified", context, tables) ||
            !check_single_type(record, "rectified", context, tables) || !check_rectifiable(record, context, tables))
            return false;
    for (const set_record& record : records)
        if (!rectify_set(record, context, tables))
            return false;
    return true;
}

} // namespace

void declare_rectify_properties(callable_builder_context* context, engine_call_function engine)
{
    declare_with_arguments(context, engine, [&](const callable_argument_api& arguments) {
        declare_source_properties(arguments, context);
    });
}

bool run_rectify(callable_builder_context* context, engine_call_function engine)
{
    return guarded_run(context, engine, [&] { return run(context, engine); });
}

} // namespace ostrana::signal
