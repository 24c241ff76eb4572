// Sizes of sample sequences, checked against the address space.
#include <ostrana/classical_mechanics/sample_sequences.h>

#include <cstddef>
#include <limits>

namespace ostrana::classical_mechanics {

// Multiplies components by samples into a count of floats, not bytes, and gives none for a
// negative argument or when those floats would take more bytes than ptrdiff_t can express.
std::optional<std::size_t> sequence_buffer_size(std::int64_t components, std::int64_t n)
{
    if (components < 0 || n < 0)
        return std::nullopt;
    if (components == 0 || n == 0)
        return std::size_t {0};
    constexpr auto most_floats = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(float);
    const auto c = static_cast<std::uint64_t>(components);
    const auto samples = static_cast<std::uint64_t>(n);
    // Dividing first keeps the product from wrapping, and c cannot be 0 here.
    if (samples > most_floats / c)
        return std::nullopt;
    return static_cast<std::size_t>(c * samples);
}

} // namespace ostrana::classical_mechanics
