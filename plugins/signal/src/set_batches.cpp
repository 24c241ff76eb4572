// The batch loop shared by the callables that transform whole sets.
#include "set_batches.h"

#include "set_values.h"

namespace ostrana::signal {

batch_outcome process_set_batches(const std::vector<set_record>& records, const data_set_api_v3& sets,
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

    using step = batch_outcome::step;
    for (const set_batch& batch : batches)
    {
        const auto values_of = [&](std::size_t r) { return buffer.data() + (offsets[r] - batch.start_offset); };
        for (std::size_t r = batch.first; r < batch.last; ++r)
            if (counts[r] > 0 && !read_region_values(sets, records[r].set, values_of(r), records[r].region))
                return {step::read, r};
        for (std::size_t r = batch.first; r < batch.last; ++r)
            if (counts[r] > 0 && !transform(values_of(r), records[r]))
                return {step::transform, r};
        for (std::size_t r = batch.first; r < batch.last; ++r)
            if (counts[r] > 0 && !write_region_values(sets, records[r].set, values_of(r), records[r].region))
                return {step::write, r};
    }
    return {};
}

void report_batch_failure(const batch_outcome& outcome, const std::vector<set_record>& records,
                          callable_builder_context* context, const engine_tables& tables)
{
    if (outcome.failed == batch_outcome::step::read)
        report_unread(records.at(outcome.record).path, context, tables);
    else if (outcome.failed == batch_outcome::step::write)
        report_unwritten(records.at(outcome.record).path, context, tables);
}

} // namespace ostrana::signal
