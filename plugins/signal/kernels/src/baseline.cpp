// Baseline estimates from the head of a signal: at most ten samples, so the median sorts a copy
// on the stack.
#include <ostrana/signal/baseline.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace ostrana::signal {
namespace {

// A NaN would break the ordering the sort relies on, and has no place in a median anyway.
float median_of_head(std::array<float, baseline_head_length> head, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (std::isnan(head[i]))
            return std::numeric_limits<float>::quiet_NaN();
    std::sort(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(count));
    const std::size_t middle = count / 2;
    if (count % 2 == 1)
        return head[middle];
    return static_cast<float>((static_cast<double>(head[middle]) + static_cast<double>(head[middle - 1])) * 0.5);
}

} // namespace

head_estimate estimate_head(const float* values, std::size_t length)
{
    const std::size_t count = std::min(length, baseline_head_length);
    std::array<float, baseline_head_length> head{};
    std::copy_n(values, count, head.begin());

    float sum = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        sum += head[i];
    const float mean = sum / static_cast<float>(count);
    head_estimate estimate;
    if (count == 1)
    {
        estimate.signal_to_noise = mean / 0.0f;
    }
    else
    {
        float squares = 0.0f;
        for (std::size_t i = 0; i < count; ++i)
            squares += (head[i] - mean) * (head[i] - mean);
        const auto deviation =
            static_cast<float>(std::sqrt(static_cast<double>(squares) / static_cast<double>(count - 1)));
        estimate.signal_to_noise = mean / deviation;
    }
    estimate.baseline = median_of_head(head, count);
    return estimate;
}

void remove_baseline(float* values, std::size_t length, float baseline)
{
    for (std::size_t i = 0; i < length; ++i)
        values[i] -= baseline;
}

} // namespace ostrana::signal
