// The fill gap callable ("signal.set-fill-gap", "zandok.signal.apply-set-fill-gap"): fills the
// short interior gaps of every signal of the selected sets by linear interpolation, in place, and
// records on each set how it was filled. Float32 and float64 sets are filled in their own
// precision; integer sets hold no NaN and so no gap.
#include "callables.h"
#include "element_types.h"
#include "guarded_call.h"
#include "set_checks.h"
#include "set_records.h"
#include "signal_visits.h"
#include "source_sets.h"

#include <ostrana/signal/gap_filling.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

namespace ostrana::signal {
namespace {

struct gap_limits
{
    std::int64_t max_gap = 0; // MaxGapLength, no limit for a negative one
    double hint = 0.0;        // HintMaxGapLength
    bool uses_hint = false;   // each set's limit comes from its rate
};

bool read_gap_limits(callable_builder_context* context, const engine_tables& tables, gap_limits& limits)
{
    const callable_argument_api& arguments = *tables.arguments;
    limits.max_gap = arguments.get_integer(context, "MaxGapLength");
    limits.hint = arguments.get_number(context, "HintMaxGapLength");
    if (limits.max_gap == 0 && limits.hint == 0.0)
    {
        arguments.add_contextual_message(context, "No information related to the maximum gap length found");
        return false;
    }
    if (limits.max_gap < 0)
        limits.max_gap = std::numeric_limits<std::int64_t>::max();
    limits.uses_hint = limits.max_gap == 0;
    if (limits.uses_hint && !(limits.hint > 0.0 && limits.hint <= 1.0))
    {
        arguments.add_contextual_message(context, "Value out of range. The hint to compute the maximum gap length "
                                                  "based on the 'SampleRate' property must be in the range ]0, 1]");
        return false;
    }
    return true;
}

// The gaps filled in one set, as the rows of the "FillGapSamplesFilled" attribute.
void write_fill_attributes(const set_record& record, std::int64_t max_gap, double hint,
                           const std::vector<filled_gap>& filled, const data_set_api& sets)
{
    std::vector<std::int64_t> rows;
    rows.reserve(2 * filled.size());
    for (const filled_gap& gap : filled)
    {
        rows.push_back(gap.start);
        rows.push_back(gap.length);
    }
    const std::int64_t dimensions[] = {static_cast<std::int64_t>(filled.size()), 2};
    sets.create_attribute_string(record.set, "FillGapType", "LinearInterpolation");
    sets.create_attribute_int64(record.set, "FillGapMaxGapLength", max_gap);
    sets.create_attribute_float64(record.set, "FillGapMaxGapLengthHint", hint);
    sets.create_attribute_int64_array(record.set, "FillGapSamplesFilled", rows.data(), dimensions, 2);
}

// The attributes are written once every signal is: a set whose signals could not all be read or
// written gets none, and the run fails with a message naming it.
bool fill_set(const set_record& record, std::int64_t max_gap, double hint, callable_builder_context* context,
              const engine_tables& tables)
{
    set_signal_layout layout = describe_set_signals(record.shape, static_cast<std::size_t>(record.axis));
    // A set without samples is left as it is, attributes included.
    if (has_no_samples(layout))
        return true;
    std::vector<filled_gap> filled;
    // In the set's own type; integers have no NaN, so no gap to fill.
    visit_outcome outcome = visit_outcome::completed;
    with_numeric_type(record.element_type(), [&]<typename T>(T) {
        if constexpr (std::is_floating_point_v<T>)
            outcome = visit_signals<T>(
                *tables.typed_sets, record.set, layout,
                [&](std::uint64_t, std::span<T> samples, const std::vector<std::uint64_t>& region) {
                    return !fill_gaps(samples.data(), samples.size(), max_gap, filled) ||
                           write_region_values(*tables.typed_sets, record.set, samples.data(), region);
                });
    });
    if (!visit_completed(outcome, record.path, context, tables))
        return false;
    write_fill_attributes(record, max_gap, hint, filled, *tables.sets);
    return true;
}

bool run(callable_builder_context* context, engine_call_function engine)
{
    engine_tables tables;
    source_list sources;
    if (!open_source_sets(engine, context, tables, sources))
        return false;
    gap_limits limits;
    if (!read_gap_limits(context, tables, limits))
        return false;
    // Every axis is checked before the first set is filled, so that a refused run changes nothing.
    std::vector<set_record> records;
    if (!gather_checked_records(sources, {.read_sample_rate = limits.uses_hint}, false, "filled", context, tables,
                                records))
        return false;

    for (const set_record& record : records)
    {
        std::int64_t max_gap = limits.max_gap;
        if (limits.uses_hint)
        {
            if (!std::isfinite(record.sample_rate) || !(record.sample_rate > 0.0f))
            {
                tables.arguments->add_contextual_message(context, "Missing attribute 'SampleRate' or null value to "
                                                                  "compute the maximum gap length for a set to fill");
                continue;
            }
            max_gap = max_gap_from_hint(record.sample_rate, limits.hint);
        }
        if (!fill_set(record, max_gap, limits.hint, context, tables))
            return false;
    }
    return true;
}

} // namespace

void declare_fill_gap_properties(callable_builder_context* context, engine_call_function engine)
{
    declare_with_arguments(context, engine, [&](const callable_argument_api& arguments) {
        declare_source_properties(arguments, context);
        arguments.add_property(context, "MaxGapLength: integer", false);
        arguments.add_property(context, "HintMaxGapLength: number", false);
        arguments.add_property(context, "Axis: integer = -1", false);
    });
}

bool run_fill_gap(callable_builder_context* context, engine_call_function engine)
{
    return guarded_run(context, engine, [&] { return run(context, engine); });
}

} // namespace ostrana::signal
