// Filtering whole sets in batches: each signal of a set along its axis with the filter of the
// set's rate, in the set's own element type.
#include "set_filtering.h"

#include "element_types.h"

#include <ostrana/signal/value_survey.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <type_traits>

namespace ostrana::signal {
namespace {

// Calls visit with each signal of a set along its axis: one for each index of the dimensions
// before it and after it, those after it varying fastest.
template <typename T, typename Visit>
void for_each_signal(T* values, const set_record& record, Visit&& visit)
{
    const auto [outer, inner] = record.around_axis();
    const auto length = static_cast<std::uint64_t>(record.shape[static_cast<std::size_t>(record.axis)]);
    for (std::uint64_t o = 0; o < outer; ++o)
        for (std::uint64_t i = 0; i < inner; ++i)
            visit(signal_view<T>{values + o * length * inner + i, length, static_cast<std::ptrdiff_t>(inner)});
}

// Everything one batch's filtering needs.
struct batch_filtering
{
    std::span<const set_record> records;
    std::span<void* const> values;
    std::span<transform_result> results;
    const design_cache& cache;
    filter_workspace& workspace;
};

// Signals handed to the filter at once: enough to pair them, few enough that the lists of one
// round stay in cache and are reused round after round, however many signals a set holds.
constexpr std::size_t signals_per_round = 256;

// The floating-point sets of type T that share a filter are filtered together, so that the
// signals of different sets pair up.
template <typename T>
void filter_floating_sets(const batch_filtering& batch)
{
    std::vector<signal_view<T>> signals;
    std::vector<std::size_t> owners;
    std::vector<signal_filtering> outcomes;
    signals.reserve(signals_per_round);
    owners.reserve(signals_per_round);
    const auto filter_round = [&](const zero_lag_filter& filter) {
        outcomes.assign(signals.size(), {});
        filter.filter_signals(signals, outcomes, batch.workspace);
        for (std::size_t k = 0; k < signals.size(); ++k)
        {
            transform_result& result = batch.results[owners[k]];
            if (!outcomes[k].finite)
                result = transform_result::refused;
            else if (outcomes[k].changed && result == transform_result::unchanged)
                result = transform_result::changed;
        }
        signals.clear();
        owners.clear();
    };
    std::vector<bool> done(batch.records.size(), false);
    for (std::size_t first = 0; first < batch.records.size(); ++first)
    {
        const set_record& leader = batch.records[first];
        const zero_lag_filter* filter = batch.cache.find(leader.sample_rate);
        if (done[first] || leader.element_type() != element_code<T>() || filter == nullptr)
            continue;
        for (std::size_t r = first; r < batch.records.size(); ++r)
        {
            const set_record& record = batch.records[r];
            if (done[r] || record.element_type() != element_code<T>() || record.value_count() == 0 ||
                batch.cache.find(record.sample_rate) != filter)
                continue;
            done[r] = true;
            for_each_signal(static_cast<T*>(batch.values[r]), record, [&](const signal_view<T>& signal) {
                signals.push_back(signal);
                owners.push_back(r);
                if (signals.size() == signals_per_round)
                    filter_round(*filter);
            });
        }
        if (!signals.empty())
            filter_round(*filter);
    }
}

// Integer sets one signal at a time, up to the first value a set's type cannot hold, which goes to
// unfit for each set refused.
void filter_integer_sets(const batch_filtering& batch, std::vector<std::optional<__int128>>& unfit)
{
    for (std::size_t r = 0; r < batch.records.size(); ++r)
    {
        const set_record& record = batch.records[r];
        const zero_lag_filter* filter = batch.cache.find(record.sample_rate);
        if (filter == nullptr || record.value_count() == 0)
            continue;
        with_numeric_type(record.element_type(), [&]<typename T>(T) {
            if constexpr (std::is_integral_v<T>)
                for_each_signal(static_cast<T*>(batch.values[r]), record, [&](const signal_view<T>& signal) {
                    // The first signal refused stops the set; the ones after it are left alone.
                    if (batch.results[r] == transform_result::refused)
                        return;
                    const integer_signal_filtering done =
                        filter->filter_integer_signal(signal.values, signal.length, batch.workspace, signal.stride);
                    if (!done.fits)
                    {
                        unfit[r] = done.unfit;
                        batch.results[r] = transform_result::refused;
                    }
                    else if (done.changed)
                        batch.results[r] = transform_result::changed;
                });
        });
    }
}

// Filters the sets of a batch; for the first set refused, when it holds integers, the value its
// type cannot hold goes to unfit.
void filter_batch(const batch_filtering& batch, std::optional<__int128>& unfit)
{
    filter_floating_sets<float>(batch);
    filter_floating_sets<double>(batch);
    std::vector<std::optional<__int128>> unfit_values(batch.records.size());
    filter_integer_sets(batch, unfit_values);
    for (std::size_t r = 0; r < batch.records.size(); ++r)
        if (batch.results[r] == transform_result::refused)
        {
            unfit = unfit_values[r];
            return;
        }
}

// Whether filtering the set would refuse it: by the filter's amplification where its values lie
// far enough inside its type, otherwise by filtering it (in scratch, then dropped). The set is
// read whole, once: no larger than the batch it will be read into later, and one read of a whole
// set costs far less than the same values read piece by piece. A read that fails stops the check.
enum class verdict
{
    fits,
    refused,
    unread,
};

verdict verify_set(const set_record& record, const design_cache& cache, const data_set_api_v3& sets,
                   filter_workspace& workspace, std::vector<std::byte>& scratch, std::optional<__int128>& unfit)
{
    const zero_lag_filter* filter = cache.find(record.sample_rate);
    if (filter == nullptr || record.value_count() == 0)
        return verdict::fits;
    const std::uint8_t code = record.element_type();
    const std::size_t size = numeric_size(code);
    if (size == 0)
        return verdict::unread;
    scratch.resize(std::max<std::size_t>(scratch.size(), record.value_count() * size));
    if (!sets.read_set_region_v2(code, record.set, scratch.data(), record.region.data(), record.region.size()))
        return verdict::unread;
    bool fits = false;
    with_numeric_type(code, [&]<typename T>(T) {
        value_survey<T> survey(*filter);
        survey.add(reinterpret_cast<const T*>(scratch.data()), record.value_count());
        fits = survey.fits();
    });
    if (fits)
        return verdict::fits;
    void* values = scratch.data();
    transform_result result = transform_result::unchanged;
    filter_batch({std::span(&record, 1), std::span(&values, 1), std::span(&result, 1), cache, workspace}, unfit);
    return result == transform_result::refused ? verdict::refused : verdict::fits;
}

// "-128 to 127": the values of an integer type.
std::string integer_range_text(std::uint8_t code)
{
    std::string text;
    with_numeric_type(code, [&]<typename T>(T) {
        if constexpr (std::is_integral_v<T>)
            text = whole_number_text(std::numeric_limits<T>::min()) + " to " +
                   whole_number_text(std::numeric_limits<T>::max());
    });
    return text;
}

} // namespace

filtering_outcome filter_set_batches(const std::vector<set_record>& records, const design_cache& cache,
                                     const data_set_api_v3& sets, std::uint64_t batch_span)
{
    filter_workspace workspace;
    filtering_outcome outcome;
    // The sets read after the first batch is written are checked before it is: a set refused
    // anywhere leaves every set as it was.
    {
        std::vector<std::byte> scratch;
        for (std::size_t r : later_batch_records(records, batch_span))
            switch (verify_set(records[r], cache, sets, workspace, scratch, outcome.unfit))
            {
            case verdict::fits: break;
            case verdict::refused: outcome.batches = {batch_outcome::step::transform, r}; return outcome;
            case verdict::unread: outcome.batches = {batch_outcome::step::read, r}; return outcome;
            }
    }
    outcome.batches = process_set_batches(
        records, sets,
        [&](std::span<const set_record> batch, std::span<void* const> values, std::span<transform_result> results) {
            filter_batch({batch, values, results, cache, workspace}, outcome.unfit);
        },
        batch_span);
    return outcome;
}

void report_filtering_failure(const filtering_outcome& outcome, const std::vector<set_record>& records,
                              callable_builder_context* context, const engine_tables& tables)
{
    if (outcome.batches.failed != batch_outcome::step::transform)
    {
        report_batch_failure(outcome.batches, records, context, tables);
        return;
    }
    const set_record& record = records.at(outcome.batches.record);
    const std::uint8_t code = record.element_type();
    const char* type = element_type_name(code);
    // The checks foresee every refusal before anything is written; only a set sharing values with
    // an earlier one in a way the engine does not reveal can be refused after a batch was written.
    const char* written = outcome.batches.written ? "the sets of the batches before it were written"
                                                  : "no set was written";
    if (code == OSTRANA_ELEMENT_FLOAT32 || code == OSTRANA_ELEMENT_FLOAT64)
        tables.arguments->add_contextual_message(
            context,
            "Filtering the data set '%s' gives values that are not finite numbers where its values are finite "
            "(they come too close to the largest %s); %s",
            record.path.c_str(), type, written);
    else if (outcome.unfit)
        tables.arguments->add_contextual_message(
            context,
            "Filtering the data set '%s' gives %s (rounded to the nearest whole number), which its %s values cannot "
            "hold (%s); %s",
            record.path.c_str(), whole_number_text(*outcome.unfit).c_str(), type, integer_range_text(code).c_str(),
            written);
    else
        tables.arguments->add_contextual_message(
            context, "Filtering the data set '%s' gives values that are not finite numbers, which its %s values "
                     "cannot hold; %s",
            record.path.c_str(), type, written);
}

} // namespace ostrana::signal
