// Whole sets read, transformed in memory and written back in batches of about batch_span values,
// each in its own element type: every read of a batch before its transform, every write after
// it, so that memory is bounded by the batch rather than by the selection. Each set is read and
// written once, whole.
#pragma once

#include "engine_tables.h"
#include "set_records.h"

#include <ostrana/signal/batch_plan.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace ostrana::signal {

// What a transform made of one set's values.
enum class transform_result
{
    unchanged, // not written back
    changed,
    refused, // the batches stop
};

// Transforms the values of the sets of one batch in place, all together: values[i] holds
// records[i].value_count() values of its own element type (records[i].element_type(), a numeric
// one), and results[i] is to tell what became of them.
using batch_transform = std::function<void(std::span<const set_record> records, std::span<void* const> values,
                                           std::span<transform_result> results)>;

// Where the batches stopped. A read or a transform that fails stops before the batch writes
// anything; a write that fails stops at once. Earlier batches stay written: a caller that must
// leave every set as it was checks the sets of the later batches first (see first_batch_end).
struct batch_outcome
{
    enum class step
    {
        none,
        read,
        transform,
        write,
    };
    step failed = step::none;
    // The record whose step failed.
    std::size_t record = 0;
    // Whether some set was written before the batches stopped (or ended).
    bool written = false;

    explicit operator bool() const { return failed == step::none; }
};

// The order in which the sets are processed, and its batches over positions in that order. The
// sets of a tie (record.tie, see tie_shared_storage) are processed together, in list order, in
// the batch of the first of them: all of them read before any of them is written, each
// transformed from the values it held before the run, the one written last (the last in list
// order) holding the values they share. Other sets keep their place in the list. A tie is one
// piece of its batch, taken whole when its first set starts within the span (see plan_batches):
// a set of references beside each set it refers to leaves the batches bounded as without it.
struct batch_schedule
{
    // Record indices.
    std::vector<std::size_t> order;
    std::vector<set_batch> batches;
};
batch_schedule schedule_batches(const std::vector<set_record>& records, std::uint64_t batch_span = default_batch_span);

// Sets without values (or without fixed extents) are neither read nor written, and sets the
// transform leaves unchanged are not written. The first set of a batch that the transform refuses
// is the one reported. Sets are processed as schedule_batches orders them.
batch_outcome process_set_batches(const std::vector<set_record>& records, const data_set_api_v3& sets,
                                  const batch_transform& transform, std::uint64_t batch_span = default_batch_span);

// The records read after the first batch is written, in the order they are processed.
std::vector<std::size_t> later_batch_records(const std::vector<set_record>& records,
                                             std::uint64_t batch_span = default_batch_span);

// The contextual message of a read or write that failed, naming the set; the caller reports a
// refused transform in its own words.
void report_batch_failure(const batch_outcome& outcome, const std::vector<set_record>& records,
                          callable_builder_context* context, const engine_tables& tables);

} // namespace ostrana::signal
