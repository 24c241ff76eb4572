// Engines to run the signal callables with instead of the host's own: the host's tables with
// same_object counted, the region reads and writes of the third set table logged and the sets
// open and the live heap at each of its resizes counted, the sets open as each set's extents are
// asked counted, and the same without the newest group
// and set tables, or without early releases, as earlier hosts offer them.
#pragma once

#include <ostrana/call_context.h>
#include <ostrana/engine_call.h>

#include <hdf5.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator statistics (declared in its allocator_interface.h, which GCC does not
// ship).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace signal_testing {

// What the engines below were asked.
struct engine_calls
{
    std::size_t comparisons = 0;
    // "read <full path>" and "write <full path>", in order.
    std::vector<std::string> transfers;
    // The region of each transfer: rank offsets, then rank counts.
    std::vector<std::vector<std::uint64_t>> regions;
    // The sets open in the process (in any store) as each resize begins, in order.
    std::vector<ssize_t> open_sets_at_resize;
    // The sets open in the process as each set's extents are asked (the checks ask every set's).
    std::vector<ssize_t> open_sets_at_shape;
    // The bytes of the process's live heap as each resize begins, in order.
    std::vector<std::size_t> heap_at_resize;
};
inline engine_calls calls;

// The bytes the allocator holds for the process's live blocks (the sanitizer's allocator when the
// tests run under it).
inline std::size_t live_heap_bytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

template <typename Table>
const Table& host_table(ostrana::engine_api_id id)
{
    return *static_cast<const Table*>(ostrana::engine_call(id));
}

inline bool counted_same_object(void* a, void* b)
{
    ++calls.comparisons;
    return host_table<ostrana::data_group_api_v3>(ostrana::engine_api_id::data_group_v3).same_object(a, b);
}

inline bool logged_read(std::uint8_t type, ostrana::data_set_contextualized* set, void* buffer,
                        const std::uint64_t* region, std::uint64_t size)
{
    calls.transfers.push_back("read " + set->handle.name());
    calls.regions.emplace_back(region, region + size);
    return host_table<ostrana::data_set_api_v3>(ostrana::engine_api_id::data_set_v3)
        .read_set_region_v2(type, set, buffer, region, size);
}

inline bool logged_write(std::uint8_t type, ostrana::data_set_contextualized* set, const void* data,
                         const std::uint64_t* region, std::uint64_t size)
{
    calls.transfers.push_back("write " + set->handle.name());
    calls.regions.emplace_back(region, region + size);
    return host_table<ostrana::data_set_api_v3>(ostrana::engine_api_id::data_set_v3)
        .write_set_region_v2(type, set, data, region, size);
}

inline void counted_resize(ostrana::data_set_contextualized* set, const std::uint64_t* dimensions, std::uint64_t count)
{
    calls.open_sets_at_resize.push_back(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_DATASET));
    calls.heap_at_resize.push_back(live_heap_bytes());
    host_table<ostrana::data_set_api_v3>(ostrana::engine_api_id::data_set_v3).resize_set(set, dimensions, count);
}

inline ostrana::engine_array* counted_shape(ostrana::engine_array* out, ostrana::data_set_contextualized* set)
{
    calls.open_sets_at_shape.push_back(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_DATASET));
    return host_table<ostrana::data_set_api>(ostrana::engine_api_id::data_set_v1).shape(out, set);
}

template <typename Table>
Table with_counted_comparisons(ostrana::engine_api_id id)
{
    Table table = host_table<Table>(id);
    table.same_object = counted_same_object;
    return table;
}

inline void* counting_engine(ostrana::engine_api_id id)
{
    using ostrana::engine_api_id;
    static ostrana::data_group_api_v3 groups_v3 =
        with_counted_comparisons<ostrana::data_group_api_v3>(engine_api_id::data_group_v3);
    static ostrana::data_group_api_v4 groups_v4 =
        with_counted_comparisons<ostrana::data_group_api_v4>(engine_api_id::data_group_v4);
    static ostrana::data_set_api_v3 sets_v3 = [] {
        ostrana::data_set_api_v3 table = host_table<ostrana::data_set_api_v3>(engine_api_id::data_set_v3);
        table.read_set_region_v2 = logged_read;
        table.write_set_region_v2 = logged_write;
        table.resize_set = counted_resize;
        return table;
    }();
    static ostrana::data_set_api sets_v1 = [] {
        ostrana::data_set_api table = host_table<ostrana::data_set_api>(engine_api_id::data_set_v1);
        table.shape = counted_shape;
        return table;
    }();
    switch (id)
    {
    case engine_api_id::data_set_v1: return &sets_v1;
    case engine_api_id::data_group_v3: return &groups_v3;
    case engine_api_id::data_group_v4: return &groups_v4;
    case engine_api_id::data_set_v3: return &sets_v3;
    default: return ostrana::engine_call(id);
    }
}

// Without the fourth group and set tables (nor the later set tables): no keys of stored objects,
// no storage blocks, no answer about resizes, no storage layouts or filters.
inline void* earlier_host_engine(ostrana::engine_api_id id)
{
    if (id == ostrana::engine_api_id::data_group_v4 || id == ostrana::engine_api_id::data_set_v4 ||
        id == ostrana::engine_api_id::data_set_v5 || id == ostrana::engine_api_id::data_set_v6)
        return nullptr;
    return counting_engine(id);
}

// Without the fifth and sixth set tables: how sets are stored is not told.
inline void* engine_without_storage_layouts(ostrana::engine_api_id id)
{
    return id == ostrana::engine_api_id::data_set_v5 || id == ostrana::engine_api_id::data_set_v6 ? nullptr
                                                                                                  : counting_engine(id);
}

// Without the sixth set table: how sets are stored is told, but not whether their filters can be
// undone.
inline void* engine_without_storage_filters(ostrana::engine_api_id id)
{
    return id == ostrana::engine_api_id::data_set_v6 ? nullptr : counting_engine(id);
}

// Without the third context table: no handle is let go before the run ends.
inline void* engine_without_early_releases(ostrana::engine_api_id id)
{
    return id == ostrana::engine_api_id::context_v3 ? nullptr : counting_engine(id);
}

} // namespace signal_testing
