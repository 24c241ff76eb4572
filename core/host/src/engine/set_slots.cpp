// Set slots of the data tables: sets of values and of region references, regions and selections,
// shapes and resizing. First-version sets, reads and writes hold float32 values.
#include "context_access.h"
#include "data_slots.h"
#include "data_slots_v2.h"
#include "engine_array_fill.h"
#include "operation_record.h"
#include "slot_guard.h"

#include <ostrana/engine_attribute_readers.h>
#include <ostrana/engine_set_operations.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace ostrana::engine {
namespace {

using index_list = std::vector<std::uint64_t>;

// The count values passed (none read when count is 0).
template <typename T>
std::vector<T> copy_values(const T* values, std::uint64_t count)
{
    return count == 0 ? std::vector<T>() : std::vector<T>(values, values + count);
}

// A region of 2n values: the first n offsets, then the first n counts; values missing stay 0
// and surplus ones are ignored.
index_list make_region(std::size_t n, const std::uint64_t* offsets, std::uint64_t num_offsets,
                       const std::uint64_t* counts, std::uint64_t num_counts)
{
    index_list region(2 * n, 0);
    std::copy_n(offsets, std::min<std::uint64_t>(n, num_offsets), region.begin());
    std::copy_n(counts, std::min<std::uint64_t>(n, num_counts), region.begin() + static_cast<std::ptrdiff_t>(n));
    return region;
}

// What the history tells of one selection of a set of references: where its block starts and
// what it spans, and the set it selects from.
struct selection_summary
{
    nlohmann::json dimensions = nlohmann::json::array();
    nlohmann::json num_dimensions = nlohmann::json::array();
    nlohmann::json offsets = nlohmann::json::array();
    nlohmann::json num_offsets = nlohmann::json::array();
    nlohmann::json sources = nlohmann::json::array();

    void add(const data_selection& selection)
    {
        const data_shape shape = selection.shape();
        const std::vector<std::int64_t> counts =
            shape.has_unknown_rank() ? std::vector<std::int64_t>() : shape.dimensions();
        const index_list starts = selection.offsets();
        dimensions.push_back(counts);
        num_dimensions.push_back(counts.size());
        offsets.push_back(starts);
        num_offsets.push_back(starts.size());
        sources.push_back(path_hash(selection.set_name()));
    }
};

engine_array* shape_with(engine_array* out, data_set_contextualized* set, bool squeeze)
{
    *out = {};
    if (set)
        guarded(false, [&] { return fill_shape_list(*out, set->handle.shape(squeeze)); });
    return out;
}

void read_region(data_set_contextualized* set, float* buffer, const std::uint64_t* region, std::uint64_t size,
                 bool squeeze)
{
    if (set)
        guarded([&] { set->handle.select(region, size, squeeze).read(buffer); });
}

// The outcome reaches the plug-in only through the history and the store's log.
void write_region(data_set_contextualized* set, const float* data, const std::uint64_t* region,
                  std::uint64_t size, bool squeeze)
{
    if (set)
        guarded([&] { ostrana::write_set_region_v2<float>(set, data, region, size, squeeze); });
}

data_selection_contextualized** select_with(data_selection_contextualized** out, data_set_contextualized* set,
                                            const std::uint64_t* region, std::uint64_t size, bool squeeze)
{
    *out = nullptr;
    if (set)
        guarded([&] { *out = hand_out(set->owner, set->handle.select(region, size, squeeze)); });
    return out;
}

data_set_contextualized** create_set_of_type(data_set_contextualized** out, data_type type,
                                             data_group_contextualized* parent, const char* name,
                                             const std::int64_t* dimensions, std::uint64_t num_dimensions)
{
    *out = nullptr;
    if (!parent)
        return out;
    guarded([&] {
        const std::vector<std::int64_t> dims = copy_values(dimensions, num_dimensions);
        data_set set;
        std::string created = first_missing_link_of_set(parent->handle, name, [&] {
            set = parent->handle.create_set(name, data_shape(dims), type);
            return static_cast<bool>(set);
        });
        const bool made = static_cast<bool>(set);
        *out = hand_out(parent->owner, std::move(set), std::move(created));
        if (!made)
            note_refused_creation(*parent, name);
        if (!engine_recording())
            return;
        const std::string parent_path = parent->handle.name();
        record_operation(*parent->owner, "create_set",
                         {{"Dimensions", dims}, {"ParentGroup", parent_path}, {"SetName", name}},
                         outcome(made, engine_impl_errc::create_set_failed), path_hash(parent_path),
                         path_hash(child_path(parent_path, name)));
    });
    return out;
}

} // namespace

