// Reading the engine's answer about a set's storage layout.
#include "stored_chunks.h"

#include <ostrana/plugins/engine_arrays.h>

#include <cstdint>
#include <vector>

namespace ostrana::signal {

stored_chunks chunks_of(const set_record& record, const engine_tables& tables)
{
    stored_chunks chunks;
    if (tables.layouts == nullptr || record.set == nullptr)
        return chunks;
    plugins::owned_array answer;
    tables.layouts->storage_layout(answer.get(), record.set);
    // The layout, the number of filters, then one chunk extent per dimension.
    const std::vector<std::uint64_t> layout = answer.values<std::uint64_t>();
    const std::size_t rank = record.shape.size();
    if (layout.size() != 2 + rank || layout[0] != OSTRANA_STORAGE_CHUNKED)
        return chunks;
    chunks.may_be_compressed = layout[1] != 0;
    chunks.one_signal_each = true;
    chunks.axis_extent = layout[2 + static_cast<std::size_t>(record.axis)];
    chunks.first_extent = rank > 0 ? layout[2] : 0;
    for (std::size_t d = 0; d < rank; ++d)
        if (static_cast<std::int64_t>(d) != record.axis && layout[2 + d] != 1)
            chunks.one_signal_each = false;
    return chunks;
}

} // namespace ostrana::signal
