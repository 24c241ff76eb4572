// The sixth-version data set table, called as a plug-in calls it (its layout: engine_call_tests):
// which filters a set's own values pass through and whether each can be undone here, answered
// without reading a value or recording anything.
#include "data_table_test_support.h"

#include <hdf5.h>

#include <cstdint>
#include <vector>

using namespace table_testing;
using ostrana::data_set_contextualized;
using numbers = std::vector<std::uint64_t>;

namespace {

const ostrana::data_set_api_v6& set_table_v6()
{
    return *static_cast<const ostrana::data_set_api_v6*>(ostrana::engine_call(ostrana::engine_api_id::data_set_v6));
}

// Identifiers HDF5 leaves for testing: a filter registered by another part of the process, one
// registered without its decoder, and one registered only while the values were written.
constexpr H5Z_filter_t registered_filter = 300;
constexpr H5Z_filter_t encoding_filter = 301;
constexpr H5Z_filter_t unregistered_filter = 302;

// A filter that leaves the bytes as they are.
std::size_t unchanged(unsigned, std::size_t, const unsigned[], std::size_t bytes, std::size_t*, void**)
{
    return bytes;
}

H5Z_class2_t test_filter(H5Z_filter_t identifier, bool decodes)
{
    return {H5Z_CLASS_T_VERS, identifier, 1, decodes ? 1u : 0u, "test filter", nullptr, nullptr, unchanged};
}

class DataSetTableV6 : public DataTable
{
protected:
    // The list the slot gives, taken over; none when the record is all zero.
    std::optional<numbers> filters_of(data_set_contextualized* set)
    {
        ostrana::engine_array record = used_storage;
        EXPECT_EQ(sets6.storage_filters(&record, set), &record);
        return take_list(record);
    }

    const ostrana::data_set_api_v6& sets6 = set_table_v6();
};

TEST_F(DataSetTableV6, TellsEachFilterOfASetsValuesAndWhetherItCanBeUndone)
{
    const hsize_t chunk[] = {1, 250};
    const auto chunked = [&](const std::function<void(hid_t)>& filters) {
        return [&, filters](hid_t creation) {
            H5Pset_chunk(creation, 2, chunk);
            filters(creation);
        };
    };
    data_set_contextualized* plain = outside_set("Plain", {3, 1000}, chunked([](hid_t) {}));
    data_set_contextualized* deflated = outside_set("Deflated", {3, 1000}, chunked([](hid_t creation) {
                                                        H5Pset_shuffle(creation);
                                                        H5Pset_deflate(creation, 4);
                                                    }));
    data_set_contextualized* checked =
        outside_set("Checked", {3, 1000}, chunked([](hid_t creation) { H5Pset_fletcher32(creation); }));
    data_set_contextualized* scaled = outside_set(
        "Scaled", {3, 1000}, chunked([](hid_t creation) { H5Pset_scaleoffset(creation, H5Z_SO_FLOAT_DSCALE, 3); }));
    data_set_contextualized* contiguous = outside_set("Contiguous", {3, 10}, [](hid_t) {});
    data_set_contextualized* own = make_set(root(), "Own", {3, 10});
    data_set_contextualized* part = nullptr;
    const numbers offsets{0, 0};
    const numbers counts{1, 10};
    sets6.create_set_reference(&part, root(), "Part", counts.data(), counts.size(), own, offsets.data(),
                               offsets.size());
    ASSERT_TRUE(sets6.is_valid(part));

    // Through filters registered by another part of the process: undone while registered with a
    // decoder, not without one nor once gone.
    const H5Z_class2_t filters[] = {test_filter(registered_filter, true), test_filter(encoding_filter, false),
                                    test_filter(unregistered_filter, true)};
    for (const H5Z_class2_t& filter : filters)
        ASSERT_GE(H5Zregister(&filter), 0);
    const auto through = [&](H5Z_filter_t filter) {
        return chunked([filter](hid_t creation) { H5Pset_filter(creation, filter, H5Z_FLAG_MANDATORY, 0, nullptr); });
    };
    data_set_contextualized* registered = outside_set("Registered", {3, 1000}, through(registered_filter));
    data_set_contextualized* encoded = outside_set("Encoded", {3, 1000}, through(encoding_filter));
    // HDF5 lets a filter go only while no open set uses it: this one is made and closed unseen.
    {
        const hsize_t extents[] = {3, 1000};
        const hid_t space = H5Screate_simple(2, extents, nullptr);
        const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
        through(unregistered_filter)(creation);
        const hid_t set =
            H5Dcreate2(store.root().id(), "Unregistered", H5T_NATIVE_FLOAT, space, H5P_DEFAULT, creation, H5P_DEFAULT);
        EXPECT_GE(set, 0);
        H5Dclose(set);
        H5Pclose(creation);
        H5Sclose(space);
    }
    ASSERT_GE(H5Zunregister(unregistered_filter), 0);
    data_set_contextualized* unregistered = find_set(root(), "Unregistered");
    ASSERT_TRUE(sets6.is_valid(unregistered));

    start_recording();
    const struct
    {
        data_set_contextualized* set;
        std::optional<numbers> filters;
    } cases[] = {
        {plain, numbers{}},
        {deflated, numbers{H5Z_FILTER_SHUFFLE, 1, H5Z_FILTER_DEFLATE, 1}},
        {checked, numbers{H5Z_FILTER_FLETCHER32, 1}},
        {scaled, numbers{H5Z_FILTER_SCALEOFFSET, 1}},
        {registered, numbers{registered_filter, 1}},
        {encoded, numbers{encoding_filter, 0}},
        {unregistered, numbers{unregistered_filter, 0}},
        {contiguous, numbers{}},
        // The store's own sets pass through no filter.
        {own, numbers{}},
        // Its values are stored in the set it refers to.
        {part, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filters_of(c.set), c.filters) << c.set->handle.name();
    // Asking records nothing.
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(context.messages, std::vector<std::string>{});
}

TEST_F(DataSetTableV6, NothingIsToldOfWhatIsNoSet)
{
    EXPECT_EQ(empty_slots<35>(sets6), 0u);
    for (data_set_contextualized* handle : handles_of_no_set())
        EXPECT_EQ(filters_of(handle), std::nullopt);
}

} // namespace
