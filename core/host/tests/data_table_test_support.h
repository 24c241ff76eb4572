// What the data table tests share: the group and set tables of every version as engine_call
// hands them out, a call context over an in-memory store with a recognisable id, recording into a
// memory buffer, and the records a plug-in receives, taken over and released with free.
#pragma once

#include <ostrana/call_context.h>
#include <ostrana/data_store.h>
#include <ostrana/engine_call.h>
#include <ostrana/history_observer.h>
#include <ostrana/logger.h>

#include <ostrana_testing/history_recording.h>
#include <ostrana_testing/log_capture.h>

#include <pembrix/hash.h>

#include <gtest/gtest.h>

#include <hdf5.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace table_testing {

inline const ostrana::data_group_api& group_table()
{
    return *static_cast<const ostrana::data_group_api*>(ostrana::engine_call(ostrana::engine_api_id::data_group_v1));
}

inline const ostrana::data_set_api& set_table()
{
    return *static_cast<const ostrana::data_set_api*>(ostrana::engine_call(ostrana::engine_api_id::data_set_v1));
}

inline const ostrana::data_group_api_v2& group_table_v2()
{
    return *static_cast<const ostrana::data_group_api_v2*>(
        ostrana::engine_call(ostrana::engine_api_id::data_group_v2));
}

inline const ostrana::data_set_api_v2& set_table_v2()
{
    return *static_cast<const ostrana::data_set_api_v2*>(ostrana::engine_call(ostrana::engine_api_id::data_set_v2));
}

inline const ostrana::data_group_api_v3& group_table_v3()
{
    return *static_cast<const ostrana::data_group_api_v3*>(
        ostrana::engine_call(ostrana::engine_api_id::data_group_v3));
}

inline const ostrana::data_group_api_v4& group_table_v4()
{
    return *static_cast<const ostrana::data_group_api_v4*>(
        ostrana::engine_call(ostrana::engine_api_id::data_group_v4));
}

inline const ostrana::data_group_api_v5& group_table_v5()
{
    return *static_cast<const ostrana::data_group_api_v5*>(
        ostrana::engine_call(ostrana::engine_api_id::data_group_v5));
}

inline const ostrana::data_set_api_v3& set_table_v3()
{
    return *static_cast<const ostrana::data_set_api_v3*>(ostrana::engine_call(ostrana::engine_api_id::data_set_v3));
}

// How many slots of a table hold no function.
template <std::size_t Slots, typename Table>
std::size_t empty_slots(const Table& table)
{
    static_assert(sizeof(Table) == Slots * sizeof(void*));
    std::array<void*, Slots> slots{};
    std::memcpy(slots.data(), &table, sizeof(Table));
    std::size_t empty = 0;
    for (void* slot : slots)
        empty += slot == nullptr ? 1 : 0;
    return empty;
}

// A later version of a table: every slot filled, the earlier version's slots first, at once, and
// the earlier version still the table it was, every slot filled.
template <std::size_t LaterSlots, std::size_t EarlierSlots, typename Later, typename Earlier>
void expect_extends(const Later& later, const Earlier& earlier)
{
    EXPECT_EQ(empty_slots<LaterSlots>(later), 0u);
    EXPECT_EQ(std::memcmp(&later, &earlier, sizeof(Earlier)), 0);
    EXPECT_EQ(empty_slots<EarlierSlots>(earlier), 0u);
}

// A record as the plug-in sees it, its blocks copied out; the record itself is then released
// with free and zeroed, as a plug-in must.
struct record_content
{
    std::uint64_t num_elements = 0;
    std::uint64_t num_dimensions = 0;
    bool has_dimensions = false;
    std::vector<std::int64_t> dimensions;
    bool has_data = false;
};

inline record_content release_blocks(ostrana::engine_array& record)
{
    record_content content{record.num_elements, record.num_dimensions, record.dimensions != nullptr, {},
                           record.data != nullptr};
    if (record.dimensions)
        content.dimensions.assign(record.dimensions, record.dimensions + record.num_dimensions);
    std::free(record.dimensions);
    std::free(record.data);
    record = {};
    return content;
}

// The elements of a record of values, then the record released.
template <typename T>
std::vector<T> take_values(ostrana::engine_array& record, record_content* content = nullptr)
{
    std::vector<T> values;
    if (record.data)
        values.assign(static_cast<const T*>(record.data), static_cast<const T*>(record.data) + record.num_elements);
    record_content taken = release_blocks(record);
    if (content)
        *content = std::move(taken);
    return values;
}

// The texts of a list of texts, each released before the list itself.
inline std::vector<std::string> take_texts(ostrana::engine_array& record, record_content* content = nullptr)
{
    std::vector<std::string> texts;
    auto** data = static_cast<char**>(record.data);
    for (std::uint64_t i = 0; data && i < record.num_elements; ++i)
    {
        texts.emplace_back(data[i]);
        std::free(data[i]);
    }
    record_content taken = release_blocks(record);
    if (content)
        *content = std::move(taken);
    return texts;
}

// Storage that held something, so that a getter is seen to overwrite it without reading it.
inline constexpr ostrana::engine_array used_storage{9, 9, nullptr, nullptr};

