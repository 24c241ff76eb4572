// The batch loop of the callables that transform whole sets.
#include "set_batches.h"

#include "element_types.h"
#include "set_values.h"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace ostrana::signal {
namespace {

constexpr std::size_t value_alignment = alignof(std::max_align_t);

// A set of references writes into the sets it refers to, which no slot names. So when the
// selection holds one, every selected set of the type it refers to (its own included) is tied to
// the others of that type: their batches are joined, and each of them is read, as it was, before
// any of them is written. Sets of one stored object reached twice were gathered once.
std::vector<std::uint32_t> storage_ties(const std::vector<set_record>& records)
{
    std::vector<bool> referred(256, false);
    for (const set_record& record : records)
        if (record.holds_references())
            referred[record.element_type()] = true;
    std::vector<std::uint32_t> ties(records.size(), 0);
    for (std::size_t r = 0; r < records.size(); ++r)
        if (const std::uint8_t code = records[r].element_type(); code != 0 && referred[code])
            ties[r] = code;
    return ties;
}

std::vector<set_batch> batches_of(const std::vector<set_record>& records, std::uint64_t batch_span)
{
    std::vector<std::uint64_t> counts;
    counts.reserve(records.size());
    for (const set_record& record : records)
        counts.push_back(record.value_count());
    return join_tied_batches(plan_batches(counts, batch_span), storage_ties(records));
}

} // namespace

batch_outcome process_set_batches(const std::vector<set_record>& records, const data_set_api_v3& sets,
                                  const batch_transform& transform, std::uint64_t batch_span)
{
    const std::vector<set_batch> batches = batches_of(records, batch_span);
    // Where each set starts in the buffer while its batch is there, aligned for any element type.
    std::vector<std::size_t> starts(records.size(), 0);
    std::size_t largest = 0;
    for (const set_batch& batch : batches)
    {
        std::size_t size = 0;
        for (std::size_t r = batch.first; r < batch.last; ++r)
        {
            starts[r] = size;
            const std::size_t bytes = records[r].value_count() * numeric_size(records[r].element_type());
            size += (bytes + value_alignment - 1) / value_alignment * value_alignment;
        }
        largest = std::max(largest, size);
    }
    // Not cleared: every value is read before it is used.
    const std::unique_ptr<std::byte[]> buffer = std::make_unique_for_overwrite<std::byte[]>(largest);

    using step = batch_outcome::step;
    bool written = false;
    std::vector<void*> values;
    std::vector<transform_result> results;
    for (const set_batch& batch : batches)
    {
        values.clear();
        for (std::size_t r = batch.first; r < batch.last; ++r)
        {
            const set_record& record = records[r];
            values.push_back(buffer.get() + starts[r]);
            if (record.value_count() == 0)
                continue;
            if (numeric_size(record.element_type()) == 0 ||
                !sets.read_set_region_v2(record.element_type(), record.set, values.back(), record.region.data(),
                                         record.region.size()))
                return {step::read, r, written};
        }
        results.assign(values.size(), transform_result::unchanged);
        transform(std::span(records).subspan(batch.first, batch.last - batch.first), values, results);
        for (std::size_t r = batch.first; r < batch.last; ++r)
            if (results[r - batch.first] == transform_result::refused)
                return {step::transform, r, written};
        for (std::size_t r = batch.first; r < batch.last; ++r)
        {
            const set_record& record = records[r];
            if (results[r - batch.first] != transform_result::changed)
                continue;
            if (!sets.write_set_region_v2(record.element_type(), record.set, values[r - batch.first],
                                          record.region.data(), record.region.size()))
                return {step::write, r, written};
            written = true;
        }
    }
    return {step::none, 0, written};
}

std::size_t first_batch_end(const std::vector<set_record>& records, std::uint64_t batch_span)
{
    const std::vector<set_batch> batches = batches_of(records, batch_span);
    return batches.empty() ? 0 : batches.front().last;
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
