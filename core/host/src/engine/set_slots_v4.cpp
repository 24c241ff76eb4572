// Slots that the fourth-version set table adds, which stored values a set's values are and what a
// resize would meet, the one the fifth adds, how a set's own values are stored, and the one the
// sixth adds, through which filters: all asked without reading a value or changing anything.
#include "data_slots_v2.h"
#include "engine_array_fill.h"
#include "slot_guard.h"

#include <ostrana/call_context.h>
#include <ostrana/data_set_storage.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace ostrana::engine {
namespace {

// A set handle, not a group or selection handle passed in its place.
bool is_set_handle(const data_set_contextualized* set)
{
    return set && kind_of_handle(set) == handle_kind::set;
}

std::uint64_t layout_code(storage_layout_kind layout)
{
    switch (layout)
    {
    case storage_layout_kind::compact: return OSTRANA_STORAGE_COMPACT;
    case storage_layout_kind::contiguous: return OSTRANA_STORAGE_CONTIGUOUS;
    case storage_layout_kind::chunked: return OSTRANA_STORAGE_CHUNKED;
    case storage_layout_kind::mapped: return OSTRANA_STORAGE_VIRTUAL;
    }
    return 0;
}

// Fills out with the list of numbers that tell(set's own handle) gives of a set; all zero for
// another handle, or when it tells none.
template <typename Tell>
engine_array* list_told(engine_array* out, data_set_contextualized* set, Tell&& tell)
{
    *out = {};
    if (!is_set_handle(set))
        return out;
    guarded(false, [&] {
        const std::optional<std::vector<std::uint64_t>> values = tell(set->handle);
        return values && fill_list(*out, *values, [](std::uint64_t value) { return value; });
    });
    return out;
}

} // namespace

engine_array* storage_blocks(engine_array* out, data_set_contextualized* set)
{
    return list_told(out, set, [](const data_set& handle) -> std::optional<std::vector<std::uint64_t>> {
        const std::optional<std::vector<stored_block>> blocks = ostrana::storage_blocks(handle);
        if (!blocks)
            return std::nullopt;
        std::vector<std::uint64_t> values;
        for (const stored_block& block : *blocks)
        {
            values.insert(values.end(), block.set.begin(), block.set.end());
            values.push_back(block.offsets.size());
            values.insert(values.end(), block.offsets.begin(), block.offsets.end());
            values.insert(values.end(), block.counts.begin(), block.counts.end());
        }
        return values;
    });
}

std::uint8_t resize_refusal(data_set_contextualized* set, const std::uint64_t* dimensions,
                            std::uint64_t num_dimensions)
{
    if (!is_set_handle(set))
        return OSTRANA_RESIZE_INVALID_SET;
    return guarded(static_cast<std::uint8_t>(OSTRANA_RESIZE_INVALID_SET), [&] {
        if (num_dimensions > 0 && !dimensions)
            return static_cast<std::uint8_t>(OSTRANA_RESIZE_RANK);
        const std::vector<std::uint64_t> extents(dimensions, dimensions + num_dimensions);
        switch (refusal_to_resize(set->handle, extents))
        {
        case ostrana::resize_refusal::none: return static_cast<std::uint8_t>(OSTRANA_RESIZE_ACCEPTED);
        case ostrana::resize_refusal::invalid_set: break;
        case ostrana::resize_refusal::references: return static_cast<std::uint8_t>(OSTRANA_RESIZE_REFERENCES);
        case ostrana::resize_refusal::rank: return static_cast<std::uint8_t>(OSTRANA_RESIZE_RANK);
        case ostrana::resize_refusal::read_only: return static_cast<std::uint8_t>(OSTRANA_RESIZE_READ_ONLY);
        case ostrana::resize_refusal::fixed_extents: return static_cast<std::uint8_t>(OSTRANA_RESIZE_FIXED_EXTENTS);
        case ostrana::resize_refusal::beyond_maximum: return static_cast<std::uint8_t>(OSTRANA_RESIZE_BEYOND_MAXIMUM);
        }
        return static_cast<std::uint8_t>(OSTRANA_RESIZE_INVALID_SET);
    });
}

engine_array* storage_layout(engine_array* out, data_set_contextualized* set)
{
    return list_told(out, set, [](const data_set& handle) -> std::optional<std::vector<std::uint64_t>> {
        const std::optional<stored_layout> layout = ostrana::storage_layout(handle);
        if (!layout)
            return std::nullopt;
        std::vector<std::uint64_t> values{layout_code(layout->layout), layout->filters};
        values.insert(values.end(), layout->chunk_extents.begin(), layout->chunk_extents.end());
        return values;
    });
}

engine_array* storage_filters(engine_array* out, data_set_contextualized* set)
{
    return list_told(out, set, [](const data_set& handle) -> std::optional<std::vector<std::uint64_t>> {
        const std::optional<std::vector<stored_filter>> filters = ostrana::storage_filters(handle);
        if (!filters)
            return std::nullopt;
        std::vector<std::uint64_t> values;
        for (const stored_filter& filter : *filters)
        {
            values.push_back(filter.identifier);
            values.push_back(filter.decodable ? 1 : 0);
        }
        return values;
    });
}

} // namespace ostrana::engine
