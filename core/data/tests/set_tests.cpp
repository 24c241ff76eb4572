// Sets: chunked, extendible storage with the chunk guess, NaN fill of float sets, creation
// failures, lookup, resizing, and values of every element type through selections.
#include "data_test_support.h"

#include <ostrana/data_store.h>

#include <hdf5.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

using namespace ostrana;
using data_testing::sample_values;
using data_testing::store_test;
using dims_t = std::vector<hsize_t>;

namespace {

// The chunk dimensions HDF5 itself reports for the set at path.
dims_t stored_chunk(const data_group& root, const std::string& path)
{
    const hid_t set = H5Dopen2(root.id(), path.c_str(), H5P_DEFAULT);
    const hid_t creation = H5Dget_create_plist(set);
    dims_t chunk(8, 0);
    const int rank = H5Pget_chunk(creation, static_cast<int>(chunk.size()), chunk.data());
    chunk.resize(rank > 0 ? static_cast<std::size_t>(rank) : 0);
    H5Pclose(creation);
    H5Dclose(set);
    return chunk;
}

std::vector<std::uint32_t> float32_bits(const data_set& set)
{
    std::vector<float> values;
    set.select(set.shape(false), false).read_values(values);
    std::vector<std::uint32_t> bits;
    for (const float v : values)
        bits.push_back(std::bit_cast<std::uint32_t>(v));
    return bits;
}

} // namespace

using Sets = store_test;

TEST_F(Sets, ChunksFollowTheSizeOfTheSet)
{
    struct chunk_case
    {
        data_shape shape;
        data_type type;
        dims_t chunk;
    };
    const chunk_case cases[] = {
        // 24000 bytes, halved once to 12000: within half the 8 KiB lower bound.
        {data_shape{1000, 3}, dt_float64, {500, 3}},
        {data_shape{0}, dt_float32, {1024}},
        {data_shape{0, 0}, dt_float64, {64, 64}},
        {data_shape{100000, 3}, dt_float32, {6250, 1}},
        {data_shape{3, 1000000}, dt_float32, {1, 7813}},
        {data_shape{100, 3}, dt_float32, {100, 3}},
        {data_shape{1}, dt_boolean, {1}},
        {data_shape{1}, dt_string, {1}},
        {data_shape{1}, dt_float64, {1}},
        // 2 TiB: the aim stops at 1 MiB, and a chunk must stay below it.
        {data_shape{std::int64_t(1) << 41}, dt_uint8, {524288}},
    };
    data_store store;
    data_group root = store.root();
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string name = "set" + std::to_string(n++);
        SCOPED_TRACE(name + " " + to_string(c.shape));
        ASSERT_TRUE(root.create_set(name, c.shape, c.type));
        EXPECT_EQ(stored_chunk(root, name), c.chunk);
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(Sets, FloatSetsAreFilledWithNegativeQuietNaNs)
{
    data_store store;
    data_group root = store.root();
    data_set single = root.create_set("single", data_shape{4}, dt_float32);
    EXPECT_EQ(float32_bits(single), std::vector<std::uint32_t>(4, 0xFFC00000u));

    std::vector<double> doubles;
    root.create_set("double", data_shape{2}, dt_float64).select(data_shape{2}, false).read_values(doubles);
    ASSERT_EQ(doubles.size(), 2u);
    for (const double v : doubles)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(v), 0xFFF8000000000000ull);

    std::vector<std::int32_t> integers{7, 7};
    root.create_set("integer", data_shape{2}, dt_int32).select(data_shape{2}, false).read_values(integers);
    EXPECT_EQ(integers, (std::vector<std::int32_t>{0, 0}));
    std::vector<std::string> texts{"x"};
    root.create_set("text", data_shape{1}, dt_string).select(data_shape{1}, false).read_values(texts);
    EXPECT_EQ(texts, std::vector<std::string>{""});
}

