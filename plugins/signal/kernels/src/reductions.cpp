// Maximum and mean of float32 signals; the mean sums in double.
#include <ostrana/signal/reductions.h>

#include <array>
#include <cmath>
#include <limits>

namespace ostrana::signal {

float nan_larger(float a, float b)
{
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return a < b ? b : a;
}

float nan_maximum(const float* values, std::size_t count)
{
    float maximum = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t i = 0; i < count; ++i)
        maximum = nan_larger(maximum, values[i]);
    return maximum;
}

float packet_mean(const float* values, std::size_t count)
{
    if (count == 0)
        return std::numeric_limits<float>::quiet_NaN();
    // In double: a float32 sum stops growing by small values once it is large (1e7 samples of
    // 1000.1 averaged 1018.4), where a double one keeps every float32 value exactly for runs far
    // longer than any set.
    std::array<double, 4> lanes{};
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
        for (std::size_t lane = 0; lane < 4; ++lane)
            lanes[lane] += static_cast<double>(values[i + lane]);
    double sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    for (; i < count; ++i)
        sum += static_cast<double>(values[i]);
    return static_cast<float>(sum / static_cast<double>(count));
}

} // namespace ostrana::signal
