// Downsampling by whole steps.
#include <ostrana/signal/downsampling.h>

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

std::uint64_t samples_at_steps(std::uint64_t length, std::uint64_t step)
{
    return step == 0 ? length : length / step + (length % step != 0 ? 1 : 0);
}

} // namespace ostrana::signal
