// Reading the engine's answers about a set's storage layout and filters.
#include "stored_chunks.h"

#include "element_types.h"

#include <ostrana/plugins/engine_arrays.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace ostrana::signal {
namespace {

// The engine's answer of how the set's own values are stored: the layout, the number of filters,
// then one chunk extent per dimension for a chunked set; empty where the host cannot tell.
std::vector<std::uint64_t> layout_of(const set_record& record, const engine_tables& tables)
{
    // The null test on the table covers a host that cannot tell. An empty list fails the size
    // checks in the callers, so each falls back to its own untold answer.
    if (tables.layouts == nullptr || record.set == nullptr)
        return {};
    plugins::owned_array answer;
    tables.layouts->storage_layout(answer.get(), record.set);
    return answer.values<std::uint64_t>();
}

} // namespace

stored_chunks chunks_of(const set_record& record, const engine_tables& tables)
{
    stored_chunks chunks;
    const std::vector<std::uint64_t> layout = layout_of(record, tables);
    const std::size_t rank = record.shape.size();
    // A chunked set of rank 3 must answer with 5 words: layout, filter count and three extents.
    // With any other length or layout the defaults stand, which assume compression.
    if (layout.size() != 2 + rank || layout[0] != OSTRANA_STORAGE_CHUNKED)
        return chunks;
    chunks.may_be_compressed = layout[1] != 0;
    chunks.one_signal_each = true;
    chunks.axis_extent = layout[2 + static_cast<std::size_t>(record.axis)];
    chunks.first_extent = rank > 0 ? layout[2] : 0;
    // With the axis last, chunks of {1, 1, 500} hold one signal each; chunks of {4, 1, 500} mix
    // four and clear the flag.
    for (std::size_t d = 0; d < rank; ++d)
        if (static_cast<std::int64_t>(d) != record.axis && layout[2 + d] != 1)
            chunks.one_signal_each = false;
    return chunks;
}

stored_values stored_values_of(const set_record& record, const engine_tables& tables)
{
    const std::vector<std::uint64_t> layout = layout_of(record, tables);
    // Only the two leading words are used here, so the rank is not checked. A layout outside these
    // three is not told readable.
    if (layout.size() < 2 || (layout[0] != OSTRANA_STORAGE_COMPACT && layout[0] != OSTRANA_STORAGE_CONTIGUOUS &&
                              layout[0] != OSTRANA_STORAGE_CHUNKED))
        return {};
    // Decided before the filter table is needed, so unfiltered values are readable on a host
    // without that table.
    if (layout[1] == 0)
        return {.readable = true};
    if (tables.filters == nullptr)
        return {};
    plugins::owned_array filter_answer;
    tables.filters->storage_filters(filter_answer.get(), record.set);
    // An identifier, then whether it can be undone here, for each filter.
    const std::vector<std::uint64_t> filters = filter_answer.values<std::uint64_t>();
    // Two filters must give four words; a shorter or longer answer is taken as not told.
    if (filters.size() != 2 * layout[1])
        return {};
    for (std::size_t i = 0; i < filters.size(); i += 2)
        if (filters[i + 1] == 0)
            return {.missing_filter = filters[i]};
    return {.readable = true};
}

filtered_chunks filtered_chunks_of(const set_record& record, const engine_tables& tables)
{
    const std::vector<std::uint64_t> layout = layout_of(record, tables);
    const auto axis = static_cast<std::size_t>(record.axis);
    if (layout.size() != 2 + record.shape.size() || layout[0] != OSTRANA_STORAGE_CHUNKED || layout[1] == 0 ||
        axis >= record.shape.size())
        return {};
    std::uint64_t bytes = numeric_size(record.element_type());
    // Float64 chunks of {1000, 1, 1500} give 8 * 1000 * 1 * 1500 = 12000000 bytes. A product past
    // 64 bits becomes 0, not told, and ends the loop before the next division by bytes.
    for (std::size_t d = 2; d < layout.size() && bytes > 0; ++d)
        bytes = layout[d] > std::numeric_limits<std::uint64_t>::max() / bytes ? 0 : bytes * layout[d];
    return {.bytes = bytes, .span_axis = static_cast<std::int64_t>(layout[2 + axis]) >= record.shape[axis]};
}

std::uint64_t chunk_cache_bytes_for(const filtered_chunks& chunks)
{
    // A chunk of exactly 1048576 bytes still fits the default, so it gives 0.
    return chunks.span_axis && chunks.bytes > default_chunk_cache_bytes ? chunks.bytes : 0;
}

} // namespace ostrana::signal
