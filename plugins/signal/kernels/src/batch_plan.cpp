// Batches of consecutive sets by value offsets.
#include <ostrana/signal/batch_plan.h>

#include <algorithm>

namespace ostrana::signal {

std::vector<set_batch> plan_batches(std::span<const std::uint64_t> value_counts, std::uint64_t span,
                                    std::span<const std::uint32_t> ties)
{
    const std::size_t count = value_counts.size();
    std::vector<std::uint64_t> offsets(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i)
        offsets[i + 1] = offsets[i] + value_counts[i];
    // The end of the piece that starts at set i: the run of sets of its tie.
    const auto piece_end = [&](std::size_t i) {
        std::size_t end = i + 1;
        if (ties.size() == count && ties[i] != 0)
            while (end < count && ties[end] == ties[i])
                ++end;
        return end;
    };

    std::vector<set_batch> batches;
    std::size_t first = 0;
    while (first < count)
    {
        std::size_t last = piece_end(first);
        while (last < count && offsets[last] - offsets[first] <= span)
            last = piece_end(last);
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
