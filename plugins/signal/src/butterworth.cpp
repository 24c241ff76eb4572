// The Butterworth callable ("signal.set-butterworth", "zandok.signal.apply-set-butterworth"):
// filters the selected sets in place with a zero-lag filter designed for each set's own rate, in
// each set's own element type. A design that cannot run at some set's rate, or a set whose
// filtered values its type cannot hold, refuses the run before any value is written.
#include "butterworth_parameters.h"
#include "callables.h"
#include "guarded_call.h"
#include "set_filtering.h"
#include "set_records.h"
#include "source_sets.h"
#include "storage_ties.h"

#include <cstdint>
#include <vector>

namespace ostrana::signal {
namespace {

bool run(callable_builder_context* context, engine_call_function engine)
{
    engine_tables tables;
    if (!fetch_engine_tables(engine, context, tables))
        return false;
    filter_parameters parameters;
    std::int64_t axis = -1;
    if (!read_filter_parameters(context, tables, parameters, axis))
        return false;

    source_list sources;
    if (!gather_source_sets(sources, context, tables))
        return false;
    std::vector<set_record> records = gather_set_records(sources, axis, tables);
    if (!check_set_records(records, parameters, context, tables))
        return false;
    if (records.empty())
        return true;
    std::vector<float> rates;
    rates.reserve(records.size());
    for (const set_record& record : records)
        rates.push_back(record.sample_rate);
    const design_cache cache = build_design_cache(rates, parameters);
    if (!check_designs(records, parameters, cache, context, tables))
        return false;

    tie_shared_storage(records, tables);
    const filtering_outcome outcome = filter_set_batches(records, cache, *tables.typed_sets);
    if (!outcome)
        report_filtering_failure(outcome, records, context, tables);
    return static_cast<bool>(outcome);
}

} // namespace

void declare_butterworth_properties(callable_builder_context* context, engine_call_function engine)
{
    declare_with_arguments(context, engine, [&](const callable_argument_api& arguments) {
        declare_source_properties(arguments, context);
        arguments.add_property(context, "CutoffFrequency: number", true);
        arguments.add_property(context, "Order: integer", true);
        arguments.add_property(context, "Bandform: string = \"ZeroLagLowPass\"", false);
        arguments.add_property(context, "BandWidth: number = 0.0", false);
        arguments.add_property(context, "Axis: integer = -1", false);
    });
}

bool run_butterworth(callable_builder_context* context, engine_call_function engine)
{
    return guarded_run(context, engine, [&] { return run(context, engine); });
}

} // namespace ostrana::signal
