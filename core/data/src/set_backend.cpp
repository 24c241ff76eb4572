// Sets over HDF5. Every set is chunked with unlimited maximum dimensions so that it can grow in
// any direction later (appending histories, resizing channels); float sets are filled with a
// NaN so that values never written read as missing, not as zero.
#include "set_backend.h"

#include "group_backend.h"
#include "hdf5_scoped.h"
#include "reference_backend.h"
#include "store_log.h"
#include "stored_names.h"
#include "type_mapping.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace ostrana::details {

namespace {

constexpr double chunk_base = 16384.0;
constexpr double chunk_min = 8192.0;
constexpr double chunk_max = 1048576.0;
constexpr std::uint64_t zero_dimension_guess = 1024;
constexpr double chunk_tolerance = 0.5;

// Quiet NaNs with the sign bit set, as other tools of the field write them.
constexpr float float32_fill = std::bit_cast<float>(0xFFC00000u);
constexpr double float64_fill = std::bit_cast<double>(0xFFF8000000000000ull);

std::uint64_t product(const std::vector<hsize_t>& dims)
{
    std::uint64_t p = 1;
    for (const auto d : dims)
        p *= d;
    return p;
}

bool set_fill_value(hid_t creation, data_type type, hid_t datatype)
{
    if (type == dt_float32)
        return H5Pset_fill_value(creation, datatype, &float32_fill) >= 0;
    if (type == dt_float64)
        return H5Pset_fill_value(creation, datatype, &float64_fill) >= 0;
    return true;
}

// The property lists of the sets a thread makes, kept from one set to the next: a store's sets
// are made by the thousand with the same element type and chunks.
struct creation_lists
{
    kept_id links;
    kept_id creation;
    data_type type = dt_invalid;
    std::vector<hsize_t> chunk;
};

thread_local creation_lists lists;

// The list that makes the missing groups along a set's name.
hid_t link_creation()
{
    return lists.links.get(intermediate_group_creation);
}

// The chunked layout and fill value of a set of the type: the list made for the last set when it
// had the same, else a new one in its place. Invalid, after its message, when it cannot be made.
hid_t set_creation(const std::vector<hsize_t>& chunk, data_type type, hid_t datatype)
{
    const hid_t kept = lists.creation.get([] { return H5I_INVALID_HID; });
    if (kept >= 0 && lists.type == type && lists.chunk == chunk)
        return kept;
    lists.creation.replace(H5I_INVALID_HID, H5Pclose);
    auto log = store_log();
    scoped_id creation = scoped_plist(H5Pcreate(H5P_DATASET_CREATE));
    // Setting the chunk makes the layout chunked.
    if (!creation || chunk.empty() || H5Pset_chunk(creation.get(), static_cast<int>(chunk.size()), chunk.data()) < 0)
    {
        log->error("Impossible to set a dataset chunked layout");
        return H5I_INVALID_HID;
    }
    if (!set_fill_value(creation.get(), type, datatype))
    {
        log->error("Impossible to set a dataset default value");
        return H5I_INVALID_HID;
    }
    lists.type = type;
    lists.chunk = chunk;
    lists.creation.replace(creation.release(), H5Pclose);
    return lists.creation.get([] { return H5I_INVALID_HID; });
}

} // namespace

std::vector<hsize_t> guess_chunk(const data_shape& shape, std::size_t element_size)
{
    if (shape.num_dimensions() <= 0)
        return {};
    std::vector<hsize_t> chunk;
    for (const auto d : shape.dimensions())
        chunk.push_back(d == 0 ? zero_dimension_guess : static_cast<hsize_t>(d));
    const double set_size = static_cast<double>(product(chunk) * element_size);
    const double target = std::min(std::max(chunk_base * std::pow(2.0, std::log10(set_size / chunk_max)), chunk_min),
                                   chunk_max);
    for (std::size_t i = 0;; ++i)
    {
        const std::uint64_t elements = product(chunk);
        const double bytes = static_cast<double>(elements) * static_cast<double>(element_size);
        if (bytes < target)
            break;
        if (std::abs(bytes - target) / target < chunk_tolerance && bytes < chunk_max)
            break;
        if (elements == 1)
            break;
        auto& d = chunk[i % chunk.size()];
        d = (d + 1) / 2;
    }
    return chunk;
}