bool read_selection(data_selection_contextualized* selection, float* buffer)
{
    return selection && guarded(false, [&] { return selection->handle.read(buffer); });
}

// A set of values, or a null array, is left alone. How many entries were written is not told.
void read_set_references(data_set_contextualized* set, data_selection_contextualized** handles, std::uint64_t max)
{
    read_set_references_v2(set, handles, max);
}

bool read_set_references_v2(data_set_contextualized* set, data_selection_contextualized** handles,
                            std::uint64_t max)
{
    if (!set || !handles)
        return false;
    return guarded(false, [&] {
        if (set->handle.type() < dt_boolean_ref)
            return false;
        std::vector<data_selection> references;
        const bool read = ostrana::read_set_references(set->handle, references);
        const std::size_t count = std::min<std::uint64_t>(references.size(), max);
        for (std::size_t i = 0; i < count; ++i)
            handles[i] = hand_out(set->owner, references[i]);
        return read;
    });
}

void read_set_region(data_set_contextualized* set, float* buffer, const std::uint64_t* region, std::uint64_t size)
{
    read_region(set, buffer, region, size, true);
}

void read_set_region_keep_dims(data_set_contextualized* set, float* buffer, const std::uint64_t* region,
                               std::uint64_t size)
{
    read_region(set, buffer, region, size, false);
}

void write_set_region(data_set_contextualized* set, const float* data, const std::uint64_t* region,
                      std::uint64_t size)
{
    write_region(set, data, region, size, true);
}

void write_set_region_keep_dims(data_set_contextualized* set, const float* data, const std::uint64_t* region,
                                std::uint64_t size)
{
    write_region(set, data, region, size, false);
}

data_set_contextualized** create_set(data_set_contextualized** out, data_group_contextualized* parent,
                                     const char* name, const std::int64_t* dimensions, std::uint64_t num_dimensions)
{
    return create_set_of_type(out, dt_float32, parent, name, dimensions, num_dimensions);
}

// The element type is not recorded. The store refuses a code outside the twelve element types
// (the invalid type): the handle is then invalid and the record has status 32.
data_set_contextualized** create_set_v2(data_set_contextualized** out, std::uint8_t type,
                                        data_group_contextualized* parent, const char* name,
                                        const std::int64_t* dimensions, std::uint64_t num_dimensions)
{
    const bool element = type >= dt_boolean && type <= dt_string;
    return create_set_of_type(out, element ? static_cast<data_type>(type) : dt_invalid, parent, name, dimensions,
                              num_dimensions);
}

// A source of unknown rank (an invalid set) leaves no region to make: the new handle holds no
// set, and the record keeps the counts and offsets as they were passed.
data_set_contextualized** create_set_reference(data_set_contextualized** out, data_group_contextualized* parent,
                                               const char* name, const std::uint64_t* counts, std::uint64_t num_counts,
                                               data_set_contextualized* source, const std::uint64_t* offsets,
                                               std::uint64_t num_offsets)
{
    *out = nullptr;
    if (!parent || !source)
        return out;
    guarded([&] {
        const int rank = source->handle.shape(true).num_dimensions();
        index_list region;
        data_set set;
        std::string created = first_missing_link_of_set(parent->handle, name, [&] {
            if (rank >= 0)
            {
                const auto n = static_cast<std::size_t>(rank);
                region = make_region(n, offsets, num_offsets, counts, num_counts);
                set = parent->handle.create_set(name, source->handle.select(region.data(), region.size(), true));
            }
            return static_cast<bool>(set);
        });
        if (!set)
            note_refused_creation(*parent, name);
        *out = hand_out(parent->owner, set, std::move(created));
        if (!engine_recording())
            return;
        const auto half = static_cast<std::ptrdiff_t>(region.size() / 2);
        const index_list region_offsets =
            rank >= 0 ? index_list(region.begin(), region.begin() + half) : copy_values(offsets, num_offsets);
        const index_list region_counts =
            rank >= 0 ? index_list(region.begin() + half, region.end()) : copy_values(counts, num_counts);
        const std::string destination = child_path(parent->handle.name(), name);
        const std::uint64_t source_hash = path_hash(source->handle.name());
        record_operation(*parent->owner, "create_set_reference",
                         {{"Dimensions", region_counts},
                          {"NumDimensions", num_counts},
                          {"NumOffsets", num_offsets},
                          {"Offsets", region_offsets},
                          {"SetDestination", destination},
                          {"SetName", name},
                          {"SetSource", source_hash}},
                         outcome(static_cast<bool>(set), engine_impl_errc::create_set_failed), source_hash,
                         path_hash(destination));
    });
    return out;
}

