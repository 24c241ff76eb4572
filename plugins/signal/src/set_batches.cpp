// The batch loop of the callables that transform whole sets.
#include "set_batches.h"

#include "element_types.h"
#include "set_values.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <unordered_map>

namespace ostrana::signal {
namespace {

// The strictest alignment of the standard scalar types, so a start that is a multiple of it suits
// whichever element type a set has.
constexpr std::size_t value_alignment = alignof(std::max_align_t);

// Every set read, transformed and written batch after batch: records are in processing order and
// the batches cover them in turn.
batch_outcome process_in_order(const std::vector<set_record>& records, const std::vector<set_batch>& batches,
                               const data_set_api_v3& sets, const batch_transform& transform)
{
    // Where each set starts in the buffer while its batch is there, aligned for any element type.
    std::vector<std::size_t> starts(records.size(), 0);
    // A first pass over the batches finds the largest one, so that a single buffer allocated once
    // serves them all.
    std::size_t largest = 0;
    for (const set_batch& batch : batches)
    {
        std::size_t size = 0;
        for (std::size_t r = batch.first; r < batch.last; ++r)
        {
            starts[r] = size;
            const std::size_t bytes = records[r].value_count() * numeric_size(records[r].element_type());
            // Rounds up to the next multiple of the alignment: with an alignment of 16, 10 bytes
            // take 16, 16 stay 16, and 0 take none.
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
            // Pushed for empty sets too, so that values, results and the batch's records keep the
            // same indices.
            values.push_back(buffer.get() + starts[r]);
            if (record.value_count() == 0)
                continue;
            // A type without a numeric size was given no room in the buffer, so it counts as a
            // failed read before the store is asked to fill anything.
            if (numeric_size(record.element_type()) == 0 ||
                !sets.read_set_region_v2(record.element_type(), record.set, values.back(), record.region.data(),
                                         record.region.size()))
                return {step::read, r, written};
        }
        // Starting from unchanged means that a set whose entry the transform leaves alone is not
        // written back.
        results.assign(values.size(), transform_result::unchanged);
        transform(std::span(records).subspan(batch.first, batch.last - batch.first), values, results);
        // All results are looked at before the first write, so a refusal leaves every set of this
        // batch as it was. Earlier batches are already written, which the written flag tells the
        // caller.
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
            // Set only after a write succeeded, so a failure on the very first write still reports
            // that nothing was written.
            written = true;
        }
    }
    return {step::none, 0, written};
}

// True when the order is 0, 1, 2 and so on, and also when it is empty.
bool in_list_order(const std::vector<std::size_t>& order)
{
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] != i)
            return false;
    return true;
}

} // namespace

// Puts the sets of a tie next to each other at the place of its first set, then plans the batches
// over that order. A tie of 0 means the set belongs to none. With ties 0, 5, 0, 5 the order
// becomes 0, 1, 3, 2.
batch_schedule schedule_batches(const std::vector<set_record>& records, std::uint64_t batch_span)
{
    // The members of each tie, in list order.
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> members;
    for (std::size_t r = 0; r < records.size(); ++r)
        if (records[r].tie != 0)
            members[records[r].tie].push_back(r);
    batch_schedule schedule;
    schedule.order.reserve(records.size());
    // Both run parallel to schedule.order, not to records, because the batches are ranges of
    // positions in processing order.
    std::vector<std::uint64_t> counts;
    std::vector<std::uint32_t> ties;
    counts.reserve(records.size());
    ties.reserve(records.size());
    const auto place = [&](std::size_t r) {
        schedule.order.push_back(r);
        counts.push_back(records[r].value_count());
        ties.push_back(records[r].tie);
    };
    for (std::size_t r = 0; r < records.size(); ++r)
    {
        const std::uint32_t tie = records[r].tie;
        if (tie == 0)
            place(r);
        else if (const auto found = members.find(tie); found != members.end())
        {
            for (std::size_t member : found->second)
                place(member);
            // The entry is removed once its sets are placed, so the later members of the tie find
            // nothing and are not placed twice.
            members.erase(found);
        }
    }
    // Each tie is side by side now, one piece of the batch of its first set, read whole before
    // any of its sets is written; the other batches are as they would be without the tie.
    schedule.batches = plan_batches(counts, batch_span, ties);
    return schedule;
}

batch_outcome process_set_batches(const std::vector<set_record>& records, const data_set_api_v3& sets,
                                  const batch_transform& transform, std::uint64_t batch_span)
{
    const batch_schedule schedule = schedule_batches(records, batch_span);
    // When no tie moved a set, the positions are the list indices already and the records need not
    // be copied.
    if (in_list_order(schedule.order))
        return process_in_order(records, schedule.batches, sets, transform);
    // process_in_order reads a batch as a run of neighbouring records, so a changed order needs a
    // list arranged to match.
    std::vector<set_record> ordered;
    ordered.reserve(records.size());
    for (std::size_t r : schedule.order)
        ordered.push_back(records[r]);
    batch_outcome outcome = process_in_order(ordered, schedule.batches, sets, transform);
    // The failure names a position in ordered, which is turned back into an index of the caller's
    // list: with the order 0, 1, 3, 2, position 2 means record 3.
    if (!outcome)
        outcome.record = schedule.order[outcome.record];
    return outcome;
}

// Gives the list indices of the sets that are not in the first batch, in processing order. It must
// get the same batch_span as process_set_batches, or the two would split the records differently.
std::vector<std::size_t> later_batch_records(const std::vector<set_record>& records, std::uint64_t batch_span)
{
    const batch_schedule schedule = schedule_batches(records, batch_span);
    // Without batches there is no front() to ask.
    if (schedule.batches.empty())
        return {};
    return std::vector<std::size_t>(schedule.order.begin() + static_cast<std::ptrdiff_t>(schedule.batches.front().last),
                                    schedule.order.end());
}

// Needs the list that was given to process_set_batches, since outcome.record is an index into it.
// A refused transform adds no message here.
void report_batch_failure(const batch_outcome& outcome, const std::vector<set_record>& records,
                          callable_builder_context* context, const engine_tables& tables)
{
    if (outcome.failed == batch_outcome::step::read)
        report_unread(records.at(outcome.record).path, context, tables);
    else if (outcome.failed == batch_outcome::step::write)
        report_unwritten(records.at(outcome.record).path, context, tables);
}

} // namespace ostrana::signal