void create_set_at(data_set_pimpl& result, hid_t group, const std::string& name, const data_shape& shape,
                   data_type type)
{
    auto log = store_log();
    if (const std::string fault = link_path_fault(name); !fault.empty())
    {
        log->error("Unable to create the dataset '{}': {}", quoted_name(name), fault);
        return;
    }
    const hid_t datatype = data_converter_hdf5_type(type);
    const scoped_id space = scoped_space(data_converter_hdf5_space(shape));
    if (datatype < 0)
        log->error("Invalid type to create the dataset '{}'", name);
    if (!space)
        log->error("Invalid shape to create the dataset '{}'", name);
    if (datatype < 0 || !space)
        return;

    const hid_t creation = set_creation(guess_chunk(shape, H5Tget_size(datatype)), type, datatype);
    if (creation < 0)
        return;
    const hid_t links = link_creation();
    if (links < 0)
    {
        log->error("Impossible to set property list to create intermediate group");
        return;
    }
    const hid_t set = H5Dcreate2(group, name.c_str(), datatype, space.get(), links, creation, H5P_DEFAULT);
    if (set < 0)
    {
        log->error("Unable to create the dataset '{}'", name);
        return;
    }
    result.ids[object_key] = set;
    share_id(result, location_key, group);
    result.relative_name = name;
}

void retrieve_set_at(data_set_pimpl& result, hid_t group, const std::string& name, hid_t access)
{
    const hid_t set = H5Dopen2(group, name.c_str(), access);
    if (set < 0)
    {
        store_log()->error("Unable to find a dataset named '{}' and relative to the given parent", name);
        return;
    }
    result.ids[object_key] = set;
    share_id(result, location_key, group);
    result.relative_name = name;
}

void resize_set(hid_t set, const std::uint64_t* dims, std::uint64_t ndims)
{
    auto log = store_log();
    const scoped_id space = scoped_space(H5Dget_space(set));
    const int rank = space ? H5Sget_simple_extent_ndims(space.get()) : -1;
    if (rank < 0 || static_cast<std::uint64_t>(rank) != ndims || (ndims > 0 && !dims))
    {
        log->error("The number of dimensions for the resizing is not the same than the original number of dimensions");
        return;
    }
    // The library takes extents up to 2^64 - 1, but shapes hold signed extents: a larger one
    // would leave a set that can never be selected again.
    const std::vector<hsize_t> extent(dims, dims + ndims);
    const bool representable = std::all_of(extent.begin(), extent.end(), [](hsize_t dim) {
        return dim <= static_cast<hsize_t>(std::numeric_limits<std::int64_t>::max());
    });
    if (!representable || H5Dset_extent(set, extent.data()) < 0)
        log->error("Impossible to resize a dataset");
}

std::int64_t element_count(hid_t set)
{
    // The library's own count wraps around for extents whose product 64 bits cannot hold; the
    // shape's count tells those apart.
    const scoped_id space = scoped_space(H5Dget_space(set));
    if (!space || data_converter_data_shape(space.get()).num_elements() < 0)
        return -1;
    return static_cast<std::int64_t>(H5Sget_simple_extent_npoints(space.get()));
}

bool holds_references(hid_t set)
{
    const scoped_id type = scoped_type(H5Dget_type(set));
    return type && H5Tequal(type.get(), H5T_STD_REF_DSETREG) > 0;
}

data_type set_type(const data_set_pimpl& record)
{
    const hid_t set = object_id(record);
    if (set == H5I_INVALID_HID)
        return dt_invalid;
    if (holds_references(set))
        return reference_type(set, view_of(record));
    const scoped_id type = scoped_type(H5Dget_type(set));
    return data_converter_data_type(type.get());
}

data_shape set_shape(const data_set_pimpl& record, bool squeeze)
{
    const hid_t set = object_id(record);
    if (set == H5I_INVALID_HID)
        return data_shape(true);
    if (holds_references(set))
        return reference_shape(view_of(record), squeeze);
    return value_set_shape(set);
}

data_shape value_set_shape(hid_t set)
{
    const scoped_id space = scoped_space(H5Dget_space(set));
    return data_converter_data_shape(space.get());
}

} // namespace ostrana::details
