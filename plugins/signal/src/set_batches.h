// Whole sets read, transformed in memory and written back in batches of about batch_span values:
// every read of a batch before its transform, every write after it, so that memory is bounded
// by the batch rather than by the selection. Each set is read and written once, whole.
#pragma once

#include "engine_tables.h"
#include "set_records.h"

#include <ostrana/signal/batch_plan.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace ostrana::signal {

// Transforms the values of one set, record.value_count() of them, in place; false when they must
// not be written.
using set_transform = std::function<bool(float* values, const set_record& record)>;

// Where the batches stopped. A read or a transform that fails stops before the batch writes
// anything; a write that fails stops at once. Earlier batches stay written.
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

    explicit operator bool() const { return failed == step::none; }
};

// Sets without values (or without fixed extents) are neither read nor written.
batch_outcome process_set_batches(const std::vector<set_record>& records, const data_set_api_v3& sets,
                                  const set_transform& transform, std::uint64_t batch_span = default_batch_span);

// The contextual message of a read or write that failed, naming the set; the caller reports a
// failed transform in its own words.
void report_batch_failure(const batch_outcome& outcome, const std::vector<set_record>& records,
                          callable_builder_context* context, const engine_tables& tables);

} // namespace ostrana::signal
