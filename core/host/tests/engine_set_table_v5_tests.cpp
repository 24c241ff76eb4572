// The fifth-version data set table, called as a plug-in calls it (its layout: engine_call_tests):
// how a set's own values are stored, answered without reading a value or recording anything.
#include "data_table_test_support.h"

#include <hdf5.h>

#include <cstdint>
#include <vector>

using namespace table_testing;
using ostrana::data_set_contextualized;
using numbers = std::vector<std::uint64_t>;

namespace {

const ostrana::data_set_api_v5& set_table_v5()
{
    return *static_cast<const ostrana::data_set_api_v5*>(ostrana::engine_call(ostrana::engine_api_id::data_set_v5));
}

class DataSetTableV5 : public DataTable
{
protected:
    // The list the slot gives, taken over; empty when the record is all zero.
    numbers layout_of(data_set_contextualized* set)
    {
        ostrana::engine_array record = used_storage;
        EXPECT_EQ(sets5.storage_layout(&record, set), &record);
        return take_list(record).value_or(numbers{});
    }

    const ostrana::data_set_api_v5& sets5 = set_table_v5();
};

TEST_F(DataSetTableV5, TellsHowEachSetsValuesAreStored)
{
    const hsize_t chunk[] = {1, 1, 250};
    data_set_contextualized* chunked =
        outside_set("Chunked", {1, 3, 1000}, [&](hid_t creation) { H5Pset_chunk(creation, 3, chunk); });
    data_set_contextualized* compressed = outside_set("Compressed", {1, 3, 1000}, [&](hid_t creation) {
        H5Pset_chunk(creation, 3, chunk);
        H5Pset_deflate(creation, 4);
    });
    data_set_contextualized* contiguous = outside_set("Contiguous", {3, 10}, [](hid_t) {});
    data_set_contextualized* compact =
        outside_set("Compact", {4}, [](hid_t creation) { H5Pset_layout(creation, H5D_COMPACT); });
    data_set_contextualized* own = make_set(root(), "Own", {3, 10});
    data_set_contextualized* part = nullptr;
    const numbers offsets{0, 0};
    const numbers counts{1, 10};
    sets5.create_set_reference(&part, root(), "Part", counts.data(), counts.size(), own, offsets.data(),
                               offsets.size());
    ASSERT_TRUE(sets5.is_valid(part));
    start_recording();
    const struct
    {
        data_set_contextualized* set;
        numbers layout;
    } cases[] = {
        {chunked, {OSTRANA_STORAGE_CHUNKED, 0, 1, 1, 250}},
        {compressed, {OSTRANA_STORAGE_CHUNKED, 1, 1, 1, 250}},
        {contiguous, {OSTRANA_STORAGE_CONTIGUOUS, 0}},
        {compact, {OSTRANA_STORAGE_COMPACT, 0}},
        // Its values are stored in the set it refers to.
        {part, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout_of(c.set), c.layout) << c.set->handle.name();
    // The store's own sets can be resized, so they are chunked, one extent per dimension.
    const numbers own_layout = layout_of(own);
    ASSERT_EQ(own_layout.size(), 4u);
    EXPECT_EQ(own_layout[0], std::uint64_t{OSTRANA_STORAGE_CHUNKED});
    // Asking records nothing.
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(context.messages, std::vector<std::string>{});
}

TEST_F(DataSetTableV5, NothingIsToldOfWhatIsNoSet)
{
    EXPECT_EQ(empty_slots<34>(sets5), 0u);
    for (data_set_contextualized* handle : handles_of_no_set())
        EXPECT_EQ(layout_of(handle), numbers{});
}

} // namespace
