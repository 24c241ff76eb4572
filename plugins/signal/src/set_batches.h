// Whole sets read, transformed in memory and written back in batches of about batch_span values:
// every read of a batch before its transform, every write after it, so that memory is bounded
// by the batch rather than by the selection. Each set is read and written once, whole.
#pragma once

#include "set_records.h"

#include <ostrana/signal/batch_plan.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace ostrana::signal {

// Transforms the values of one set, record.value_count() of them, in place.
using set_transform = std::function<void(float* values, const set_record& record)>;

// Sets without values (or without fixed extents) are neither read nor written.
void process_set_batches(const std::vector<set_record>& records, const data_set_api& sets,
                         const set_transform& transform, std::uint64_t batch_span = default_batch_span);

} // namespace ostrana::signal