TEST_F(Sets, FillValueIsRecordedInTheFile)
{
    const std::string file = path("fill.h5");
    {
        data_store store(file, data_store::openmode::create);
        store.root().create_set("values", data_shape{3}, dt_float32);
    }
    const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t set = H5Dopen2(f, "values", H5P_DEFAULT);
    const hid_t creation = H5Dget_create_plist(set);
    float fill = 0;
    ASSERT_GE(H5Pget_fill_value(creation, H5T_NATIVE_FLOAT, &fill), 0);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fill), 0xFFC00000u);
    hsize_t dims[1] = {0};
    hsize_t max_dims[1] = {0};
    const hid_t space = H5Dget_space(set);
    H5Sget_simple_extent_dims(space, dims, max_dims);
    EXPECT_EQ(max_dims[0], H5S_UNLIMITED);
    H5Sclose(space);
    H5Pclose(creation);
    H5Dclose(set);
    H5Fclose(f);
    const std::string dump = data_testing::squeeze_blanks(data_testing::h5dump("-p -H -d /values", file));
    EXPECT_NE(dump.find("CHUNKED ( 3 )"), std::string::npos) << dump;
}

TEST_F(Sets, CreationFailuresLeaveNoSet)
{
    data_store store;
    data_group root = store.root();
    root.create_group("taken");
    struct failure
    {
        const char* name;
        data_shape shape;
        data_type type;
        std::vector<std::string> messages;
    };
    const failure failures[] = {
        {"scalar", data_shape(false), dt_float32, {"Impossible to set a dataset chunked layout"}},
        {"partial", data_shape{4, -1}, dt_int8,
         {"Partial shape cannot be used to create a data space", "Invalid shape to create the dataset 'partial'"}},
        {"reference", data_shape{4}, dt_float32_ref,
         {"Data type not yet supported", "Invalid type to create the dataset 'reference'"}},
        {"both", data_shape(true), dt_invalid,
         {"Data type not yet supported", "Partial shape cannot be used to create a data space",
          "Invalid type to create the dataset 'both'", "Invalid shape to create the dataset 'both'"}},
        {"taken", data_shape{4}, dt_int8, {"Unable to create the dataset 'taken'"}},
    };
    for (const auto& f : failures)
    {
        SCOPED_TRACE(f.name);
        const auto before = errors().size();
        EXPECT_FALSE(root.create_set(f.name, f.shape, f.type));
        const auto all = errors();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), f.messages);
    }
    EXPECT_EQ(root.list_object_children_name(), std::vector<std::string>{"taken"});
    EXPECT_FALSE(root.create_set("again", data_shape{2}, dt_int8) && root.create_set("again", data_shape{2}, dt_int8));
}

TEST_F(Sets, NamesMakeIntermediateGroupsAndRetrieveTheSameSet)
{
    data_store store;
    data_group root = store.root();
    data_group group = root.create_group("g");
    data_set created = group.create_set("a/b/s", data_shape{3}, dt_int16);
    ASSERT_TRUE(created);
    EXPECT_TRUE(group.exists_group("a/b"));
    EXPECT_TRUE(group.exists_set("a/b/s"));
    EXPECT_EQ(created.name(), "/g/a/b/s");
    EXPECT_TRUE(group.retrieve_set("a/b/s") == created);
    EXPECT_TRUE(root.retrieve_set("/g/a/b/s") == created);
    EXPECT_FALSE(root.retrieve_set("g") == created);
    EXPECT_FALSE(root.retrieve_set("missing"));
    EXPECT_EQ(errors(), (std::vector<std::string>{"Unable to find a dataset named 'g' and relative to the given parent",
                                                  "Unable to find a dataset named 'missing' and relative to the given parent"}));
    EXPECT_EQ(data_set().type(), dt_invalid);
    EXPECT_TRUE(data_set().shape(false).has_unknown_rank());
}

