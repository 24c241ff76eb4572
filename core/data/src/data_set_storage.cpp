// Where a set's values are stored, how they are laid out and through which filters, and whether
// the store would take other extents for it.
#include <ostrana/data_set_storage.h>

#include <ostrana/data_set.h>

#include "handle_access.h"
#include "hdf5_scoped.h"
#include "object_key_of.h"
#include "reference_backend.h"
#include "set_backend.h"
#include "store_binding.h"

#include <algorithm>
#include <limits>

namespace ostrana {
namespace {

// The current and maximum extents of a set's dataspace; false when they cannot be read.
bool extents_of(hid_t set, std::vector<hsize_t>& current, std::vector<hsize_t>& maximum)
{
    const details::scoped_id space = details::scoped_space(H5Dget_space(set));
    const int rank = space ? H5Sget_simple_extent_ndims(space.get()) : -1;
    if (rank < 0)
        return false;
    current.assign(static_cast<std::size_t>(rank), 0);
    maximum.assign(current.size(), 0);
    return H5Sget_simple_extent_dims(space.get(), current.data(), maximum.data()) >= 0;
}

// The store's own mode, or HDF5's: a file another part of the process opened for reading only.
bool takes_no_change(const details::hdf5_object& record, hid_t set)
{
    if (details::is_read_only(record))
        return true;
    const details::scoped_id file = details::scoped_file(H5Iget_file_id(set));
    unsigned intent = 0;
    return !file || H5Fget_intent(file.get(), &intent) < 0 || (intent & H5F_ACC_RDWR) == 0;
}

bool chunked(hid_t set)
{
    const details::scoped_id creation = details::scoped_plist(H5Dget_create_plist(set));
    return creation && H5Pget_layout(creation.get()) == H5D_CHUNKED;
}

// None for a layout this store does not know (or the failure HDF5 answers as one).
std::optional<storage_layout_kind> layout_kind(H5D_layout_t layout)
{
    switch (layout)
    {
    case H5D_COMPACT: return storage_layout_kind::compact;
    case H5D_CONTIGUOUS: return storage_layout_kind::contiguous;
    case H5D_CHUNKED: return storage_layout_kind::chunked;
    case H5D_VIRTUAL: return storage_layout_kind::mapped;
    default: return std::nullopt;
    }
}

// The filters and chunk extents of a chunked set's creation property list; false when they
// cannot be read.
bool read_chunking(hid_t creation, stored_layout& layout)
{
    const int filters = H5Pget_nfilters(creation);
    const int rank = H5Pget_chunk(creation, 0, nullptr);
    if (filters < 0 || rank < 0)
        return false;
    std::vector<hsize_t> extents(static_cast<std::size_t>(rank));
    if (rank > 0 && H5Pget_chunk(creation, rank, extents.data()) != rank)
        return false;
    layout.filters = static_cast<std::uint64_t>(filters);
    layout.chunk_extents.assign(extents.begin(), extents.end());
    return true;
}

// The creation property list of a set whose values are its own; empty for an invalid set or a
// set of region references, whose values are stored in the sets it refers to.
details::scoped_id creation_of_own_values(const data_set& set)
{
    if (!set)
        return {};
    const hid_t id = details::object_id(*details::handle_access::pimpl(set));
    if (details::holds_references(id))
        return {};
    return details::scoped_plist(H5Dget_create_plist(id));
}

// Whether values that passed through the filter can be read here: the filter registered, or
// loaded now from HDF5's plug-in folders, with its decoder. A filter not found is a "no" that
// HDF5 reports as a failure, kept out of the log.
bool decodable(H5Z_filter_t identifier)
{
    const details::silenced_errors probe;
    unsigned configuration = 0;
    return H5Zfilter_avail(identifier) > 0 && H5Zget_filter_info(identifier, &configuration) >= 0 &&
           (configuration & H5Z_FILTER_CONFIG_DECODE_ENABLED) != 0;
}

} // namespace

std::optional<std::vector<stored_block>> storage_blocks(const data_set& set)
{
    if (!set)
        return std::nullopt;
    const auto& record = details::handle_access::pimpl(set);
    const hid_t id = details::object_id(*record);
    if (!details::holds_references(id))
    {
        const std::optional<data_object_key> key = details::key_of_object(id);
        std::vector<hsize_t> current;
        std::vector<hsize_t> maximum;
        if (!key || !extents_of(id, current, maximum))
            return std::nullopt;
        return std::vector<stored_block>{
            {*key, std::vector<std::uint64_t>(current.size(), 0), std::vector<std::uint64_t>(current.begin(), current.end())}};
    }
    const std::int64_t count = details::element_count(id);
    if (count < 0)
        return std::nullopt;
    std::vector<stored_block> blocks;
    if (count == 0)
        return blocks;
    const auto gather = [&](const details::reference_visit& visit) {
        // A target that reads do not look through: what it reaches is not told here.
        if (details::holds_references(visit.target))
            return false;
        const std::optional<data_object_key> key = details::key_of_object(visit.target);
        const details::scoped_id region =
            details::scoped_space(H5Rget_region(visit.holder, H5R_DATASET_REGION, visit.reference.bytes));
        const int rank = region ? H5Sget_simple_extent_ndims(region.get()) : -1;
        if (!key || rank < 0)
            return false;
        if (H5Sget_select_type(region.get()) == H5S_SEL_NONE || H5Sget_select_npoints(region.get()) <= 0)
            return true;
        std::vector<hsize_t> start(static_cast<std::size_t>(rank));
        std::vector<hsize_t> end(start.size());
        if (H5Sget_select_bounds(region.get(), start.data(), end.data()) < 0)
            return false;
        stored_block block{*key, {}, {}};
        for (std::size_t d = 0; d < start.size(); ++d)
        {
            block.offsets.push_back(start[d]);
            block.counts.push_back(end[d] - start[d] + 1);
        }
        blocks.push_back(std::move(block));
        return true;
    };
    if (!details::visit_references(id, details::view_of(*record).note, gather))
        return std::nullopt;
    return blocks;
}

resize_refusal refusal_to_resize(const data_set& set, const std::vector<std::uint64_t>& extents)
{
    if (!set)
        return resize_refusal::invalid_set;
    const auto& record = details::handle_access::pimpl(set);
    const hid_t id = details::object_id(*record);
    if (details::holds_references(id))
        return resize_refusal::references;
    std::vector<hsize_t> current;
    std::vector<hsize_t> maximum;
    if (!extents_of(id, current, maximum))
        return resize_refusal::invalid_set;
    if (extents.size() != current.size())
        return resize_refusal::rank;
    if (takes_no_change(*record, id))
        return resize_refusal::read_only;
    if (std::equal(extents.begin(), extents.end(), current.begin()))
        return resize_refusal::none;
    if (!chunked(id))
        return resize_refusal::fixed_extents;
    // Shapes hold signed extents: the store refuses a larger one.
    for (std::size_t d = 0; d < extents.size(); ++d)
        if (extents[d] > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
            (maximum[d] != H5S_UNLIMITED && extents[d] > maximum[d]))
            return resize_refusal::beyond_maximum;
    return resize_refusal::none;
}

std::optional<stored_layout> storage_layout(const data_set& set)
{
    const details::scoped_id creation = creation_of_own_values(set);
    const std::optional<storage_layout_kind> kind =
        creation ? layout_kind(H5Pget_layout(creation.get())) : std::nullopt;
    if (!kind)
        return std::nullopt;
    stored_layout layout{*kind, 0, {}};
    if (*kind == storage_layout_kind::chunked && !read_chunking(creation.get(), layout))
        return std::nullopt;
    return layout;
}

std::optional<std::vector<stored_filter>> storage_filters(const data_set& set)
{
    const details::scoped_id creation = creation_of_own_values(set);
    const int count = creation ? H5Pget_nfilters(creation.get()) : -1;
    if (count < 0)
        return std::nullopt;
    std::vector<stored_filter> filters;
    for (int i = 0; i < count; ++i)
    {
        unsigned flags = 0;
        std::size_t parameters = 0;
        const H5Z_filter_t identifier =
            H5Pget_filter2(creation.get(), static_cast<unsigned>(i), &flags, &parameters, nullptr, 0, nullptr, nullptr);
        if (identifier < 0)
            return std::nullopt;
        filters.push_back({static_cast<std::uint64_t>(identifier), decodable(identifier)});
    }
    return filters;
}

} // namespace ostrana
