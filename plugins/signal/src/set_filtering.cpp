// Filtering whole sets in batches: each signal of a set along its axis with the filter of the
// set's rate.
#include "set_filtering.h"

#include <cstddef>

namespace ostrana::signal {
namespace {

// False when a stretch of finite values came out with a value that is not finite.
bool filter_set(float* values, const set_record& record, const design_cache& cache, filter_workspace& workspace)
{
    const zero_lag_filter* filter = cache.find(record.sample_rate);
    if (filter == nullptr)
        return true;
    const auto axis = static_cast<std::size_t>(record.axis);
    std::uint64_t outer = 1;
    std::uint64_t inner = 1;
    for (std::size_t d = 0; d < record.shape.size(); ++d)
    {
        if (d < axis)
            outer *= static_cast<std::uint64_t>(record.shape[d]);
        else if (d > axis)
            inner *= static_cast<std::uint64_t>(record.shape[d]);
    }
    const auto length = static_cast<std::uint64_t>(record.shape[axis]);
    bool finite = true;
    for (std::uint64_t o = 0; o < outer; ++o)
        for (std::uint64_t i = 0; i < inner; ++i)
            finite = filter->filter_signal(values + o * length * inner + i, length, workspace,
                                           static_cast<std::ptrdiff_t>(inner)) &&
                     finite;
    return finite;
}

} // namespace

batch_outcome filter_set_batches(const std::vector<set_record>& records, const design_cache& cache,
                                 const data_set_api_v3& sets, std::uint64_t batch_span)
{
    filter_workspace workspace;
    return process_set_batches(
        records, sets,
        [&](float* values, const set_record& record) { return filter_set(values, record, cache, workspace); },
        batch_span);
}

} // namespace ostrana::signal