TEST_F(Sets, ResizeKeepsValuesAndFillsNewOnes)
{
    data_store store;
    data_set set = store.root().create_set("points", data_shape{10, 3}, dt_float32);
    std::vector<float> values(30);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i);
    ASSERT_TRUE(set.select(data_shape{10, 3}, false).write(values.data()));

    const std::uint64_t grown[] = {20, 3};
    set.resize(grown, 2);
    EXPECT_EQ(set.shape(false), (data_shape{20, 3}));
    const auto bits = float32_bits(set);
    ASSERT_EQ(bits.size(), 60u);
    for (std::size_t i = 0; i < 30; ++i)
        EXPECT_EQ(bits[i], std::bit_cast<std::uint32_t>(values[i]));
    for (std::size_t i = 30; i < 60; ++i)
        EXPECT_EQ(bits[i], 0xFFC00000u);

    const std::uint64_t flat[] = {5};
    set.resize(flat, 1);
    EXPECT_EQ(set.shape(false), (data_shape{20, 3}));
    EXPECT_EQ(errors(), std::vector<std::string>{
                            "The number of dimensions for the resizing is not the same than the original number of dimensions"});

    const std::uint64_t shrunk[] = {2, 3};
    set.resize(shrunk, 2);
    std::vector<float> kept;
    set.select(data_shape{2, 3}, false).read_values(kept);
    EXPECT_EQ(kept, std::vector<float>(values.begin(), values.begin() + 6));
}

TEST_F(Sets, ResizeRefusesExtentsBeyondTheSignedRange)
{
    data_store store;
    data_set set = store.root().create_set("points", data_shape{4, 3}, dt_float32);
    constexpr std::uint64_t beyond = std::uint64_t{1} << 63;
    const std::uint64_t refused[][2] = {{beyond, 3}, {4, std::numeric_limits<std::uint64_t>::max()}};
    for (const auto& dims : refused)
    {
        SCOPED_TRACE(dims[1]);
        const std::size_t before = errors().size();
        set.resize(dims, 2);
        EXPECT_EQ(errors_since(before), std::vector<std::string>{"Impossible to resize a dataset"});
        EXPECT_EQ(set.shape(false), (data_shape{4, 3}));
        std::vector<float> values;
        EXPECT_TRUE(set.read_values(values));
        EXPECT_EQ(values.size(), 12u);
    }
}

// Sets as another tool may write them: nothing stored, extents whose element count 64 bits
// cannot hold, or whose values no buffer can hold. Readers refuse them with their message.
TEST_F(Sets, ReadersRefuseCountsThatCannotBeHeld)
{
    {
        data_store made(path("huge.h5"), data_store::openmode::create);
        ASSERT_TRUE(made);
    }
    struct huge_case
    {
        const char* name;
        hsize_t extent;
        std::int64_t num_elements;
        std::vector<std::string> messages;
    };
    const huge_case cases[] = {
        // 2^80 elements: the count itself overflows.
        {"overflowing", hsize_t{1} << 40, -1,
         {"The set has partial shape and cannot be selected from.", "Invalid selection to read the content of a dataset"}},
        // 2^62 doubles: counted, but beyond what memory can address.
        {"oversized", hsize_t{1} << 31, std::int64_t{1} << 62, {"Invalid value to read the content of a dataset"}},
    };
    {
        const hid_t file = H5Fopen(path("huge.h5").c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        ASSERT_GE(file, 0);
        for (const auto& c : cases)
        {
            const hsize_t dims[2] = {c.extent, c.extent};
            const hsize_t max_dims[2] = {H5S_UNLIMITED, H5S_UNLIMITED};
            const hsize_t chunk[2] = {64, 64};
            const hid_t space = H5Screate_simple(2, dims, max_dims);
            const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
            H5Pset_chunk(creation, 2, chunk);
            const hid_t set = H5Dcreate2(file, c.name, H5T_NATIVE_DOUBLE, space, H5P_DEFAULT, creation, H5P_DEFAULT);
            EXPECT_GE(set, 0) << c.name;
            H5Dclose(set);
            H5Pclose(creation);
            H5Sclose(space);
        }
        const hsize_t dims[2] = {hsize_t{1} << 31, hsize_t{1} << 31};
        const hsize_t chunk[2] = {64, 64};
        const hid_t space = H5Screate_simple(2, dims, nullptr);
        const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(creation, 2, chunk);
        const hid_t set = H5Dcreate2(file, "references", H5T_STD_REF_DSETREG, space, H5P_DEFAULT, creation, H5P_DEFAULT);
        EXPECT_GE(set, 0);
        H5Dclose(set);
        H5Pclose(creation);
        H5Sclose(space);
        H5Fclose(file);
    }

    data_store store(path("huge.h5"), data_store::openmode::read_only);
    ASSERT_TRUE(store);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const data_set set = store.root().retrieve_set(c.name);
        ASSERT_TRUE(set);
        EXPECT_EQ(set.shape(false).num_elements(), c.num_elements);
        const std::size_t before = errors().size();
        std::vector<double> values{1.0};
        EXPECT_FALSE(set.read_values(values));
        EXPECT_EQ(errors_since(before), c.messages);
        std::vector<std::string> texts{"kept"};
        EXPECT_FALSE(set.read_values(texts));
        EXPECT_EQ(texts, std::vector<std::string>{"kept"});
    }

    // References as many as no buffer can hold: the set's type cannot be told.
    const data_set references = store.root().retrieve_set("references");
    ASSERT_TRUE(references);
    const std::size_t before = errors().size();
    EXPECT_EQ(references.type(), dt_invalid);
    EXPECT_EQ(errors_since(before),
              std::vector<std::string>{"Internal error when retrieving the data type associated with a reference"});

    // A block of a set that can be counted still reads.
    const data_set oversized = store.root().retrieve_set("oversized");
    const std::uint64_t region[] = {5, 7, 2, 2};
    std::vector<double> block;
    EXPECT_TRUE(oversized.select(region, 4, false).read_values(block));
    EXPECT_EQ(block, std::vector<double>(4, 0.0));
}