data_set_contextualized** create_set_references(data_set_contextualized** out, data_group_contextualized* parent,
                                                const char* name, data_selection_contextualized* const* selections,
                                                std::uint64_t count)
{
    *out = nullptr;
    if (!parent)
        return out;
    guarded([&] {
        std::vector<data_selection> blocks;
        blocks.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i)
            blocks.push_back(selections[i] ? selections[i]->handle : data_selection());
        data_set set;
        std::string created = first_missing_link_of_set(parent->handle, name, [&] {
            set = parent->handle.create_set(name, blocks);
            return static_cast<bool>(set);
        });
        if (!set)
            note_refused_creation(*parent, name);
        *out = hand_out(parent->owner, set, std::move(created));
        if (!engine_recording())
            return;
        selection_summary summary;
        for (const data_selection& block : blocks)
            summary.add(block);
        const std::uint64_t path = path_hash(child_path(parent->handle.name(), name));
        record_operation(*parent->owner, "create_set_references",
                         {{"Dimensions", summary.dimensions},
                          {"NumDimensions", summary.num_dimensions},
                          {"NumOffsets", summary.num_offsets},
                          {"Offsets", summary.offsets},
                          {"SetName", name},
                          {"SetSources", summary.sources}},
                         outcome(static_cast<bool>(set), engine_impl_errc::create_set_failed), path, path);
    });
    return out;
}

bool exists_set(data_group_contextualized* group, const char* name)
{
    return group && guarded(false, [&] { return group->handle.exists_set(name); });
}

data_set_contextualized** retrieve_set(data_set_contextualized** out, data_group_contextualized* parent,
                                       const char* name)
{
    *out = nullptr;
    if (parent)
        guarded([&] { *out = hand_out(parent->owner, parent->handle.retrieve_set(name)); });
    return out;
}

std::uint8_t set_type(data_set_contextualized* set)
{
    if (!set)
        return 0;
    return guarded(std::uint8_t{0}, [&] {
        const int type = set->handle.type();
        return type > 0 && type <= dt_mixed_ref ? static_cast<std::uint8_t>(type) : std::uint8_t{0};
    });
}

engine_array* set_shape(engine_array* out, data_set_contextualized* set)
{
    return shape_with(out, set, true);
}

engine_array* set_shape_keep_dims(engine_array* out, data_set_contextualized* set)
{
    return shape_with(out, set, false);
}

// Recorded before the resize, always as a success: a resize the store refuses is only logged by
// the store. "ParentGroup" names the context's first group, the one the call was given.
void resize_set(data_set_contextualized* set, const std::uint64_t* dimensions, std::uint64_t num_dimensions)
{
    if (!set)
        return;
    guarded([&] {
        if (engine_recording())
        {
            const data_shape old_shape = set->handle.shape(true);
            const std::vector<std::int64_t> old_dimensions =
                old_shape.has_unknown_rank() ? std::vector<std::int64_t>() : old_shape.dimensions();
            const std::string set_path = set->handle.name();
            const local_context& owner = *set->owner;
            record_operation(owner, "resize_set",
                             {{"NewDimensions", copy_values(dimensions, num_dimensions)},
                              {"NumNewDimensions", num_dimensions},
                              {"NumOldDimensions", old_dimensions.size()},
                              {"OldDimensions", old_dimensions},
                              {"ParentGroup", owner.groups.front()->handle.name()},
                              {"SetName", set_path}},
                             pembrix::status::ok(), path_hash(set_path), path_hash(set_path));
        }
        set->handle.resize(dimensions, num_dimensions);
    });
}

data_selection_contextualized** select_region(data_selection_contextualized** out, data_set_contextualized* set,
                                              const std::uint64_t* region, std::uint64_t region_size)
{
    return select_with(out, set, region, region_size, true);
}

data_selection_contextualized** select_region_keep_dims(data_selection_contextualized** out,
                                                        data_set_contextualized* set, const std::uint64_t* region,
                                                        std::uint64_t region_size)
{
    return select_with(out, set, region, region_size, false);
}

} // namespace ostrana::engine
