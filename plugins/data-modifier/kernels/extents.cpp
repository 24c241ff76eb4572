// Checked element counts of the data modifier callables.
#include "extents.h"

#include <algorithm>
#include <vector>

namespace ostrana::data_modifier {

std::uint64_t largest_buffer_size()
{
    return std::vector<float>().max_size();
}

bool has_negative_extent(std::span<const std::int64_t> extents)
{
    return std::any_of(extents.begin(), extents.end(), [](std::int64_t e) { return e < 0; });
}

std::optional<std::uint64_t> element_count(std::span<const std::int64_t> extents)
{
    // Checking the sign first makes (-1, 0) give nullopt rather than 0, and keeps the cast below
    // from turning a negative extent into a huge unsigned one.
    if (has_negative_extent(extents))
        return std::nullopt;
    // Nothing to hold, whatever the other extents.
    if (std::find(extents.begin(), extents.end(), 0) != extents.end())
        return 0;
    const std::uint64_t limit = largest_buffer_size();
    std::uint64_t count = 1;
    for (const std::int64_t extent : extents)
    {
        const auto e = static_cast<std::uint64_t>(extent);
        // Dividing the limit keeps the test itself from overflowing; e is at least 1, as zeros
        // have returned above. With a limit of 100 and a count of 30, e = 3 passes (30 <= 33) and
        // e = 4 fails (30 > 25).
        if (count > limit / e)
            return std::nullopt;
        count *= e;
    }
    return count;
}

std::string format_extents(std::span<const std::int64_t> extents)
{
    std::string text = "(";
    for (std::size_t i = 0; i < extents.size(); ++i)
        text += (i == 0 ? "" : ", ") + std::to_string(extents[i]);
    return text + ")";
}

} // namespace ostrana::data_modifier
