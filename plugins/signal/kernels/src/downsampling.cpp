// Downsampling by whole steps.
#include <ostrana/signal/downsampling.h>

#include <algorithm>
#include <limits>

namespace ostrana::signal {

std::uint64_t downsample_step(float set_rate, float hint_rate)
{
    const float factor = set_rate / hint_rate;
    // 2^64 as a float32: the first ratio whose whole part no longer fits.
    constexpr float beyond = 18446744073709551616.0f;
    if (!(factor < beyond))
        return std::numeric_limits<std::uint64_t>::max();
    if (!(factor >= 1.0f))
        return 1;
    return static_cast<std::uint64_t>(factor);
}

float downsampled_rate(float set_rate, std::uint64_t step)
{
    return static_cast<float>(static_cast<double>(set_rate) / static_cast<double>(step));
}

std::uint64_t downsampled_length(std::uint64_t length, std::uint64_t step)
{
    return step == 0 ? length : length / step;
}

std::uint64_t downsample_block_length(std::span<const std::uint64_t> extents, std::size_t axis, std::uint64_t bound)
{
    const std::uint64_t length = extents[axis];
    // One sample of every signal, counted no further than past the bound.
    std::uint64_t width = 1;
    for (std::size_t d = 0; d < extents.size() && width <= bound; ++d)
        if (d != axis)
            width = extents[d] != 0 && width > std::numeric_limits<std::uint64_t>::max() / extents[d]
                        ? std::numeric_limits<std::uint64_t>::max()
                        : width * extents[d];
    if (width == 0)
        return length;
    return std::clamp<std::uint64_t>(bound / width, 1, std::max<std::uint64_t>(length, 1));
}

} // namespace ostrana::signal
