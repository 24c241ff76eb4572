// The batch loop shared by the callables that transform whole sets.
#include "set_batches.h"

namespace ostrana::signal {

void process_set_batches(const std::vector<set_record>& records, const data_set_api& sets,
                         const set_transform& transform, std::uint64_t batch_span)
{
    std::vector<std::uint64_t> counts;
    std::vector<std::uint64_t> offsets;
    counts.reserve(records.size());
    offsets.reserve(records.size());
    std::uint64_t offset = 0;
    for (const set_record& record : records)
    {
        counts.push_back(record.value_count());
        offsets.push_back(offset);
        offset += counts.back();
    }
    const std::vector<set_batch> batches = plan_batches(counts, batch_span);
    std::vector<float> buffer(largest_batch(batches));

    for (const set_batch& batch : batches)
    {
        const auto values_of = [&](std::size_t r) { return buffer.data() + (offsets[r] - batch.start_offset); };
        for (std::size_t r = batch.first; r < batch.last; ++r)
            if (counts[r] > 0)
                sets.read_set_region(records[r].set, values_of(r), records[r].region.data(), records[r].region.size());
        for (std::size_t r = batch.first; r < batch.last; ++r)
            if (counts[r] > 0)
                transform(values_of(r), records[r]);
        for (std::size_t r = batch.first; r < batch.last; ++r)
            if (counts[r] > 0)
                sets.write_set_region(records[r].set, values_of(r), records[r].region.data(),
                                      records[r].region.size());
    }
}

} // namespace ostrana::signal
