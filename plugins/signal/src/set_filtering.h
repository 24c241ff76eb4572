// The Butterworth callable's work once every check has passed: each selected set filtered in
// place along its axis, with one design per distinct sample rate.
#pragma once

#include "set_batches.h"
#include "set_records.h"

#include <ostrana/signal/batch_plan.h>
#include <ostrana/signal/design_cache.h>

#include <cstdint>
#include <vector>

namespace ostrana::signal {

// Sets are read, filtered with the filter of their rate and written back in batches of about
// batch_span values: all reads of a batch before its filtering, all writes after it. Each set is
// read and written once, whole. A set whose finite values would come out of the filter not finite
// stops the batches before its batch writes anything (a failed transform).
batch_outcome filter_set_batches(const std::vector<set_record>& records, const design_cache& cache,
                                 const data_set_api_v3& sets, std::uint64_t batch_span = default_batch_span);

} // namespace ostrana::signal
