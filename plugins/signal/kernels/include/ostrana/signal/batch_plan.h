// Grouping consecutive sets into batches that are read, processed and written together, so that
// memory is bounded by the batch rather than by the selection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ostrana::signal {

// Sets [first, last) of the list, whose values take end_offset - start_offset floats.
struct set_batch
{
    std::size_t first = 0;
    std::size_t last = 0;
    std::uint64_t start_offset = 0;
    std::uint64_t end_offset = 0;
    bool operator==(const set_batch&) const = default;
};

// Ten million float32 values, forty megabytes.
inline constexpr std::uint64_t default_batch_span = 10'000'000;

// value_counts[i] is the number of values of set i. A batch starts at the first set not yet
// taken and takes every following set that starts at most span values after it, so its last set
// may run past the span. ties[i] is the tie of set i (0 for none; no ties when empty): a run of
// consecutive sets of one tie is one piece, never split between batches, that a batch takes when
// the piece's first set starts within the span. The sets of a tie may share stored values, so all
// of them are read before any of them is written: callers place each tie's sets side by side. A
// tie beside each set then keeps the batches about as they are without it.
std::vector<set_batch> plan_batches(std::span<const std::uint64_t> value_counts,
                                    std::uint64_t span = default_batch_span,
                                    std::span<const std::uint32_t> ties = {});

// The room the largest batch needs.
std::uint64_t largest_batch(const std::vector<set_batch>& batches);

} // namespace ostrana::signal
