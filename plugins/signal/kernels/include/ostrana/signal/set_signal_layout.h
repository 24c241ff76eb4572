// An n-dimensional set seen as a bundle of one-dimensional signals running along one dimension,
// the axis: how many signals there are, how long each is, and the region (offsets then counts,
// as the engine's region reads and writes take it) that selects one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ostrana::signal {

struct set_signal_layout
{
    // Product of the extents of every dimension but the axis (1 for a rank-1 set).
    std::uint64_t signal_count = 0;
    // Extent of the axis.
    std::uint64_t signal_length = 0;
    // One entry per non-axis dimension, in dimension order: the index in region of that
    // dimension's offset. Indices rather than references, so that the layout can be copied.
    std::vector<std::size_t> offset_slots;
    // The rank offsets, then the rank counts: 1 everywhere but signal_length on the axis.
    std::vector<std::uint64_t> region;
    // Extents of the non-axis dimensions, in dimension order.
    std::vector<std::uint64_t> other_extents;
    // 1, then the running products of other_extents; the last entry is signal_count.
    std::vector<std::uint64_t> strides;
};

// The layout of a set of these extents (none negative) along axis (below the rank), with the
// region on signal 0.
set_signal_layout describe_set_signals(std::span<const std::int64_t> shape, std::size_t axis);

// Moves the region onto signal k (below signal_count): the first non-axis dimension varies
// fastest, so in a set [A, B, N] along dimension 2 signal k starts at (k mod A, k / A mod B, 0).
void position_on_signal(set_signal_layout& layout, std::uint64_t k);

} // namespace ostrana::signal
