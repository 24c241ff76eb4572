// The fourth-version data set table, called as a plug-in calls it: the third version's slots, the
// blocks of stored sets that a set's values are, and what a resize would meet, both answered
// without changing or recording anything.
#include "data_table_test_support.h"

#include <ostrana_testing/temp_dir.h>

#include <hdf5.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace table_testing;
using ostrana::data_group_contextualized;
using ostrana::data_selection_contextualized;
using ostrana::data_set_contextualized;
using numbers = std::vector<std::uint64_t>;

namespace {

const ostrana::data_set_api_v4& set_table_v4()
{
    return *static_cast<const ostrana::data_set_api_v4*>(ostrana::engine_call(ostrana::engine_api_id::data_set_v4));
}

const ostrana::data_group_api_v4& group_table_v4()
{
    return *static_cast<const ostrana::data_group_api_v4*>(
        ostrana::engine_call(ostrana::engine_api_id::data_group_v4));
}

class DataSetTableV4 : public DataTable
{
protected:
    // The key, rank, offsets and counts of a block of the set, as storage_blocks lists it.
    numbers block_of(void* set, const numbers& offsets, const numbers& counts)
    {
        numbers key(2, 0);
        EXPECT_TRUE(group_table_v4().object_key(set, key.data()));
        numbers block = key;
        block.push_back(offsets.size());
        block.insert(block.end(), offsets.begin(), offsets.end());
        block.insert(block.end(), counts.begin(), counts.end());
        return block;
    }

    static numbers joined(std::initializer_list<numbers> blocks)
    {
        numbers all;
        for (const numbers& block : blocks)
            all.insert(all.end(), block.begin(), block.end());
        return all;
    }

    // The list the slot gives, taken over; none when the record is all zero.
    std::optional<numbers> blocks_of(data_set_contextualized* set)
    {
        ostrana::engine_array record = used_storage;
        sets4.storage_blocks(&record, set);
        return take_list(record);
    }

    data_set_contextualized* reference(const char* name, data_set_contextualized* source, const numbers& offsets,
                                       const numbers& counts)
    {
        data_set_contextualized* out = nullptr;
        sets4.create_set_reference(&out, root(), name, counts.data(), counts.size(), source, offsets.data(),
                                   offsets.size());
        EXPECT_TRUE(sets4.is_valid(out)) << name;
        return out;
    }

    data_selection_contextualized* select(data_set_contextualized* set, const numbers& region)
    {
        data_selection_contextualized* out = nullptr;
        sets4.select(&out, set, region.data(), region.size());
        return out;
    }

    std::uint8_t refusal(data_set_contextualized* set, const numbers& extents)
    {
        return sets4.resize_refusal(set, extents.data(), extents.size());
    }

    // A float32 set made with HDF5 directly below the root, as other writers make them:
    // contiguous, or chunked with a maximum at its extents.
    data_set_contextualized* outside_set(const char* name, std::vector<hsize_t> extents, bool chunked)
    {
        return DataTable::outside_set(name, extents, [&](hid_t creation) {
            if (chunked)
                H5Pset_chunk(creation, static_cast<int>(extents.size()), extents.data());
        });
    }