TEST_F(Sets, HardLinksGiveASetASecondName)
{
    data_store store;
    data_group root = store.root();
    data_set set = root.create_set("data/markers", data_shape{2}, dt_int32);
    data_group other = root.create_group("other");
    EXPECT_TRUE(other.create_hard_link("x/y", set));
    EXPECT_EQ(other.retrieve_group("x").list_set_children_name(), std::vector<std::string>{"y"});
    EXPECT_TRUE(other.retrieve_set("x/y") == set);
    EXPECT_FALSE(other.create_hard_link("z", data_set()));
}

template <typename T>
class SetTypes : public store_test
{
};
TYPED_TEST_SUITE(SetTypes, data_testing::element_types);

TYPED_TEST(SetTypes, ValuesRoundTripThroughSelections)
{
    constexpr data_type code = data_type_of<TypeParam>();
    data_store store;
    data_set set = store.root().create_set("values", data_shape{2, 3}, code);
    ASSERT_TRUE(set);
    EXPECT_EQ(set.type(), code);
    const std::vector<TypeParam> values = sample_values<TypeParam>();
    data_selection all = set.select(data_shape{2, 3}, false);
    EXPECT_EQ(all.type(), code);
    if constexpr (std::is_same_v<TypeParam, std::string>)
    {
        std::vector<const char*> texts;
        for (const auto& v : values)
            texts.push_back(v.c_str());
        ASSERT_TRUE(all.write(texts.data()));
    }
    else if constexpr (std::is_same_v<TypeParam, bool>)
    {
        const std::vector<std::uint8_t> bytes(values.begin(), values.end());
        ASSERT_TRUE(all.write(reinterpret_cast<const bool*>(bytes.data())));
    }
    else
    {
        ASSERT_TRUE(all.write(values.data()));
    }
    std::vector<TypeParam> read;
    ASSERT_TRUE(set.select(data_shape{2, 3}, false).read_values(read));
    EXPECT_EQ(read, values);

    // The second row alone.
    const std::uint64_t region[] = {1, 0, 1, 3};
    ASSERT_TRUE(set.select(region, 4, false).read_values(read));
    EXPECT_EQ(read, std::vector<TypeParam>(values.begin() + 3, values.end()));
    EXPECT_TRUE(this->errors().empty());
}
