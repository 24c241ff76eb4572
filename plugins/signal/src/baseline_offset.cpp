// The baseline offset callable ("signal.set-baseline-offset", "zandok.signal.apply-set-baseline-offset"):
// subtracts from every signal of the selected sets the median of its first samples, in place.
#include "callables.h"
#include "guarded_call.h"
#include "set_checks.h"
#include "set_records.h"
#include "signal_visits.h"
#include "source_sets.h"

#include <ostrana/signal/baseline.h>

#include <vector>

namespace ostrana::signal {
namespace {

// False after a message naming the set when a signal could not be read or written back.
bool remove_set_baselines(const set_record& record, callable_builder_context* context, const engine_tables& tables)
{
    set_signal_layout layout = describe_set_signals(record.shape, static_cast<std::size_t>(record.axis));
    // Empty signals have no head to estimate from: the set is left as it is.
    if (has_no_samples(layout))
        return true;
    const visit_outcome outcome = visit_signals(
        *tables.typed_sets, record.set, layout,
        [&](std::uint64_t, std::span<float> samples, const std::vector<std::uint64_t>& region) {
            const head_estimate estimate = estimate_head(samples.data(), samples.size());
            tables.log->trace("Computed SNR: %f", static_cast<double>(estimate.signal_to_noise));
            remove_baseline(samples.data(), samples.size(), estimate.baseline);
            return write_region_values(*tables.typed_sets, record.set, samples.data(), region);
        });
    return visit_completed(outcome, record.path, context, tables);
}

bool run(callable_builder_context* context, engine_call_function engine)
{
    engine_tables tables;
    source_list sources;
    if (!open_source_sets(engine, context, tables, sources))
        return false;
    std::vector<set_record> records;
    if (!gather_checked_records(sources, {.keep_rank_zero = true, .read_sample_rate = false}, false, "processed",
                                context, tables, records))
        return false;
    for (const set_record& record : records)
        if (!remove_set_baselines(record, context, tables))
            return false;
    return true;
}

} // namespace

void declare_baseline_offset_properties(callable_builder_context* context, engine_call_function engine)
{
    declare_with_arguments(context, engine, [&](const callable_argument_api& arguments) {
        declare_source_properties(arguments, context);
        arguments.add_property(context, "Axis: integer = -1", false);
    });
}

bool run_baseline_offset(callable_builder_context* context, engine_call_function engine)
{
    return guarded_run(context, engine, [&] { return run(context, engine); });
}

} // namespace ostrana::signal
