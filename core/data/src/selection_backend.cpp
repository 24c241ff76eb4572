// Selections: a start offset and a count per dimension of a set's full shape. Blocks of sets of
// values move with one hyperslab; blocks of reference sets move through the references.
#include "selection_backend.h"

#include "float32_rounding.h"
#include "hdf5_scoped.h"
#include "reference_backend.h"
#include "set_backend.h"
#include "store_log.h"
#include "type_mapping.h"

#include <ostrana/data_shape.h>

#include <optional>
#include <vector>

namespace ostrana::details {

namespace {

// The leading count dimensions of a reference set that squeeze leaves out: its level when they
// are all 1, else none.
std::size_t squeezed_lead(const std::vector<std::int64_t>& dims, int level, bool squeeze)
{
    if (!squeeze || level < 1 || dims.size() < static_cast<std::size_t>(level))
        return 0;
    for (int j = 0; j < level; ++j)
        if (dims[static_cast<std::size_t>(j)] != 1)
            return 0;
    return static_cast<std::size_t>(level);
}

// What a set stores, from one look at its type: region references, or values of an element type.
struct stored_kind
{
    bool references = false;
    std::optional<data_type> values; // none for references, or when the type cannot be read
};

stored_kind stored_kind_of(hid_t set)
{
    const scoped_id type = scoped_type(H5Dget_type(set));
    if (!type)
        return {};
    if (H5Tequal(type.get(), H5T_STD_REF_DSETREG) > 0)
        return {true, std::nullopt};
    return {false, data_converter_data_type(type.get(), unmapped_type::quiet)};
}

// Fills a selection of n dimensions from a region of offsets then counts for the n - k
// dimensions after the k that squeeze leaves out (those select offset 0, count 1). The set's
// kind is kept with it (a set's element type never changes).
void fill_selection(data_selection_pimpl& result, const data_set_pimpl& set, std::size_t n,
                    const std::vector<std::uint64_t>& region, std::size_t k, bool squeeze, const stored_kind& kind)
{
    result.squeeze = squeeze;
    // Kept only when the type could be read; a transfer then asks the set itself.
    result.references = kind.references || kind.values ? std::optional<bool>(kind.references) : std::nullopt;
    result.stored_type = kind.values;
    result.offsets.assign(n, 0);
    result.counts.assign(n, 1);
    const std::size_t given = n - k;
    for (std::size_t j = 0; j < given; ++j)
    {
        result.offsets[k + j] = region[j];
        result.counts[k + j] = region[given + j];
    }
    share_id(result, object_key, id_of(set, object_key));
    share_id(result, location_key, id_of(set, location_key));
    result.relative_name = set.relative_name;
    result.references_view = set.references_view;
}

std::vector<std::uint64_t> whole_region(const std::vector<std::int64_t>& dims)
{
    std::vector<std::uint64_t> region(dims.size(), 0);
    region.insert(region.end(), dims.begin(), dims.end());
    return region;
}

} // namespace

void select_by_shape(data_selection_pimpl& result, const data_set_pimpl& set, const data_shape& shape, bool squeeze)
{
    if (!is_valid_object(set))
        return;
    auto log = store_log();
    if (shape.is_partial())
    {
        log->error("The set has partial shape and cannot be selected from.");
        return;
    }
    const hid_t object = object_id(set);
    const stored_kind kind = stored_kind_of(object);
    const bool references = kind.references;
    const data_shape full = references ? reference_shape(view_of(set), false) : value_set_shape(object);
    const int m = full.num_dimensions();
    const int level = references ? view_of(set).level : 0;
    const int given = shape.num_dimensions();
    if (level < 1 || !squeeze)
    {
        // A shape of another rank would make the block read past its offsets and counts.
        if (given != m)
        {
            log->error("Invalid given selection shape : Expected {} dimensions, given is {}", m, given);
            return;
        }
        fill_selection(result, set, static_cast<std::size_t>(given), whole_region(shape.dimensions()), 0, squeeze,
                       kind);
        return;
    }
    if (level + given != m)
    {
        log->error("Invalid given selection shape : Expected {} dimensions, given is {}", m - level, given);
        return;
    }
    // The selection covers the whole set: every extent of it must be known.
    if (full.is_partial())
    {
        log->error("The set has partial shape and cannot be selected from.");
        return;
    }
    for (int j = 0; j < given; ++j)
    {
        if (shape.dimension(j) > full.dimension(level + j))
        {
            log->error("You try to make a selection that selects data out of bounds of the dataset");
            return;
        }
    }
    fill_selection(result, set, static_cast<std::size_t>(m), whole_region(full.dimensions()), 0, false, kind);
}

void select_by_region(data_selection_pimpl& result, const data_set_pimpl& set, const std::uint64_t* region,
                      std::uint64_t size, bool squeeze)
{
    auto log = store_log();
    const hid_t object = object_id(set);
    // The stored type is asked once: a set of values has no reference level to look for.
    const stored_kind kind = object != H5I_INVALID_HID ? stored_kind_of(object) : stored_kind{};
    const bool references = kind.references;
    const data_shape full = object == H5I_INVALID_HID ? data_shape(true)
                            : references           ? reference_shape(view_of(set), false)
                                                   : value_set_shape(object);
    if (full.is_partial())
    {
        log->error("The set has partial shape and cannot be selected from.");
        return;
    }
    const std::size_t r = static_cast<std::size_t>(full.num_dimensions());
    const std::size_t k = references ? squeezed_lead(full.dimensions(), view_of(set).level, squeeze) : 0;
    const std::size_t given = r - k;
    if (size != 2 * given || (size > 0 && !region))
    {
        log->error("The definition of the region to select data is ill-formed : The region shoud have a size of {}, "
                   "but given is {} ",
                   2 * given, size);
        return;
    }
    for (std::size_t j = 0; j < given; ++j)
    {
        const std::uint64_t offset = region[j];
        const std::uint64_t count = region[given + j];
        const auto dim = static_cast<std::uint64_t>(full.dimension(static_cast<std::int64_t>(k + j)));
        if (count > dim || offset > dim - count)
        {
            const auto end = static_cast<std::int64_t>(offset + count);
            log->error("[1] The definition of the region to select data is ill-formed : The sum of given offset and "
                       "count at dimension {} is bigger than the size of the dimension : {}.",
                       j, end);
            log->error("[2] The dataset has the shape {} while given offset and count [{},{}] at index {}",
                       to_string(full), static_cast<std::int64_t>(offset), static_cast<std::int64_t>(count), j);
            return;
        }
    }
    fill_selection(result, set, r, std::vector<std::uint64_t>(region, region + size), k, squeeze, kind);
}

namespace {

// The leading dimensions of a valid selection that its shape leaves out.
std::ptrdiff_t selection_lead(const data_selection_pimpl& selection)
{
    if (!selection.squeeze)
        return 0;
    const std::vector<std::int64_t> counts(selection.counts.begin(), selection.counts.end());
    const int level = selection.references_view ? selection.references_view->level
                                                : reference_level(object_id(selection));
    return static_cast<std::ptrdiff_t>(squeezed_lead(counts, level, selection.squeeze));
}

} // namespace

data_shape selection_shape(const data_selection_pimpl& selection)
{
    if (!is_valid_object(selection))
        return data_shape(true);
    return data_shape(std::vector<std::int64_t>(selection.counts.begin() + selection_lead(selection),
                                                 selection.counts.end()));
}

std::vector<std::uint64_t> selection_offsets(const data_selection_pimpl& selection)
{
    if (!is_valid_object(selection))
        return {};
    return std::vector<std::uint64_t>(selection.offsets.begin() + selection_lead(selection), selection.offsets.end());
}

data_type selection_type(const data_selection_pimpl& selection)
{
    const hid_t set = object_id(selection);
    if (set == H5I_INVALID_HID)
        return dt_invalid;
    const scoped_id type = scoped_type(H5Dget_type(set));
    return data_converter_data_type(type.get());
}

bool move_selection(const data_selection_pimpl& selection, void* buffer, data_type type, bool writing)
{
    if (!is_valid_object(selection))
        return false;
    auto log = store_log();
    const auto& counts = selection.counts;
    const scoped_id memory = scoped_space(
        counts.empty() ? H5I_INVALID_HID : H5Screate_simple(static_cast<int>(counts.size()), counts.data(), nullptr));
    if (!memory)
    {
        log->error("Unable to create a region to represent the memory layout");
        return false;
    }
    const hid_t memory_type = data_converter_hdf5_type(type);
    const hid_t set = object_id(selection);
    if (selection.references ? *selection.references : holds_references(set))
    {
        const bool done = move_through_references(set, selection, buffer, type, writing);
        if (!done)
            log->error(writing ? "Internal error when writing the data associated with a reference"
                               : "Internal error when reading the data associated with a reference");
        return done;
    }
    const scoped_id file = scoped_space(H5Dget_space(set));
    // The library reads one start and count per dimension of the set.
    const bool selected = file && H5Sget_simple_extent_ndims(file.get()) == static_cast<int>(counts.size()) &&
                          H5Sselect_hyperslab(file.get(), H5S_SELECT_SET, selection.offsets.data(), nullptr,
                                              counts.data(), nullptr) >= 0;
    if (!selected)
    {
        log->error(writing ? "Unable to create a region to select data in a dataset" : "Unable to create a region to select data");
        return false;
    }
    // A selection made knowing the set's element type need not ask the set again.
    const hid_t transfer = selection.stored_type ? transfer_properties_for(*selection.stored_type, type, writing)
                                                 : transfer_properties(set, type, writing);
    const bool done = writing ? H5Dwrite(set, memory_type, memory.get(), file.get(), transfer, buffer) >= 0
                              : H5Dread(set, memory_type, memory.get(), file.get(), transfer, buffer) >= 0;
    if (!done)
        log->error(writing ? "Unable to write data to a dataset" : "Unable to read data from a dataset");
    return done;
}

} // namespace ostrana::details