    const ostrana::data_set_api_v4& sets4 = set_table_v4();
};

TEST(DataSetTableV4Layout, HoldsTheThirdVersionsSlotsThenItsOwnTwo)
{
    const ostrana::data_set_api_v4& s4 = set_table_v4();
    const ostrana::data_set_api_v3& s3 = set_table_v3();
    EXPECT_EQ(empty_slots<33>(s4), 0u);
    // Every slot of the third version, at once.
    EXPECT_EQ(std::memcmp(&s4, &s3, sizeof(ostrana::data_set_api_v3)), 0);
    // The third version is still the table it was: 31 slots, set_type last.
    EXPECT_EQ(empty_slots<31>(s3), 0u);
    EXPECT_EQ(s3.set_type, s4.set_type);
}

TEST_F(DataSetTableV4, ASetOfValuesIsItselfWhole)
{
    data_set_contextualized* x = make_set(root(), "X", {3, 10});
    data_set_contextualized* empty = make_set(root(), "Empty", {0, 4});
    EXPECT_EQ(blocks_of(x), block_of(x, {0, 0}, {3, 10}));
    EXPECT_EQ(blocks_of(empty), block_of(empty, {0, 0}, {0, 4}));
    // Another name of the same set gives the same block.
    group_table_v4().create_hard_link(root(), "Alias", x);
    EXPECT_EQ(blocks_of(find_set(root(), "Alias")), blocks_of(x));
}

TEST_F(DataSetTableV4, ASetOfReferencesIsTheBlocksItsReferencesDesignate)
{
    data_set_contextualized* x = make_set(root(), "X", {3, 10});
    data_set_contextualized* y = make_set(root(), "Y", {4});
    data_set_contextualized* part = reference("Part", x, {1, 2}, {2, 4});
    EXPECT_EQ(blocks_of(part), block_of(x, {1, 2}, {2, 4}));

    data_selection_contextualized* selections[] = {select(y, {1, 3}), select(x, {0, 9, 3, 1}), select(x, {2, 0, 0, 5})};
    data_set_contextualized* several = nullptr;
    sets4.create_set_references(&several, root(), "Several", selections, 3);
    ASSERT_TRUE(sets4.is_valid(several));
    // The empty block holds no value.
    EXPECT_EQ(blocks_of(several), joined({block_of(y, {1}, {3}), block_of(x, {0, 9}, {3, 1})}));

    // A set of one reference to a set of one reference is looked through to the inner block.
    data_set_contextualized* inner = reference("Inner", x, {0, 0}, {1, 10});
    data_set_contextualized* outer = reference("Outer", inner, {0, 0, 0}, {1, 1, 10});
    EXPECT_EQ(blocks_of(outer), block_of(x, {0, 0}, {1, 10}));
    EXPECT_EQ(store.root().retrieve_set("Outer").type(), ostrana::dt_float32_ref);
}

TEST_F(DataSetTableV4, NothingIsToldOfWhatIsNoSet)
{
    data_set_contextualized* x = make_set(root(), "X", {3});
    EXPECT_EQ(blocks_of(nullptr), std::nullopt);
    EXPECT_EQ(blocks_of(find_set(root(), "Missing")), std::nullopt);
    EXPECT_EQ(blocks_of(reinterpret_cast<data_set_contextualized*>(select(x, {0, 1}))), std::nullopt);
    EXPECT_EQ(blocks_of(reinterpret_cast<data_set_contextualized*>(root())), std::nullopt);
    EXPECT_EQ(refusal(nullptr, {3}), OSTRANA_RESIZE_INVALID_SET);
    EXPECT_EQ(refusal(reinterpret_cast<data_set_contextualized*>(select(x, {0, 1})), {1}), OSTRANA_RESIZE_INVALID_SET);
    EXPECT_EQ(refusal(find_set(root(), "Missing"), {3}), OSTRANA_RESIZE_INVALID_SET);
    EXPECT_EQ(sets4.resize_refusal(x, nullptr, 1), OSTRANA_RESIZE_RANK);
}

TEST_F(DataSetTableV4, ResizesAreAnsweredAsTheStoreWouldTakeThem)
{
    data_set_contextualized* x = make_set(root(), "X", {3, 10});
    data_set_contextualized* part = reference("Part", x, {0, 0}, {1, 10});
    data_set_contextualized* fixed = outside_set("Fixed", {2, 10}, false);
    data_set_contextualized* capped = outside_set("Capped", {2, 10}, true);
    const std::uint64_t huge = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    start_recording();
    const struct
    {
        data_set_contextualized* set;
        numbers extents;
        std::uint8_t answer;
    } cases[] = {
        {x, {3, 5}, OSTRANA_RESIZE_ACCEPTED},
        {x, {30, 100}, OSTRANA_RESIZE_ACCEPTED},
        {x, {3, 10}, OSTRANA_RESIZE_ACCEPTED},
        {x, {3, 0}, OSTRANA_RESIZE_ACCEPTED},
        {x, {30}, OSTRANA_RESIZE_RANK},
        {x, {3, huge}, OSTRANA_RESIZE_BEYOND_MAXIMUM},
        {part, {1, 5}, OSTRANA_RESIZE_REFERENCES},
        {fixed, {2, 10}, OSTRANA_RESIZE_ACCEPTED},
        {fixed, {2, 5}, OSTRANA_RESIZE_FIXED_EXTENTS},
        {fixed, {2, 11}, OSTRANA_RESIZE_FIXED_EXTENTS},
        {capped, {2, 5}, OSTRANA_RESIZE_ACCEPTED},
        {capped, {2, 11}, OSTRANA_RESIZE_BEYOND_MAXIMUM},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(refusal(c.set, c.extents), c.answer) << c.set->handle.name() << " " << c.extents.back();
        // Each answer holds: a resize accepted is made, any other is not.
        if (c.answer == OSTRANA_RESIZE_ACCEPTED || c.answer == OSTRANA_RESIZE_FIXED_EXTENTS ||
            c.answer == OSTRANA_RESIZE_BEYOND_MAXIMUM)
        {
            const ostrana::data_set set = c.set->handle;
            const std::vector<std::int64_t> before = set.shape(false).dimensions();
            ostrana::data_set resized = set;
            resized.resize(c.extents.data(), c.extents.size());
            const std::vector<std::int64_t> after = set.shape(false).dimensions();
            EXPECT_EQ(after == std::vector<std::int64_t>(c.extents.begin(), c.extents.end()),
                      c.answer == OSTRANA_RESIZE_ACCEPTED)
                << set.name();
            resized.resize(reinterpret_cast<const std::uint64_t*>(before.data()), before.size());
        }
    }
    // Asking records nothing.
    EXPECT_TRUE(records().empty());
}

TEST_F(DataSetTableV4, AStoreOpenedReadOnlyTakesNoResize)
{
    const ostrana_testing::temp_dir folder;
    const std::string path = (folder / "store.h5").string();
    {
        ostrana::data_store writable(path, ostrana::data_store::openmode::create);
        writable.root().create_set("X", ostrana::data_shape({3, 10}), ostrana::data_type::dt_float32);
    }
    ostrana::data_store opened(path, ostrana::data_store::openmode::read_only);
    ostrana::local_context reader(opened.root(), core_log.stream());
    data_set_contextualized* x = nullptr;
    sets4.retrieve_set(&x, reader.groups.front(), "X");
    ASSERT_TRUE(sets4.is_valid(x));
    EXPECT_EQ(refusal(x, {3, 5}), OSTRANA_RESIZE_READ_ONLY);
    EXPECT_EQ(refusal(x, {3, 10}), OSTRANA_RESIZE_READ_ONLY);
    EXPECT_EQ(refusal(x, {3}), OSTRANA_RESIZE_RANK);
    numbers key(2, 0);
    ASSERT_TRUE(group_table_v4().object_key(x, key.data()));
    ostrana::engine_array record{};
    sets4.storage_blocks(&record, x);
    EXPECT_EQ(take_values<std::uint64_t>(record), (numbers{key[0], key[1], 2, 0, 0, 3, 10}));
    EXPECT_TRUE(reader.messages.empty());
}

} // namespace
