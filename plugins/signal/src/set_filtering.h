// The Butterworth callable's work once every check has passed: each selected set filtered in
// place along its axis, in its own element type, with one design per distinct sample rate.
#pragma once

#include "engine_tables.h"
#include "set_batches.h"
#include "set_records.h"

#include <ostrana/signal/batch_plan.h>
#include <ostrana/signal/design_cache.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace ostrana::signal {

struct filtering_outcome
{
    batch_outcome batches;
    // For an integer set refused: the first of its filtered values, rounded to the nearest whole
    // number, that its type cannot hold (none when that value is not a finite number).
    std::optional<__int128> unfit;

    explicit operator bool() const { return static_cast<bool>(batches); }
};

// Every set is filtered with the filter of its rate (see process_set_batches): float32 and float64
// sets in double, written back in their own precision; integer sets in double, written back as
// the nearest whole numbers. The run stops before writing anything at a set whose finite values
// would come out not finite, or whose integer results its type cannot hold: the sets of later
// batches are checked beforehand, by the filter's amplification where that is enough, otherwise
// by filtering them once more. Sets that no signal of is long enough to filter are not written.
filtering_outcome filter_set_batches(const std::vector<set_record>& records, const design_cache& cache,
                                     const data_set_api_v3& sets, std::uint64_t batch_span = default_batch_span);

// The contextual message of a run that filtering stopped: the set refused and why, or the read or
// write that failed.
void report_filtering_failure(const filtering_outcome& outcome, const std::vector<set_record>& records,
                              callable_builder_context* context, const engine_tables& tables);

} // namespace ostrana::signal
