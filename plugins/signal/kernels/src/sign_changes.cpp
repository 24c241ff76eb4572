// Sign bit operations over plain loops, which the compiler vectorises.
#include <ostrana/signal/sign_changes.h>

#include <bit>
#include <cstdint>

namespace ostrana::signal {

// Rewrites a buffer in place through the sign alone: the rectify overloads clear the sign bit, so
// -0.0 becomes 0.0 and a NaN keeps its payload.
void rectify_values(float* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        values[i] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(values[i]) & 0x7FFFFFFFu);
}

void rectify_values(double* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        values[i] = std::bit_cast<double>(std::bit_cast<std::uint64_t>(values[i]) & 0x7FFFFFFFFFFFFFFFu);
}

void negate_values(float* values, std::size_t count)
{
    // Unary minus, not 0 - x, which would leave 0.0 positive.
    for (std::size_t i = 0; i < count; ++i)
        values[i] = -values[i];
}

} // namespace ostrana::signal
