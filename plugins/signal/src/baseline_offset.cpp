// The baseline offset callable ("signal.set-baseline-offset", "zandok.signal.apply-set-baseline-offset"):
// subtracts from every signal of the selected sets the median of its first samples, in place, in
// the set's own element type: float32 and float64 in their own precision, integers exactly. A set
// in which some sample less its baseline does not fit its type refuses the run before any set
// changes: for integers a difference that is not a whole number of the type (the median of an even
// head may end in .5, and the difference may leave the type's range), for floating-point values a
// finite difference that would become an infinity.
#include "callables.h"
#include "element_types.h"
#include "guarded_call.h"
#include "set_checks.h"
#include "set_records.h"
#include "signal_visits.h"
#include "source_sets.h"

#include <ostrana/signal/baseline.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <type_traits>
#include <vector>

namespace ostrana::signal {
namespace {

// Half of a whole number, as text: "-2.5", "7".
std::string half_text(__int128 twice)
{
    const __int128 magnitude = twice < 0 ? -twice : twice;
    return (twice < 0 ? "-" : "") + whole_number_text(magnitude / 2) + (magnitude % 2 != 0 ? ".5" : "");
}

// The shortest text that reads back as the value: "3e+38", "-1.5e+308".
template <typename T>
std::string shortest_text(T value)
{
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return error == std::errc() ? std::string(buffer.data(), end) : std::string();
}

// Whether every sample of a set less its signal's baseline fits the set's type: for integers a
// whole number of the type, for floating-point values a finite difference of finite values. False
// after a message naming the set and the first sample that does not fit, or when a signal could
// not be read.
bool check_baselines(const set_record& record, callable_builder_context* context, const engine_tables& tables)
{
    set_signal_layout layout = describe_set_signals(record.shape, static_cast<std::size_t>(record.axis));
    if (has_no_samples(layout))
        return true;
    visit_outcome outcome = visit_outcome::completed;
    with_numeric_type(record.element_type(), [&]<typename T>(T) {
        outcome = visit_signals<T>(
            *tables.typed_sets, record.set, layout,
            [&](std::uint64_t, std::span<T> samples, const std::vector<std::uint64_t>&) {
                if constexpr (std::is_floating_point_v<T>)
                {
                    const T baseline = estimate_head(samples.data(), samples.size()).baseline;
                    for (T sample : samples)
                        if (leaves_range(sample, baseline))
                        {
                            tables.arguments->add_contextual_message(
                                context,
                                "The data set '%s' cannot be processed: its sample %s less its baseline %s is "
                                "beyond the range of its %s values",
                                record.path.c_str(), shortest_text(sample).c_str(), shortest_text(baseline).c_str(),
                                std::is_same_v<T, float> ? "float32" : "float64");
                            return false;
                        }
                }
                else
                {
                    const twice_median median = integer_head_median(samples.data(), samples.size());
                    for (T sample : samples)
                        if (!integer_less_baseline(sample, median))
                        {
                            tables.arguments->add_contextual_message(
                                context,
                                "The data set '%s' cannot be processed: its sample %s less its baseline %s is not a "
                                "whole number that its %s values can hold",
                                record.path.c_str(), whole_number_text(sample).c_str(),
                                half_text(median.value).c_str(), element_type_name(record.element_type()));
                            return false;
                        }
                }
                return true;
            });
    });
    if (outcome == visit_outcome::unread)
        report_unread(record.path, context, tables);
    return outcome == visit_outcome::completed;
}

// The estimate of an integer signal's head in double, for the trace only.
template <typename T>
double integer_signal_to_noise(std::span<const T> samples)
{
    std::array<double, baseline_head_length> head{};
    const std::size_t count = std::min(samples.size(), baseline_head_length);
    for (std::size_t i = 0; i < count; ++i)
        head[i] = static_cast<double>(samples[i]);
    return estimate_head(head.data(), count).signal_to_noise;
}

// False after a message naming the set when a signal could not be read or written back.
bool remove_set_baselines(const set_record& record, callable_builder_context* context, const engine_tables& tables)
{
    set_signal_layout layout = describe_set_signals(record.shape, static_cast<std::size_t>(record.axis));
    // Empty signals have no head to estimate from: the set is left as it is.
    if (has_no_samples(layout))
        return true;
    visit_outcome outcome = visit_outcome::completed;
    with_numeric_type(record.element_type(), [&]<typename T>(T) {
        outcome = visit_signals<T>(
            *tables.typed_sets, record.set, layout,
            [&](std::uint64_t, std::span<T> samples, const std::vector<std::uint64_t>& region) {
                if constexpr (std::is_floating_point_v<T>)
                {
                    const head_estimate<T> estimate = estimate_head(samples.data(), samples.size());
                    tables.log->trace("Computed SNR: %f", static_cast<double>(estimate.signal_to_noise));
                    remove_baseline(samples.data(), samples.size(), estimate.baseline);
                }
                else
                {
                    tables.log->trace("Computed SNR: %f", integer_signal_to_noise(std::span<const T>(samples)));
                    // Checked before any set changed: every difference is a whole number of T.
                    const twice_median median = integer_head_median(samples.data(), samples.size());
                    for (T& sample : samples)
                        sample = *integer_less_baseline(sample, median);
                }
                return write_region_values(*tables.typed_sets, record.set, samples.data(), region);
            });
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
    // Every set is read once to be checked before the first one changes.
    for (const set_record& record : records)
        if (!check_baselines(record, context, tables))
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
