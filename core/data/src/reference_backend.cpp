// Region-reference sets present blocks of other sets as one set without copying values; two
// levels (references to one-element sets of references) are looked through, a third is refused.
#include "reference_backend.h"

#include "float32_rounding.h"
#include "group_backend.h"
#include "hdf5_compat.h"
#include "hdf5_scoped.h"
#include "set_backend.h"
#include "store_log.h"
#include "stored_names.h"
#include "type_mapping.h"

#include <algorithm>
#include <cstddef>

namespace ostrana::details {

namespace {

scoped_id open_target(hid_t holder, const region_reference& reference)
{
    return scoped_dataset(H5Rdereference2(holder, H5P_DEFAULT, H5R_DATASET_REGION, reference.bytes));
}

// Some link of the file leads to the object at the reference's address. The library finds that
// by comparing the addresses of the file's links, without reading what lies at the address.
bool target_linked(hid_t holder, const region_reference& reference)
{
    const silenced_errors quiet;
    return H5Rget_name(holder, H5R_DATASET_REGION, reference.bytes, nullptr, 0) > 0;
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

// Adds the extents of one more block to the dimensions gathered after the lead: the first block
// gives them; blocks that disagree in rank or extent leave that dimension unknown.
void merge_extents(std::vector<std::int64_t>& dims, std::size_t lead, const std::vector<std::int64_t>& extents,
                   bool first)
{
    const std::size_t r = extents.size();
    if (first)
    {
        dims.insert(dims.end(), extents.begin(), extents.end());
        return;
    }
    while (lead + r > dims.size())
        dims.push_back(-1);
    for (std::size_t j = lead + r; j < dims.size(); ++j)
        dims[j] = -1;
    for (std::size_t j = 0; j < r; ++j)
    {
        auto& dim = dims[lead + j];
        if (dim != -1 && dim != extents[j])
            dim = -1;
    }
}

// Records in the note the path, address and identity of the target that the selection names (the
// target is given an identity when it has none), which target reference index is made on, the extents
// of its block when the block is empty, and the block's extents in the full shape. A target that
// is a set of one reference makes the set one of two levels, whose shape is not noted.
bool note_target(const data_selection_pimpl& selection, std::uint64_t index, reference_note& note,
                 bool& one_level)
{
    const scoped_id target =
        scoped_object(H5Oopen(id_of(selection, location_key), selection.relative_name.c_str(), H5P_DEFAULT));
    object_info info{};
    if (!target || get_object_info(target.get(), info, H5O_INFO_BASIC) < 0)
        return false;
    if (note.targets.find(info.addr) == note.targets.end())
    {
        const std::string path = object_name(target.get());
        if (path.empty())
            return false;
        note.targets.emplace(info.addr, path);
        if (std::string identity = ensure_identity(target.get()); !identity.empty())
            note.identities.emplace(info.addr, std::move(identity));
    }
    note_run(note, info.addr);
    const scoped_id space = scoped_space(H5Dget_space(target.get()));
    const int rank = space ? H5Sget_simple_extent_ndims(space.get()) : -1;
    if (rank < 0 || selection.counts.size() < static_cast<std::size_t>(rank))
        return false;
    const std::vector<hsize_t> counts(selection.counts.begin(), selection.counts.begin() + rank);
    if (std::find(counts.begin(), counts.end(), hsize_t(0)) != counts.end())
        note.empty_blocks.emplace(index, counts);
    if (holds_references(target.get()) && element_count(target.get()) == 1)
        one_level = false;
    if (note.full_shape.empty())
        note.full_shape.push_back(0);
    const bool first = note.full_shape.front() == 0;
    ++note.full_shape.front();
    merge_extents(note.full_shape, 1, std::vector<std::int64_t>(counts.begin(), counts.end()), first);
    return true;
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

// The references [first, first + count) of the set in one read.
bool read_reference_range(hid_t set, std::uint64_t first, std::uint64_t count,
                          std::vector<region_reference>& references)
{
    if (count > references.max_size())
        return false;
    references.assign(static_cast<std::size_t>(count), region_reference{});
    const scoped_id file = scoped_space(H5Dget_space(set));
    const hsize_t start = first;
    const hsize_t extent = count;
    const scoped_id memory = scoped_space(H5Screate_simple(1, &extent, nullptr));
    return file && memory && H5Sget_simple_extent_ndims(file.get()) == 1 &&
           H5Sselect_hyperslab(file.get(), H5S_SELECT_SET, &start, nullptr, &extent, nullptr) >= 0 &&
           H5Dread(set, H5T_STD_REF_DSETREG, memory.get(), file.get(), H5P_DEFAULT, references.data()) >= 0;
}

bool walk(hid_t set, const reference_note& note, std::uint64_t first, std::uint64_t count, bool range,
          const reference_action& action)
{
    const std::int64_t n = element_count(set);
    if (range && (n < 0 || first > static_cast<std::uint64_t>(n) || count > static_cast<std::uint64_t>(n) - first))
    {
        store_log()->error("Incorrect offset/count of references.");
        return false;
    }
    if (n < 1 || count == 0)
        return false;
    // Only the references visited are read: one region of a large set costs one reference.
    std::vector<region_reference> references;
    if (!read_reference_range(set, first, count, references))
        return false;
    bool result = false;
    target_checks checks;
    for (std::uint64_t i = 0; i < count; ++i)
    {
        const scoped_id target = open_current_target(set, note, first + i, references[i], checks);
        if (!target)
            return false;
        if (n == 1 && holds_references(target.get()))
        {
            std::vector<region_reference> inner;
            if (element_count(target.get()) < 1 || !read_reference_range(target.get(), 0, 1, inner))
                return false;
            const reference_note inner_note = read_reference_note(target.get());
            target_checks inner_checks;
            const scoped_id innermost = open_current_target(target.get(), inner_note, 0, inner.front(), inner_checks);
            if (!innermost)
                return false;
            if (holds_references(innermost.get()))
            {
                store_log()->error("Reading or writing values within 3 layers of reference regions is not implemented");
                return false;
            }
            result = action(reference_visit{target.get(), 0, inner.front(), inner_note, innermost.get()});
        }
        else
        {
            result = action(reference_visit{set, first + i, references[i], note, target.get()});
        }
        if (!result)
            return false;
    }
    return result;
}

} // namespace

scoped_id open_current_target(hid_t holder, const reference_note& note, std::uint64_t index,
                               const region_reference& reference, target_checks& checks, bool quiet)
{
    // Without a note there is nothing to tell a lost target by.
    if (!note.present)
        return open_target(holder, reference);
    const std::optional<haddr_t> address = noted_address(note, index);
    target_state state = target_state::moved;
    if (address)
    {
        const auto known = checks.states.find(*address);
        state = known != checks.states.end() ? known->second
                                             : checks.states.emplace(*address, noted_target_state(holder, note, *address))
                                                   .first->second;
    }
    else
    {
        if (!checks.all_in_place)
            checks.all_in_place = targets_in_place(holder, note);
        if (*checks.all_in_place)
            state = target_state::current;
    }
    // A target that may be gone is opened only once a link of the file is known to lead to it.
    if (state == target_state::gone || (state == target_state::moved && !target_linked(holder, reference)))
    {
        if (!quiet)
            log_lost_target(holder, note, address);
        return {};
    }
    scoped_id target = open_target(holder, reference);
    if (!target || (state == target_state::current && address))
        return target;
    if (quiet ? !is_current_target(holder, note, target.get()) : !target_is_current(holder, note, target.get()))
        return {};
    return target;
}

std::optional<std::string> noted_path(hid_t holder, const reference_note& note, std::uint64_t index, haddr_t address,
                                      const target_checks& checks)
{
    if (!note.present)
        return std::nullopt;
    const std::optional<haddr_t> noted = noted_address(note, index);
    const auto recorded = note.targets.find(noted ? *noted : address);
    if (recorded == note.targets.end())
        return std::nullopt;
    // A target the checks found at its noted path and address leads there without another look.
    if (recorded->first == address)
    {
        const auto state = noted ? checks.states.find(*noted) : checks.states.end();
        if (state != checks.states.end() ? state->second == target_state::current
                                         : !noted && checks.all_in_place.value_or(false))
            return recorded->second;
    }
    if (address_at(holder, recorded->second) != address)
        return std::nullopt;
    return recorded->second;
}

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
    const reference_note note = read_reference_note(set);
    target_checks checks;
    for (std::size_t i = 0; i < references.size(); ++i)
    {
        // A lost target is told when the references are looked through.
        const scoped_id target = open_current_target(set, note, i, references[i], checks, true);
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
    reference_note note;
    bool one_level = true;
    bool made = true;
    for (std::size_t i = 0; i < selections.size(); ++i)
        made = make_reference(*selections[i], location, references[i]) &&
               note_target(*selections[i], i, note, one_level) && made;
    if (!made)
        return;
    // A set of no reference, or one of two levels, gathers its shape when asked.
    if (!one_level || selections.empty())
        note.full_shape.clear();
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
    write_reference_note(set.get(), name, note);
    result.ids[object_key] = set.release();
    share_id(result, location_key, location);
    result.relative_name = name;
}

bool visit_references(hid_t set, const reference_note& note, const reference_action& action)
{
    return walk(set, note, 0, static_cast<std::uint64_t>(std::max<std::int64_t>(element_count(set), 0)), false,
                action);
}

bool visit_reference_range(hid_t set, const reference_note& note, std::uint64_t first, std::uint64_t count,
                           const reference_action& action)
{
    return walk(set, note, first, count, true, action);
}

bool region_block(hid_t region, const reference_note& note, std::uint64_t index, std::vector<hsize_t>& offsets,
                  std::vector<hsize_t>& counts)
{
    const int rank = H5Sget_simple_extent_ndims(region);
    if (rank < 0)
        return false;
    offsets.assign(static_cast<std::size_t>(rank), 0);
    counts.assign(offsets.size(), 0);
    if (H5Sget_select_type(region) == H5S_SEL_NONE)
    {
        const auto recorded = note.empty_blocks.find(index);
        if (recorded != note.empty_blocks.end() && recorded->second.size() == counts.size())
            counts = recorded->second;
        return true;
    }
    // A contiguous block comes back as one block of its extent.
    return H5Sis_regular_hyperslab(region) > 0 &&
           H5Sget_regular_hyperslab(region, offsets.data(), nullptr, nullptr, counts.data()) >= 0;
}

namespace {

// The full shape (reference dimensions first) gathered over every reference.
data_shape gather_full_shape(hid_t set, int level, const reference_note& note)
{
    const std::int64_t n = element_count(set);
    if (level < 1 || n < 0)
        return data_shape(true);
    const std::size_t lead = static_cast<std::size_t>(level);
    std::vector<std::int64_t> dims = level < 2 ? std::vector<std::int64_t>{n} : std::vector<std::int64_t>(lead, 1);
    bool first = true;
    const auto gather = [&](const reference_visit& visit) {
        auto log = store_log();
        const scoped_id region = region_of(visit.holder, visit.reference);
        if (!region)
        {
            log->error("Convert from data_space : Invalid region reference.");
            return false;
        }
        const int rank = H5Sget_simple_extent_ndims(region.get());
        std::vector<std::int64_t> extents;
        if (rank >= 0 && H5Sget_select_type(region.get()) == H5S_SEL_NONE)
        {
            // An empty block: its extents as the note recorded them.
            const auto recorded = visit.note.empty_blocks.find(visit.index);
            if (recorded == visit.note.empty_blocks.end() || recorded->second.size() != static_cast<std::size_t>(rank))
            {
                log->error("Reference has improper bounds.");
                return false;
            }
            extents.assign(recorded->second.begin(), recorded->second.end());
        }
        else
        {
            std::vector<hsize_t> start(static_cast<std::size_t>(std::max(rank, 0)));
            std::vector<hsize_t> end(start.size());
            if (rank < 0 || H5Sget_select_bounds(region.get(), start.data(), end.data()) < 0)
            {
                log->error("Reference has improper bounds.");
                return false;
            }
            for (std::size_t j = 0; j < start.size(); ++j)
                extents.push_back(static_cast<std::int64_t>(end[j] - start[j] + 1));
        }
        merge_extents(dims, lead, extents, first);
        first = false;
        return true;
    };
    if (!visit_references(set, note, gather))
        store_log()->error("Internal error when retrieving the data shape associated with a reference");
    return data_shape(std::move(dims));
}

// The full shape costs a visit of every reference: it is gathered only when asked for.
std::shared_ptr<reference_view> make_view(hid_t set, bool with_shape)
{
    auto view = std::make_shared<reference_view>();
    view->note = read_reference_note(set);
    // A noted shape is that of a set of one level; the references themselves are not visited
    // while their sets are in place (a lost one is told by the visit).
    if (!view->note.full_shape.empty() && view->note.full_shape.front() == element_count(set) &&
        targets_in_place(set, view->note))
    {
        view->level = 1;
        view->full = data_shape(view->note.full_shape);
        return view;
    }
    view->level = reference_level(set);
    if (with_shape)
        view->full = gather_full_shape(set, view->level, view->note);
    return view;
}

} // namespace

reference_view& view_of(const data_set_pimpl& set)
{
    if (!set.references_view)
        set.references_view = make_view(object_id(set), true);
    return *set.references_view;
}

std::shared_ptr<reference_view> view_of(const data_selection_pimpl& selection)
{
    return selection.references_view ? selection.references_view : make_view(object_id(selection), false);
}

data_shape reference_shape(const reference_view& view, bool squeeze)
{
    if (view.full.has_unknown_rank())
        return view.full;
    std::vector<std::int64_t> dims = view.full.dimensions();
    const std::size_t lead = static_cast<std::size_t>(std::max(view.level, 0));
    bool unit_lead = dims.size() >= lead;
    for (std::size_t j = 0; unit_lead && j < lead; ++j)
        unit_lead = dims[j] == 1;
    if (squeeze && unit_lead)
        dims.erase(dims.begin(), dims.begin() + static_cast<std::ptrdiff_t>(lead));
    return data_shape(std::move(dims));
}

data_type reference_type(hid_t set, reference_view& view)
{
    if (view.type)
        return *view.type;
    int running = dt_invalid;
    const auto combine = [&](const reference_visit& visit) {
        const scoped_id type = scoped_type(H5Dget_type(visit.target));
        int t = data_converter_data_type(type.get());
        if (t <= 100)
            t += 100;
        running = running == dt_invalid || running == t ? t : dt_mixed_ref;
        return true;
    };
    if (!visit_references(set, view.note, combine))
        store_log()->error("Internal error when retrieving the data type associated with a reference");
    view.type = static_cast<data_type>(running);
    return *view.type;
}

bool move_through_references(hid_t set, const data_selection_pimpl& selection, void* buffer, data_type type,
                             bool writing)
{
    const std::shared_ptr<reference_view> view = view_of(selection);
    const int level = view->level;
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

    const auto move = [&](const reference_visit& visit) {
        // An empty block moves nothing.
        if (per_reference == 0)
            return true;
        auto log = store_log();
        const hid_t target = visit.target;
        const scoped_id region = region_of(visit.holder, visit.reference);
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
            // Each target has its own element type.
            const hid_t transfer = transfer_properties(target, type, writing);
            done = writing ? H5Dwrite(target, memory_type, memory.get(), region.get(), transfer, at) >= 0
                           : H5Dread(target, memory_type, memory.get(), region.get(), transfer, at) >= 0;
            if (!done)
                log->error(writing ? "Unable to write data to a dataset reference" : "Unable to read data from a dataset reference");
        }
        moved += per_reference;
        return done;
    };
    return visit_reference_range(set, view->note, offsets[0], counts[0], move);
}

} // namespace ostrana::details
