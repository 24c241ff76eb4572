// Batches of consecutive sets by value offsets.
#include <ostrana/signal/batch_plan.h>

#include <algorithm>

namespace ostrana::signal {

std::vector<set_batch> plan_batches(std::span<const std::uint64_t> value_counts, std::uint64_t span)
{
    std::vector<std::uint64_t> offsets(value_counts.size() + 1, 0);
    for (std::size_t i = 0; i < value_counts.size(); ++i)
        offsets[i + 1] = offsets[i] + value_counts[i];

    std::vector<set_batch> batches;
    std::size_t first = 0;
    while (first < value_counts.size())
    {
        std::size_t last = first + 1;
        while (last < value_counts.size() && offsets[last] - offsets[first] <= span)
            ++last;
        batches.push_back({first, last, offsets[first], offsets[last]});
        first = last;
    }
    return batches;
}

std::uint64_t largest_batch(const std::vector<set_batch>& batches)
{
    std::uint64_t largest = 0;
    for (const set_batch& batch : batches)
        largest = std::max(largest, batch.end_offset - batch.start_offset);
    return largest;
}

} // namespace ostrana::signal
