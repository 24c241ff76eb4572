// The Butterworth callable's work once every check has passed: each selected set filtered in
// place along its axis, with one design per distinct sample rate.
#pragma once

#include "set_records.h"

#include <ostrana/signal/batch_plan.h>
#include <ostrana/signal/butterworth_design.h>

#include <cstdint>
#include <vector>

namespace ostrana::signal {

// Sets are read, filtered and written back in batches of about batch_span values: all reads of
// a batch before its filtering, all writes after it. Each set is read and written once, whole.
void filter_set_batches(const std::vector<set_record>& records, const filter_parameters& parameters,
                        const data_set_api& sets, std::uint64_t batch_span = default_batch_span);

} // namespace ostrana::signal
