// The seventh-version data set table, called as a plug-in calls it (its layout: engine_call_tests):
// a set taken with a chunk cache of the plug-in's size, whose chunks are then read, and their
// filters undone, once however many parts of them are read and written.
#include "data_table_test_support.h"

#include <ostrana_testing/counting_filter.h>

#include <hdf5.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

using namespace table_testing;
using ostrana::data_set_contextualized;
using numbers = std::vector<std::uint64_t>;

namespace {

const ostrana::data_set_api_v7& set_table_v7()
{
    return *static_cast<const ostrana::data_set_api_v7*>(ostrana::engine_call(ostrana::engine_api_id::data_set_v7));
}

class DataSetTableV7 : public DataTable
{
protected:
    // A float32 set [3, 200000] below the root in one chunk of 2.4 MB through the counting filter,
    // made with HDF5 directly and closed, so that no handle holds it open: values 0, 1, 2, ...
    void make_counted_set(const char* name)
    {
        const hsize_t extents[] = {3, 200'000};
        const hid_t space = H5Screate_simple(2, extents, nullptr);
        const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(creation, 2, extents);
        ostrana_testing::through_counting_filter(creation);
        const hid_t set =
            H5Dcreate2(store.root().id(), name, H5T_NATIVE_FLOAT, space, H5P_DEFAULT, creation, H5P_DEFAULT);
        ASSERT_GE(set, 0) << name;
        std::vector<float> values(3 * 200'000);
        std::iota(values.begin(), values.end(), 0.0f);
        EXPECT_GE(H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), 0);
        H5Dclose(set);
        H5Pclose(creation);
        H5Sclose(space);
    }

    const ostrana::data_set_api_v7& sets7 = set_table_v7();
};

// With the store's default cache (1 MiB), a chunk of 2.4 MB is read whole, its filters undone, at
// each read and write of any part of it; with a cache that holds it, once.
TEST_F(DataSetTableV7, AChunkThatFitsTheCacheIsUndoneOnceForEveryReadAndWriteOfItsParts)
{
    constexpr std::uint64_t mib = 1024 * 1024;
    const struct
    {
        const char* name;
        std::uint64_t cache_bytes;
        int undone;
    } cases[] = {
        {"Default", 0, 4},
        {"LessThanTheDefault", mib / 2, 4},
        {"HoldingTheChunk", 3 * mib, 1},
    };
    start_recording();
    for (const auto& c : cases)
    {
        make_counted_set(c.name);
        data_set_contextualized* set = nullptr;
        EXPECT_EQ(sets7.retrieve_set_caching_chunks(&set, root(), c.name, c.cache_bytes), &set);
        ASSERT_TRUE(sets7.is_valid(set)) << c.name;
        ostrana_testing::counted_undoings = 0;
        const numbers first{0, 0, 1, 4};
        const numbers later{2, 199'990, 1, 4};
        std::vector<float> values(4);
        sets.read_set_region(set, values.data(), first.data(), first.size());
        EXPECT_EQ(values, (std::vector<float>{0, 1, 2, 3})) << c.name;
        sets.read_set_region(set, values.data(), later.data(), later.size());
        EXPECT_EQ(values, (std::vector<float>{599'990, 599'991, 599'992, 599'993})) << c.name;
        const std::vector<float> written{-1, -2, -3, -4};
        sets.write_set_region(set, written.data(), first.data(), first.size());
        sets.read_set_region(set, values.data(), first.data(), first.size());
        EXPECT_EQ(values, written) << c.name;
        EXPECT_EQ(ostrana_testing::counted_undoings, c.undone) << c.name;
    }
    // Taking a set records nothing (the writes do).
    for (const ostrana::history_operation& record : records())
        EXPECT_NE(record.name(), "retrieve_set_caching_chunks");
    EXPECT_EQ(context.messages, std::vector<std::string>{});
}

TEST_F(DataSetTableV7, NoSetIsTakenFromWhatIsNoGroupOrByNoName)
{
    EXPECT_EQ(empty_slots<36>(sets7), 0u);
    make_set(root(), "X", {3});
    data_set_contextualized* set = reinterpret_cast<data_set_contextualized*>(1);
    sets7.retrieve_set_caching_chunks(&set, nullptr, "X", 4 << 20);
    EXPECT_EQ(set, nullptr);
    data_set_contextualized* x = find_set(root(), "X");
    sets7.retrieve_set_caching_chunks(&set, reinterpret_cast<ostrana::data_group_contextualized*>(x), "X", 4 << 20);
    EXPECT_EQ(set, nullptr);
    sets7.retrieve_set_caching_chunks(&set, root(), nullptr, 4 << 20);
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(sets7.retrieve_set_caching_chunks(nullptr, root(), "X", 4 << 20), nullptr);
    // A name the group does not hold gives a handle on no set, as retrieve_set does.
    sets7.retrieve_set_caching_chunks(&set, root(), "Missing", 4 << 20);
    EXPECT_FALSE(sets7.is_valid(set));
    sets7.retrieve_set_caching_chunks(&set, root(), "X", 4 << 20);
    EXPECT_TRUE(sets7.is_valid(set));
}

} // namespace
