// Region-reference sets present blocks of other sets as one set without copying values; two
// levels (references to one-element sets of references) are looked through, a third is refused.
#include "reference_backend.h"

#include "group_backend.h"
#include "hdf5_compat.h"
#include "hdf5_scoped.h"
#include "set_backend.h"
#include "store_log.h"
#include "stored_names.h"
#include "type_mapping.h"

#include <cstddef>

namespace ostrana::details {

namespace {

scoped_id open_target(hid_t holder, const region_reference& reference)
{
    return scoped_dataset(H5Rdereference2(holder, H5P_DEFAULT, H5R_DATASET_REGION, reference.bytes));
}

scoped_id region_of(hid_t holder, const region_reference& reference)
{
    return scoped_space(H5Rget_region(holder, H5R_DATASET_REGION, reference.bytes));
}

// The file an object lives in, by the library's file number.
bool same_file(hid_t a, hid_t b)
{
    object_info info_a{};
    object_info info_b{};
    return get_object_info(a, info_a, H5O_INFO_BASIC) >= 0 && get_object_info(b, info_b, H5O_INFO_BASIC) >= 0 &&
           info_a.fileno == info_b.fileno;
}

// Makes reference i to the selection's block; false after its message.
bool make_reference(const data_selection_pimpl& selection, hid_t location, region_reference& reference)
{
    auto log = store_log();
    const hid_t set = object_id(selection);
    const scoped_id space = scoped_space(H5Dget_space(set));
    const int rank = space ? H5Sget_simple_extent_ndims(space.get()) : -1;
    // The library reads one start and count per dimension of the set.
    if (rank < 0 || selection.offsets.size() < static_cast<std::size_t>(rank) ||
        selection.counts.size() < static_cast<std::size_t>(rank) ||
        H5Sselect_hyperslab(space.get(), H5S_SELECT_SET, selection.offsets.data(), nullptr, selection.counts.data(),
                            nullptr) < 0)
    {
        log->error("Unable to create a region to select data");
        return false;
    }
    // A reference only designates objects of the file it is stored in, and resolves its name
    // from the selection's location.
    const hid_t origin = id_of(selection, location_key);
    if (!same_file(origin, location) ||
        H5Rcreate(reference.bytes, origin, selection.relative_name.c_str(), H5R_DATASET_REGION,
                  space.get()) < 0)
    {
        log->error("Unable to create a reference to the selected region");
        return false;
    }
    return true;
}

bool walk(hid_t set, std::uint64_t first, std::uint64_t count, bool range, const reference_action& action)
{
    const std::int64_t n = element_count(set);
    if (range && (n < 0 || first > static_cast<std::uint64_t>(n) || count > static_cast<std::uint64_t>(n) - first))
    {
        store_log()->error("Incorrect offset/count of references.");
        return false;
    }
    if (n < 1 || count == 0)
        return false;
    std::vector<region_reference> references;
    if (!read_references(set, references))
        return false;
    bool result = false;
    for (std::uint64_t i = first; i < first + count; ++i)
    {
        const scoped_id target = open_target(set, references[i]);
        if (!target)
            return false;
        if (n == 1 && holds_references(target.get()))
        {
            std::vector<region_reference> inner;
            if (!read_references(target.get(), inner) || inner.empty())
                return false;
            const scoped_id innermost = open_target(target.get(), inner.front());
            if (!innermost)
                return false;
            if (holds_references(innermost.get()))
            {
                store_log()->error("Reading or writing values within 3 layers of reference regions is not implemented");
                return false;
            }
            result = action(target.get(), inner.front(), innermost.get());
        }
        else
        {
            result = action(set, references[i], target.get());
        }
        if (!result)
            return false;
    }
    return result;
}

} // namespace

bool read_references(hid_t set, std::vector<region_reference>& references)
{
    const std::int64_t n = element_count(set);
    // An unknown count, or one no buffer can hold, reads nothing.
    if (n < 0 || static_cast<std::uint64_t>(n) > references.max_size())
        return false;
    references.assign(static_cast<std::size_t>(n), region_reference{});
    return n == 0 ||
           H5Dread(set, H5T_STD_REF_DSETREG, H5S_ALL, H5S_ALL, H5P_DEFAULT, references.data()) >= 0;
}

int reference_level(hid_t set)
{
    const std::int64_t n = element_count(set);
    if (n < 0)
        return -1;
    if (!holds_references(set))
        return 0;
    std::vector<region_reference> references;
    if (!read_references(set, references))
        return -1;
    if (references.empty())
        return 1;
    for (const auto& reference : references)
    {
        const scoped_id target = open_target(set, reference);
        if (!target || !holds_references(target.get()) || element_count(target.get()) != 1)
            return 1;
    }
    return 2;
}

void create_reference_set(data_set_pimpl& result, hid_t location, const std::string& name,
                          const std::vector<const data_selection_pimpl*>& selections)
{
    auto log = store_log();
    if (const std::string fault = link_path_fault(name); !fault.empty())
    {
        log->error("Impossible to create the dataset '{}' to store a set reference: {}", quoted_name(name), fault);
        return;
    }
    const hsize_t n = selections.size();
    const scoped_id space = scoped_space(H5Screate_simple(1, &n, &n));
    if (!space)
    {
        log->error("Impossible to create the layout to store a set reference named '{}'", name);
        return;
    }
    std::vector<region_reference> references(selections.size());
    bool made = true;
    for (std::size_t i = 0; i < selections.size(); ++i)
        made = make_reference(*selections[i], location, references[i]) && made;
    if (!made)
        return;
    const scoped_id links = scoped_plist(intermediate_group_creation());
    if (!links)
    {
        log->error("Impossible to set property list to create intermediate group");
        return;
    }
    scoped_id set = scoped_dataset(
        H5Dcreate2(location, name.c_str(), H5T_STD_REF_DSETREG, space.get(), links.get(), H5P_DEFAULT, H5P_DEFAULT));
    if (!set)
    {
        log->error("Impossible to create the dataset '{}' to store a set reference", name);
        return;
    }
    if (n > 0 && H5Dwrite(set.get(), H5T_STD_REF_DSETREG, H5S_ALL, H5S_ALL, H5P_DEFAULT, references.data()) < 0)
    {
        log->error("Unable to write the reference in the dataset");
        // A set whose references were never written designates nothing: it does not stay.
        set.reset();
        H5Ldelete(location, name.c_str(), H5P_DEFAULT);
        return;
    }
    result.ids[object_key] = set.release();
    share_id(result, location_key, location);
    result.relative_name = name;
}

bool visit_references(hid_t set, const reference_action& action)
{
    return walk(set, 0, static_cast<std::uint64_t>(std::max<std::int64_t>(element_count(set), 0)), false, action);
}

bool visit_reference_range(hid_t set, std::uint64_t first, std::uint64_t count, const reference_action& action)
{
    return walk(set, first, count, true, action);
}

data_shape reference_shape(hid_t set, bool squeeze)
{
    const int level = reference_level(set);
    const std::int64_t n = element_count(set);
    if (level < 1 || n < 0)
        return data_shape(true);
    const std::size_t lead = static_cast<std::size_t>(level);
    std::vector<std::int64_t> dims = level < 2 ? std::vector<std::int64_t>{n} : std::vector<std::int64_t>(lead, 1);
    bool first = true;
    const auto gather = [&](hid_t holder, const region_reference& reference, hid_t) {
        auto log = store_log();
        const scoped_id region = region_of(holder, reference);
        if (!region)
        {
            log->error("Convert from data_space : Invalid region reference.");
            return false;
        }
        const int rank = H5Sget_simple_extent_ndims(region.get());
        std::vector<hsize_t> start(static_cast<std::size_t>(std::max(rank, 0)));
        std::vector<hsize_t> end(start.size());
        if (rank < 0 || H5Sget_select_bounds(region.get(), start.data(), end.data()) < 0)
        {
            log->error("Reference has improper bounds.");
            return false;
        }
        const std::size_t r = start.size();
        if (first)
        {
            for (std::size_t j = 0; j < r; ++j)
                dims.push_back(static_cast<std::int64_t>(end[j] - start[j] + 1));
            first = false;
            return true;
        }
        // Blocks that disagree in rank or extent leave that dimension unknown.
        while (lead + r > dims.size())
            dims.push_back(-1);
        for (std::size_t j = lead + r; j < dims.size(); ++j)
            dims[j] = -1;
        for (std::size_t j = 0; j < r; ++j)
        {
            auto& dim = dims[lead + j];
            if (dim != -1 && dim != static_cast<std::int64_t>(end[j] - start[j] + 1))
                dim = -1;
        }
        return true;
    };
    if (!visit_references(set, gather))
        store_log()->error("Internal error when retrieving the data shape associated with a reference");
    bool unit_lead = dims.size() >= lead;
    for (std::size_t j = 0; unit_lead && j < lead; ++j)
        unit_lead = dims[j] == 1;
    if (squeeze && unit_lead)
        dims.erase(dims.begin(), dims.begin() + static_cast<std::ptrdiff_t>(lead));
    return data_shape(std::move(dims));
}

data_type reference_type(hid_t set)
{
    int running = dt_invalid;
    const auto combine = [&](hid_t, const region_reference&, hid_t target) {
        const scoped_id type = scoped_type(H5Dget_type(target));
        int t = data_converter_data_type(type.get());
        if (t <= 100)
            t += 100;
        running = running == dt_invalid || running == t ? t : dt_mixed_ref;
        return true;
    };
    if (!visit_references(set, combine))
        store_log()->error("Internal error when retrieving the data type associated with a reference");
    return static_cast<data_type>(running);
}

bool move_through_references(hid_t set, const data_selection_pimpl& selection, void* buffer, data_type type,
                             bool writing)
{
    const int level = reference_level(set);
    const std::size_t lead = static_cast<std::size_t>(std::max(level, 1));
    const auto& offsets = selection.offsets;
    const auto& counts = selection.counts;
    if (level < 1 || counts.size() < lead || offsets.size() != counts.size())
        return false;
    const hid_t memory_type = data_converter_hdf5_type(type);
    const std::size_t element_size = memory_type >= 0 ? H5Tget_size(memory_type) : 0;
    const std::vector<hsize_t> inner(counts.begin() + static_cast<std::ptrdiff_t>(lead), counts.end());
    hsize_t per_reference = 1;
    for (const auto c : inner)
        per_reference *= c;
    std::size_t moved = 0;

    const auto move = [&](hid_t holder, const region_reference& reference, hid_t target) {
        auto log = store_log();
        const scoped_id region = region_of(holder, reference);
        const scoped_id memory = scoped_space(inner.empty() ? H5Screate(H5S_SCALAR)
                                                            : H5Screate_simple(static_cast<int>(inner.size()),
                                                                               inner.data(), nullptr));
        bool done = false;
        if (region && memory)
            done = true;
        if (done && H5Sget_select_hyper_nblocks(region.get()) != 1)
        {
            log->error("Wrong number of blocks to select data in a dataset reference");
            done = false;
        }
        else if (done)
        {
            // The inner block must lie inside the referenced block: beyond it lie values that
            // the reference does not designate.
            const int rank = H5Sget_simple_extent_ndims(region.get());
            std::vector<hsize_t> corners(2 * static_cast<std::size_t>(std::max(rank, 0)));
            done = rank >= 0 && static_cast<std::size_t>(rank) == inner.size() &&
                   H5Sget_select_hyper_blocklist(region.get(), 0, 1, corners.data()) >= 0;
            std::vector<hsize_t> start(inner.size());
            for (std::size_t j = 0; done && j < inner.size(); ++j)
            {
                const hsize_t extent = corners[inner.size() + j] - corners[j] + 1;
                const hsize_t offset = offsets[lead + j];
                done = inner[j] <= extent && offset <= extent - inner[j];
                start[j] = corners[j] + offset;
            }
            done = done && H5Sselect_hyperslab(region.get(), H5S_SELECT_SET, start.data(), nullptr, inner.data(),
                                               nullptr) >= 0;
            if (!done)
                log->error("Unable to create a region to select data in a dataset reference");
        }
        if (done)
        {
            auto* at = static_cast<std::byte*>(buffer) + moved * element_size;
            done = writing ? H5Dwrite(target, memory_type, memory.get(), region.get(), H5P_DEFAULT, at) >= 0
                           : H5Dread(target, memory_type, memory.get(), region.get(), H5P_DEFAULT, at) >= 0;
            if (!done)
                log->error(writing ? "Unable to write data to a dataset reference" : "Unable to read data from a dataset reference");
        }
        moved += per_reference;
        return done;
    };
    return visit_reference_range(set, offsets[0], counts[0], move);
}

} // namespace ostrana::details
