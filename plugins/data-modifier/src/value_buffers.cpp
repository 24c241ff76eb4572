// Checked working buffers of the data modifier callables.
#include "value_buffers.h"

#include "extents.h"

#include <new>
#include <stdexcept>

namespace ostrana::data_modifier {

namespace {

using ull = unsigned long long;

} // namespace

// Gives the product of the extents, or nothing after a message. A count of 0 is a valid result, so
// callers must test the optional itself and not its value.
std::optional<std::uint64_t> checked_value_count(const engine_session& session, std::span<const std::int64_t> extents,
                                                 const std::string& what)
{
    if (has_negative_extent(extents))
    {
        session.message("The extents %s of %s hold a negative value", format_extents(extents).c_str(), what.c_str());
        return std::nullopt;
    }
    const std::optional<std::uint64_t> count = element_count(extents);
    if (!count)
        session.message("The extents %s of %s make more values than one buffer can hold (at most %llu)",
                        format_extents(extents).c_str(), what.c_str(), static_cast<ull>(largest_buffer_size()));
    return count;
}

std::optional<std::vector<float>> filled_values(const engine_session& session, std::uint64_t count, float fill,
                                                const std::string& what)
{
    try
    {
        // Parentheses are needed: braces would ask for a list of two elements instead of count
        // copies of fill. A count of 0 gives an empty vector, which is still a success.
        return std::vector<float>(count, fill);
    }
    catch (const std::bad_alloc&)
    {
    }
    catch (const std::length_error&)
    {
    }
    // Reached from both handlers: bad_alloc when the allocation fails, length_error when count
    // exceeds what a vector can hold.
    session.message("Not enough memory for the %llu values of %s", static_cast<ull>(count), what.c_str());
    return std::nullopt;
}

} // namespace ostrana::data_modifier
