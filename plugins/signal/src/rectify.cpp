// The rectify callable ("signal.set-rectify", "zandok.signal.apply-set-rectify"): every value of
// the selected sets becomes its absolute value, in place, whole sets in batches. The rate is
// not used, but a set must carry one above 0 (a NaN rate passes).
#include "callables.h"
#include "guarded_call.h"
#include "set_batches.h"
#include "set_checks.h"
#include "set_records.h"
#include "source_sets.h"

#include <ostrana/signal/sign_changes.h>

#include <vector>

namespace ostrana::signal {
namespace {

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
            !check_numeric_values(record, "rectified", context, tables))
            return false;
    const batch_outcome outcome =
        process_set_batches(records, *tables.typed_sets, [](float* values, const set_record& record) {
            rectify_values(values, record.value_count());
            return true;
        });
    report_batch_failure(outcome, records, context, tables);
    return static_cast<bool>(outcome);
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