// The record of nothing found: all four fields zero.
inline void expect_empty_record(const ostrana::engine_array& record)
{
    EXPECT_EQ(record.num_elements, 0u);
    EXPECT_EQ(record.num_dimensions, 0u);
    EXPECT_EQ(record.dimensions, nullptr);
    EXPECT_EQ(record.data, nullptr);
}

// The numbers of a list record ({n, 1, [n], n values}), then the record released; none when the
// record is all zero.
inline std::optional<std::vector<std::uint64_t>> take_list(ostrana::engine_array& record)
{
    if (record.num_dimensions == 0)
    {
        expect_empty_record(record);
        return std::nullopt;
    }
    record_content content;
    std::vector<std::uint64_t> values = take_values<std::uint64_t>(record, &content);
    EXPECT_EQ(content.dimensions, (std::vector<std::int64_t>{static_cast<std::int64_t>(values.size())}));
    return values;
}

inline std::uint64_t hash(const std::string& text)
{
    return pembrix::hash_xxh64(text);
}

// A context like the one a callable runs with: the store's root group as its first group, the
// core's log captured, and an id that the records must carry as their parent.
class DataTable : public ::testing::Test
{
protected:
    DataTable()
    {
        set_ostrana_logger(core_log.stream());
        std::array<std::uint8_t, 16> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
        context.id = pembrix::uuid(bytes);
    }

    static void start_recording() { ostrana_testing::start_recording(); }
    static std::vector<ostrana::history_operation> records() { return ostrana_testing::recorded_operations(); }

    // One record made through this context: its name, options, status text and hashes.
    void expect_record(const ostrana::history_operation& record, const std::string& name, const std::string& options,
                       const std::string& status, std::uint64_t source, std::uint64_t destination) const
    {
        EXPECT_EQ(record.name(), name);
        EXPECT_EQ(record.options(), options);
        EXPECT_EQ(record.status(), status);
        EXPECT_EQ(record.source(), source);
        EXPECT_EQ(record.destination(), destination);
        EXPECT_EQ(record.parent_id(), context.id);
    }

    ostrana::data_group_contextualized* root() { return context.groups.front(); }

    ostrana::data_group_contextualized* group(ostrana::data_group_contextualized* parent, const char* name)
    {
        ostrana::data_group_contextualized* handle = nullptr;
        groups.create_group(&handle, parent, name);
        return handle;
    }

    ostrana::data_group_contextualized* find_group(ostrana::data_group_contextualized* parent, const char* name)
    {
        ostrana::data_group_contextualized* handle = nullptr;
        groups.retrieve_group(&handle, parent, name);
        return handle;
    }

    ostrana::data_set_contextualized* make_set(ostrana::data_group_contextualized* parent, const char* name,
                                               std::vector<std::int64_t> dimensions)
    {
        ostrana::data_set_contextualized* handle = nullptr;
        sets.create_set(&handle, parent, name, dimensions.data(), dimensions.size());
        return handle;
    }

    ostrana::data_set_contextualized* find_set(ostrana::data_group_contextualized* parent, const char* name)
    {
        ostrana::data_set_contextualized* handle = nullptr;
        sets.retrieve_set(&handle, parent, name);
        return handle;
    }

    // Handles a slot that tells of a set is given in place of one: none, a set not found, a
    // selection and a group.
    std::vector<ostrana::data_set_contextualized*> handles_of_no_set()
    {
        ostrana::data_set_contextualized* x = make_set(root(), "X", {3});
        const std::vector<std::uint64_t> region{0, 1};
        ostrana::data_selection_contextualized* selection = nullptr;
        sets.select(&selection, x, region.data(), region.size());
        return {nullptr, find_set(root(), "Missing"), reinterpret_cast<ostrana::data_set_contextualized*>(selection),
                reinterpret_cast<ostrana::data_set_contextualized*>(root())};
    }

    // A float32 set made with HDF5 directly below the root, as other writers make them, its
    // creation property list set up by the caller.
    ostrana::data_set_contextualized* outside_set(const char* name, std::vector<hsize_t> extents,
                                                  const std::function<void(hid_t)>& set_up)
    {
        const hid_t space = H5Screate_simple(static_cast<int>(extents.size()), extents.data(), nullptr);
        const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
        set_up(creation);
        const hid_t set =
            H5Dcreate2(store.root().id(), name, H5T_NATIVE_FLOAT, space, H5P_DEFAULT, creation, H5P_DEFAULT);
        EXPECT_GE(set, 0) << name;
        H5Dclose(set);
        H5Pclose(creation);
        H5Sclose(space);
        return find_set(root(), name);
    }

    ostrana_testing::log_capture core_log{"ostrana"};
    ostrana::data_store store;
    ostrana::local_context context{store.root(), core_log.stream()};
    const ostrana::data_group_api& groups = group_table();
    const ostrana::data_set_api& sets = set_table();
};

inline const char* const status_create_group_failed =
    R"({"CategoryMessage":"Failure to create data group","ContextualMessages":[],"Value":16})";
inline const char* const status_create_set_failed =
    R"({"CategoryMessage":"Failure to create data set","ContextualMessages":[],"Value":32})";
inline const char* const status_write_failed =
    R"({"CategoryMessage":"Failure to write to data selection.","ContextualMessages":[],"Value":128})";
inline const char* const status_visit_failed =
    R"({"CategoryMessage":"Failure to visit the data group children","ContextualMessages":[],"Value":8})";

} // namespace table_testing
