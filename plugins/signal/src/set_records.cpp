// Building the per-set records from the engine's shapes and attributes.
#include "set_records.h"

#include <ostrana/plugins/engine_arrays.h>

namespace ostrana::signal {

// Asks the engine once for a set's extents, type and, on request, rate, and keeps them in a record
// whose methods work from those fields alone. make_set_record stores an axis or extents it cannot
// vouch for, so the counts and layouts are meaningful only once the extents are known to be fixed
// and the axis within the rank.
bool set_record::has_fixed_extents() const
{
    for (std::int64_t extent : shape)
        if (extent < 0)
            return false;
    return true;
}

// Codes below references_type_offset are the set's own type. From there up to
// mixed_references_type the offset is subtracted, so offset + 3 gives 3. Anything else gives 0, no
// single type.
std::uint8_t set_record::element_type() const
{
    if (type < references_type_offset)
        return type;
    if (holds_references() && type < mixed_references_type)
        return static_cast<std::uint8_t>(type - references_type_offset);
    return 0;
}

std::uint64_t set_record::value_count() const
{
    if (!has_fixed_extents())
        return 0;
    // Starting at 1 makes a set of rank 0 count one value, while any extent of 0 makes the count
    // 0.
    std::uint64_t count = 1;
    for (std::int64_t extent : shape)
        count *= static_cast<std::uint64_t>(extent);
    return count;
}

// Shape {2, 3, 4} with axis 1 gives outer 2 and inner 4; the axis's own extent, 3, enters neither.
axis_layout set_record::around_axis() const
{
    axis_layout layout;
    for (std::size_t d = 0; d < shape.size(); ++d)
    {
        if (static_cast<std::int64_t>(d) < axis)
            layout.outer *= static_cast<std::uint64_t>(shape[d]);
        else if (static_cast<std::int64_t>(d) > axis)
            layout.inner *= static_cast<std::uint64_t>(shape[d]);
    }
    return layout;
}

std::vector<std::int64_t> set_extents(data_set_contextualized* set, const engine_tables& tables)
{
    plugins::owned_array shape;
    tables.sets->shape(shape.get(), set);
    return shape.values<std::int64_t>();
}

std::optional<set_record> make_set_record(data_set_contextualized* set, const std::string& path, std::int64_t axis,
                                          const engine_tables& tables, const record_options& options)
{
    // Without read_sample_rate the rate stays 0, which the rate checks refuse, so callers that
    // check rates must set the option.
    const float rate = options.read_sample_rate ? tables.sets->read_attribute_float32(set, "SampleRate") : 0.0f;
    std::vector<std::int64_t> extents = set_extents(set, tables);
    if (extents.empty() && !options.keep_rank_zero)
        return std::nullopt;
    set_record record;
    record.set = set;
    record.path = path;
    record.sample_rate = rate;
    record.type = tables.typed_sets->set_type(set);
    record.axis = axis < 0 ? static_cast<std::int64_t>(extents.size()) - 1 : axis;
    // Starts, then extents: shape {2, 5} gives {0, 0, 2, 5}, the whole set. A negative extent
    // would wrap to a huge number here.
    record.region.assign(extents.size(), 0);
    for (std::int64_t extent : extents)
        record.region.push_back(static_cast<std::uint64_t>(extent));
    record.shape = std::move(extents);
    return record;
}

// Uses each source's handle as it stands and never takes a set by its path, so the sources must
// still be open.
std::vector<set_record> gather_set_records(const source_list& sources, std::int64_t axis, const engine_tables& tables,
                                           record_options options)
{
    std::vector<set_record> records;
    records.reserve(sources.size());
    for (const source_set& source : sources)
        if (std::optional<set_record> record = make_set_record(source.handle, source.path, axis, tables, options))
            records.push_back(std::move(*record));
    return records;
}

} // namespace ostrana::signal
