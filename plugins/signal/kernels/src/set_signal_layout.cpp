// Set signal layouts, built once per set; visiting a signal only rewrites its offsets.
#include <ostrana/signal/set_signal_layout.h>

namespace ostrana::signal {

set_signal_layout describe_set_signals(std::span<const std::int64_t> shape, std::size_t axis)
{
    const std::size_t rank = shape.size();
    set_signal_layout layout;
    layout.signal_length = static_cast<std::uint64_t>(shape[axis]);
    layout.signal_count = 1;
    layout.other_extents.reserve(rank - 1);
    layout.strides.reserve(rank);
    layout.strides.push_back(1);
    layout.offset_slots.reserve(rank - 1);
    layout.region.assign(2 * rank, 0);
    for (std::size_t i = 0; i < rank; ++i)
    {
        if (i == axis)
            continue;
        const auto extent = static_cast<std::uint64_t>(shape[i]);
        layout.signal_count *= extent;
        layout.strides.push_back(layout.signal_count);
        layout.offset_slots.push_back(i);
        layout.other_extents.push_back(extent);
    }
    for (std::size_t i = rank; i < 2 * rank; ++i)
        layout.region[i] = 1;
    layout.region[rank + axis] = layout.signal_length;
    return layout;
}

void position_on_signal(set_signal_layout& layout, std::uint64_t k)
{
    // Integer division: exact for every signal number, where a quotient in double is not
    // beyond 2^53.
    for (std::size_t j = 0; j < layout.offset_slots.size(); ++j)
        layout.region[layout.offset_slots[j]] = (k / layout.strides[j]) % layout.other_extents[j];
}

} // namespace ostrana::signal
