// The file format of stores: written with the HDF5 1.8 format as the lower bound (checked with
// plain HDF5 calls and read back by h5dump), what that format allows (many attributes on one
// object, attributes past 64 KiB), stores written with the earliest format, in-memory stores that
// grow far past their first allocation, and the small chunk index nodes and metadata cache of
// in-memory stores, which their dumps do not keep.
#include "data_test_support.h"

#include <ostrana/data_attribute.h>
#include <ostrana/data_group.h>
#include <ostrana/data_set.h>
#include <ostrana/data_store.h>

#include <hdf5.h>

#include <fmt/format.h>

#include <cstring>

using namespace ostrana;
using data_testing::h5dump;
using data_testing::squeeze_blanks;
using data_testing::store_test;

using StoreFormat = store_test;

namespace {

struct stored_versions
{
    unsigned superblock = 0;
    unsigned group_header = 0;
};

// Superblock version of a file and object header version of one of its groups, as the library
// reads them from disk.
stored_versions versions_of(const std::string& path, const char* group)
{
    stored_versions versions;
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    H5F_info2_t file_info {};
    H5Fget_info2(file, &file_info);
    versions.superblock = file_info.super.version;
    H5O_info_t object_info {};
    H5Oget_info_by_name2(file, group, &object_info, H5O_INFO_HDR, H5P_DEFAULT);
    versions.group_header = object_info.hdr.version;
    H5Fclose(file);
    return versions;
}

// A store file as the earliest format writes it: the mark, and a group with one attribute.
void write_earliest_format_store(const std::string& path)
{
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    const hid_t text = H5Tcopy(H5T_C_S1);
    H5Tset_size(text, H5T_VARIABLE);
    H5Tset_cset(text, H5T_CSET_UTF8);
    const hid_t scalar = H5Screate(H5S_SCALAR);
    const char* mark = "com.zandok.data_store/v0";
    const hid_t api = H5Acreate2(file, "api", text, scalar, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(api, text, &mark);
    H5Aclose(api);
    const hid_t group = H5Gcreate2(file, "old", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const std::int32_t frames = 240;
    const hid_t attribute = H5Acreate2(group, "frames", H5T_NATIVE_INT32, scalar, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(attribute, H5T_NATIVE_INT32, &frames);
    H5Aclose(attribute);
    H5Gclose(group);
    H5Sclose(scalar);
    H5Tclose(text);
    H5Fclose(file);
}

} // namespace

TEST_F(StoreFormat, FileStoresAreWrittenInTheVersion18Format)
{
    const std::string file = path("store.h5");
    data_store(file, data_store::openmode::create).root().create_group("trial");
    const stored_versions versions = versions_of(file, "trial");
    EXPECT_EQ(versions.superblock, 2u);
    EXPECT_EQ(versions.group_header, 2u);
}

TEST_F(StoreFormat, ManyAttributesOnOneGroupAreReadBackByH5dump)
{
    // Far more than an object header keeps in its compact form (8 by default).
    constexpr int count = 40;
    const std::string file = path("store.h5");
    {
        data_store store(file, data_store::openmode::create);
        data_group trial = store.root().create_group("trial");
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(trial.create_attribute(fmt::format("value{:02d}", i), data_shape(), dt_float64)
                            .write(0.5 * i));
        // Replacing one of them keeps one attribute of the name.
        ASSERT_TRUE(trial.create_attribute("value07", data_shape(), dt_float64).write(-7.0));
        EXPECT_EQ(trial.list_attributes_name().size(), static_cast<std::size_t>(count));
    }
    const std::string dump = squeeze_blanks(h5dump("-g /trial", file));
    for (int i = 0; i < count; ++i)
    {
        const std::string value = i == 7 ? "-7" : fmt::format("{}", 0.5 * i);
        const std::string shown = fmt::format("ATTRIBUTE \"value{:02d}\" {{ DATATYPE H5T_IEEE_F64LE DATASPACE "
                                              "SCALAR DATA {{ (0): {} }} }}",
                                              i, value);
        EXPECT_NE(dump.find(shown), std::string::npos) << shown << "\n" << dump;
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(StoreFormat, AnAttributeLargerThan64KiBIsStored)
{
    // 80,000 bytes: more than an object header of the earliest format can hold.
    std::vector<double> values(10'000);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<double>(i) * 0.25;
    const std::string file = path("store.h5");
    {
        data_store store(file, data_store::openmode::create);
        data_attribute attribute = store.root().create_group("trial").create_attribute(
            "samples", data_shape {static_cast<std::int64_t>(values.size())}, dt_float64);
        ASSERT_TRUE(attribute);
        ASSERT_TRUE(attribute.write_values(values));
    }
    data_store store(file, data_store::openmode::read_only);
    std::vector<double> read;
    store.root().retrieve_group("trial").retrieve_attribute("samples").read_values(read);
    EXPECT_EQ(read, values);
    const std::string dump = squeeze_blanks(h5dump("-a /trial/samples", file));
    EXPECT_NE(dump.find("DATASPACE SIMPLE { ( 10000 ) / ( H5S_UNLIMITED ) }"), std::string::npos) << dump;
    EXPECT_NE(dump.find("2499.5, 2499.75 }"), std::string::npos) << dump.substr(dump.size() - 200);
    EXPECT_TRUE(errors().empty());
}

TEST_F(StoreFormat, StoresOfTheEarliestFormatStayReadableAndWritable)
{
    const std::string file = path("earliest.h5");
    write_earliest_format_store(file);
    ASSERT_EQ(versions_of(file, "old").group_header, 1u);
    {
        data_store store(file, data_store::openmode::read_write);
        ASSERT_TRUE(store);
        data_group old = store.root().retrieve_group("old");
        EXPECT_EQ(old.retrieve_attribute("frames").read<std::int32_t>(), 240);
        ASSERT_TRUE(old.create_attribute("rate", data_shape(), dt_float64).write(100.0));
        data_group added = store.root().create_group("added");
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(added.create_attribute(fmt::format("a{:02d}", i), data_shape(), dt_int32).write(i));
    }
    // What the file held keeps its format; what was added has the new one.
    EXPECT_EQ(versions_of(file, "old").group_header, 1u);
    EXPECT_EQ(versions_of(file, "added").group_header, 2u);

    data_store store(file, data_store::openmode::read_only);
    ASSERT_TRUE(store);
    EXPECT_EQ(store.root().retrieve_group("old").retrieve_attribute("rate").read<double>(), 100.0);
    EXPECT_EQ(store.root().retrieve_group("added").list_attributes_name().size(), 20u);
    const std::string dump = squeeze_blanks(h5dump("-g /added", file));
    EXPECT_NE(dump.find("ATTRIBUTE \"a19\" { DATATYPE H5T_STD_I32LE DATASPACE SCALAR DATA { (0): 19 } }"),
              std::string::npos)
        << dump;
    EXPECT_TRUE(errors().empty());
}

TEST_F(StoreFormat, AnInMemoryStoreGrowsFarPastItsFirstAllocationAndDumpsWhole)
{
    // 4 MB of samples in several sets, so that the image behind the store is moved many times.
    constexpr std::int64_t length = 100'000;
    std::vector<double> samples(length);
    for (std::int64_t i = 0; i < length; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<double>(i) - 0.5;
    data_store store;
    for (int s = 0; s < 5; ++s)
    {
        data_set set = store.root().create_set(fmt::format("analog/ch{}", s), data_shape {length}, dt_float64);
        ASSERT_TRUE(set.select(data_shape {length}, false).write(samples.data()));
        ASSERT_TRUE(set.create_attribute("channel", data_shape(), dt_int32).write(s));
    }
    for (int s = 0; s < 5; ++s)
    {
        std::vector<double> read;
        ASSERT_TRUE(store.root().retrieve_set(fmt::format("analog/ch{}", s)).read_values(read));
        EXPECT_EQ(read, samples) << s;
    }

    const std::string file = path("dump.h5");
    ASSERT_TRUE(store.dump(file));
    const hid_t dumped = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(dumped, 0);
    for (int s = 0; s < 5; ++s)
    {
        std::vector<double> read(samples.size());
        const hid_t set = H5Dopen2(dumped, fmt::format("analog/ch{}", s).c_str(), H5P_DEFAULT);
        EXPECT_GE(H5Dread(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, read.data()), 0);
        EXPECT_EQ(read, samples) << s;
        H5Dclose(set);
    }
    H5Fclose(dumped);
    const std::string dump = squeeze_blanks(h5dump("-a /analog/ch4/channel", file));
    EXPECT_NE(dump.find("DATA { (0): 4 }"), std::string::npos) << dump;
    EXPECT_TRUE(errors().empty());
}

TEST_F(StoreFormat, AnInMemoryStoreKeepsSmallIndexNodesAndCacheButDumpsPlainFiles)
{
    data_store store;
    const hid_t file = H5Iget_file_id(static_cast<hid_t>(store.root().id()));
    ASSERT_GE(file, 0);
    const hid_t creation = H5Fget_create_plist(file);
    unsigned chunk_index_k = 0;
    EXPECT_GE(H5Pget_istore_k(creation, &chunk_index_k), 0);
    EXPECT_EQ(chunk_index_k, 4u);
    H5Pclose(creation);
    H5AC_cache_config_t cache {};
    cache.version = H5AC__CURR_CACHE_CONFIG_VERSION;
    EXPECT_GE(H5Fget_mdc_config(file, &cache), 0);
    EXPECT_EQ(cache.max_size, 256u * 1024u);
    H5Fclose(file);

    // A set of hundreds of chunks, whose index is then several levels deep, and one of one chunk.
    constexpr std::int64_t length = 1'000'000;
    std::vector<double> samples(length);
    for (std::int64_t i = 0; i < length; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<double>(i) / 4.0;
    data_set long_set = store.root().create_set("long", data_shape {length}, dt_float64);
    ASSERT_TRUE(long_set.select(data_shape {length}, false).write(samples.data()));
    data_set short_set = store.root().create_set("channels/short", data_shape {3, 1, 2}, dt_float32);
    const std::vector<float> six = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(short_set.select(data_shape {3, 1, 2}, false).write(six.data()));
    std::vector<double> read;
    ASSERT_TRUE(store.root().retrieve_set("long").read_values(read));
    EXPECT_EQ(read, samples);

    const std::string dumped_path = path("dump.h5");
    ASSERT_TRUE(store.dump(dumped_path));
    const hid_t dumped = H5Fopen(dumped_path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(dumped, 0);
    const hid_t dumped_creation = H5Fget_create_plist(dumped);
    EXPECT_GE(H5Pget_istore_k(dumped_creation, &chunk_index_k), 0);
    EXPECT_EQ(chunk_index_k, 32u);
    H5Pclose(dumped_creation);
    std::vector<double> dumped_samples(samples.size());
    const hid_t set = H5Dopen2(dumped, "long", H5P_DEFAULT);
    EXPECT_GE(H5Dread(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, dumped_samples.data()), 0);
    EXPECT_EQ(dumped_samples, samples);
    H5Dclose(set);
    H5Fclose(dumped);
    const std::string dump = squeeze_blanks(h5dump("-d /channels/short", dumped_path));
    EXPECT_NE(dump.find("(0,0,0): 1, 2, (1,0,0): 3, 4, (2,0,0): 5, 6"), std::string::npos) << dump;
    EXPECT_TRUE(errors().empty());
}

// HDF5 gives freed chunk buffers back to the allocator once more than 1 MiB of blocks of one size
// wait for reuse: a run that closes each set once done took its chunk memory afresh for each set.
// Sets in chunks of 768 KiB, each read whole and closed in turn, leave their chunk buffers waiting
// for the next set.
TEST_F(StoreFormat, ChunkBuffersFreedAtASetsCloseWaitForTheNext)
{
    data_store store(path("chunks.h5"), data_store::openmode::create);
    ASSERT_TRUE(store);
    const hsize_t extents[] = {1, 3, 200000};
    const hsize_t chunk[] = {1, 3, 65536};
    const hid_t space = H5Screate_simple(3, extents, nullptr);
    const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(creation, 3, chunk);
    std::vector<float> values(3 * 200000, 1.5f);
    for (const char* name : {"A", "B", "C"})
    {
        const hid_t set = H5Dcreate2(store.root().id(), name, H5T_NATIVE_FLOAT, space, H5P_DEFAULT, creation,
                                     H5P_DEFAULT);
        ASSERT_GE(set, 0);
        EXPECT_GE(H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), 0);
        H5Dclose(set);
    }
    H5Pclose(creation);
    H5Sclose(space);
    for (const char* name : {"A", "B", "C"})
    {
        std::vector<float> read;
        ASSERT_TRUE(store.root().retrieve_set(name).read_values(read)) << name;
        EXPECT_EQ(read, values) << name;
    }
    std::size_t regular = 0;
    std::size_t arrays = 0;
    std::size_t blocks = 0;
    std::size_t factories = 0;
    ASSERT_GE(H5get_free_list_sizes(&regular, &arrays, &blocks, &factories), 0);
    EXPECT_GT(blocks, std::size_t{1024 * 1024});
}
