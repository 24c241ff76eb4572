// Trial resizes that leave a set as it was.
#include "set_resizing.h"

#include "element_types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrana::signal {
namespace {

bool has_extents(const set_record& record, const std::vector<std::uint64_t>& extents, const engine_tables& tables)
{
    const std::vector<std::int64_t> now = set_extents(record.set, tables);
    if (now.size() != extents.size())
        return false;
    for (std::size_t d = 0; d < now.size(); ++d)
        if (now[d] < 0 || static_cast<std::uint64_t>(now[d]) != extents[d])
            return false;
    return true;
}

// Resizes the set to extents and answers whether it now has them.
bool resized_to(const set_record& record, const std::vector<std::uint64_t>& extents, const engine_tables& tables)
{
    tables.sets->resize_set(record.set, extents.data(), extents.size());
    return has_extents(record, extents, tables);
}

} // namespace

shrink_trial try_shrinking(const set_record& record, const engine_tables& tables)
{
    const auto axis = static_cast<std::size_t>(record.axis);
    const std::vector<std::uint64_t> extents(record.shape.begin(), record.shape.end());
    const auto refused = [&] {
        return has_extents(record, extents, tables) ? shrink_trial::fixed : shrink_trial::unsettled;
    };
    std::vector<std::uint64_t> trial = extents;
    // Growing and shrinking back moves no sample.
    ++trial[axis];
    if (resized_to(record, trial, tables))
        return resized_to(record, extents, tables) ? shrink_trial::shrinks : shrink_trial::unsettled;
    if (extents[axis] == 0)
        return refused();

    // The samples of the last index along the axis, in the set's own type, to put back.
    std::vector<std::uint64_t> last(extents.size(), 0);
    last[axis] = extents[axis] - 1;
    last.insert(last.end(), extents.begin(), extents.end());
    last[extents.size() + axis] = 1;
    const std::uint8_t code = record.element_type();
    std::vector<std::byte> samples(record.value_count() / extents[axis] * numeric_size(code));
    const data_set_api_v3& sets = *tables.typed_sets;
    if (!samples.empty() && !sets.read_set_region_v2(code, record.set, samples.data(), last.data(), last.size()))
        return shrink_trial::unread;
    trial[axis] = extents[axis] - 1;
    if (!resized_to(record, trial, tables))
        return refused();
    if (!resized_to(record, extents, tables) ||
        (!samples.empty() && !sets.write_set_region_v2(code, record.set, samples.data(), last.data(), last.size())))
        return shrink_trial::unsettled;
    return shrink_trial::shrinks;
}

} // namespace ostrana::signal
