// Filtering whole sets in batches: read every set of a batch, filter its signals, write every
// set back.
#include "set_filtering.h"

#include <ostrana/signal/design_cache.h>

#include <cstddef>

namespace ostrana::signal {
namespace {

// Each signal of each set of the batch, held set after set in values.
void filter_batch(float* values, const std::vector<set_record>& records, const set_batch& batch,
                  const std::vector<std::uint64_t>& offsets, const design_cache& cache)
{
    filter_workspace workspace;
    for (std::size_t r = batch.first; r < batch.last; ++r)
    {
        const set_record& record = records[r];
        const zero_lag_filter* filter = cache.find(record.sample_rate);
        if (filter == nullptr || record.value_count() == 0)
            continue;
        float* set_values = values + (offsets[r] - batch.start_offset);
        const auto axis = static_cast<std::size_t>(record.axis);
        std::uint64_t outer = 1;
        std::uint64_t inner = 1;
        for (std::size_t d = 0; d < record.shape.size(); ++d)
        {
            if (d < axis)
                outer *= static_cast<std::uint64_t>(record.shape[d]);
            else if (d > axis)
                inner *= static_cast<std::uint64_t>(record.shape[d]);
        }
        const auto length = static_cast<std::uint64_t>(record.shape[axis]);
        for (std::uint64_t o = 0; o < outer; ++o)
            for (std::uint64_t i = 0; i < inner; ++i)
                filter->filter_signal(set_values + o * length * inner + i, length, workspace,
                                      static_cast<std::ptrdiff_t>(inner));
    }
}

} // namespace

void filter_set_batches(const std::vector<set_record>& records, const filter_parameters& parameters,
                        const data_set_api& sets, std::uint64_t batch_span)
{
    std::vector<float> rates;
    std::vector<std::uint64_t> counts;
    std::vector<std::uint64_t> offsets;
    rates.reserve(records.size());
    counts.reserve(records.size());
    offsets.reserve(records.size());
    std::uint64_t offset = 0;
    for (const set_record& record : records)
    {
        rates.push_back(record.sample_rate);
        counts.push_back(record.value_count());
        offsets.push_back(offset);
        offset += counts.back();
    }
    const design_cache cache = build_design_cache(rates, parameters);
    const std::vector<set_batch> batches = plan_batches(counts, batch_span);
    std::vector<float> buffer(largest_batch(batches));

    for (const set_batch& batch : batches)
    {
        for (std::size_t r = batch.first; r < batch.last; ++r)
            if (counts[r] > 0)
                sets.read_set_region(records[r].set, buffer.data() + (offsets[r] - batch.start_offset),
                                     records[r].region.data(), records[r].region.size());
        filter_batch(buffer.data(), records, batch, offsets, cache);
        for (std::size_t r = batch.first; r < batch.last; ++r)
            if (counts[r] > 0)
                sets.write_set_region(records[r].set, buffer.data() + (offsets[r] - batch.start_offset),
                                      records[r].region.data(), records[r].region.size());
    }
}

} // namespace ostrana::signal
