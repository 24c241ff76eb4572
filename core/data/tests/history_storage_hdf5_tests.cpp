// The HDF5 history: the record layout other readers see, flushing, copies and failures that
// leave the history as it was.
#include "data_test_support.h"
#include "history_test_support.h"

#include <ostrana/data_store.h>
#include <ostrana/history_storage_hdf5.h>

#include <hdf5.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace ostrana;
using data_testing::h5dump;
using data_testing::squeeze_blanks;
using data_testing::store_test;
using history_testing::counting_id;
using history_testing::emplace_numbered;
using history_testing::expect_numbered_history;
using history_testing::set_length;
using history_testing::write_numbered;

using HistoryHdf5 = store_test;

namespace {

const char* const set_path = "/History/Operations";

// One 64-bit member of every record, read by name with plain HDF5 as a signed number, the way
// other readers of the file see it.
std::vector<std::int64_t> signed_member(const std::string& file, const char* member)
{
    std::vector<std::int64_t> values;
    const hid_t handle = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t set = H5Dopen2(handle, set_path, H5P_DEFAULT);
    const hid_t space = H5Dget_space(set);
    values.resize(static_cast<std::size_t>(H5Sget_simple_extent_npoints(space)));
    const hid_t type = H5Tcreate(H5T_COMPOUND, sizeof(std::int64_t));
    H5Tinsert(type, member, 0, H5T_NATIVE_INT64);
    if (H5Dread(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0)
        values.clear();
    H5Tclose(type);
    H5Sclose(space);
    H5Dclose(set);
    H5Fclose(handle);
    return values;
}

} // namespace

TEST_F(HistoryHdf5, RecordLayoutIsFixed)
{
    const auto file = path("history.h5");
    {
        data_store store(file, data_store::openmode::create);
        write_numbered<history_storage_hdf5>(store, 0, 3);
    }
    const hid_t handle = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t set = H5Dopen2(handle, set_path, H5P_DEFAULT);
    const hid_t type = H5Dget_type(set);
    EXPECT_EQ(H5Tget_class(type), H5T_COMPOUND);
    EXPECT_EQ(H5Tget_size(type), 88u);
    struct member
    {
        const char* name;
        std::size_t offset;
        H5T_class_t type_class;
    };
    const member members[] = {
        {"Id", 0, H5T_ARRAY},           {"Name", 16, H5T_STRING},    {"Time", 24, H5T_INTEGER},
        {"ParentId", 32, H5T_ARRAY},    {"Source", 48, H5T_INTEGER}, {"Destination", 56, H5T_INTEGER},
        {"Options", 64, H5T_STRING},    {"Status", 72, H5T_STRING},  {"Environment", 80, H5T_STRING},
    };
    ASSERT_EQ(H5Tget_nmembers(type), 9);
    for (unsigned i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(members[i].name);
        char* name = H5Tget_member_name(type, i);
        EXPECT_STREQ(name, members[i].name);
        H5free_memory(name);
        EXPECT_EQ(H5Tget_member_offset(type, i), members[i].offset);
        EXPECT_EQ(H5Tget_member_class(type, i), members[i].type_class);
        const hid_t member_type = H5Tget_member_type(type, i);
        if (members[i].type_class == H5T_INTEGER)
        {
            EXPECT_EQ(H5Tget_size(member_type), 8u);
            EXPECT_EQ(H5Tget_sign(member_type), H5T_SGN_2);
        }
        else if (members[i].type_class == H5T_STRING)
        {
            EXPECT_TRUE(H5Tis_variable_str(member_type) > 0);
            EXPECT_EQ(H5Tget_cset(member_type), H5T_CSET_UTF8);
        }
        H5Tclose(member_type);
    }
    H5Tclose(type);
    H5Dclose(set);
    H5Fclose(handle);

    const auto dump = squeeze_blanks(h5dump("-p -H -d /History/Operations", file));
    EXPECT_NE(dump.find("CHUNKED ( 11264 )"), std::string::npos) << dump;
    EXPECT_NE(dump.find("DATASPACE SIMPLE { ( 3 ) / ( H5S_UNLIMITED ) }"), std::string::npos) << dump;
    EXPECT_NE(dump.find("H5T_ARRAY { [16] H5T_STD_U8LE } \"Id\";"), std::string::npos) << dump;
    EXPECT_NE(dump.find("H5T_STD_I64LE \"Source\";"), std::string::npos) << dump;
}

TEST_F(HistoryHdf5, LargeHashesAreStoredAsTheirSignedBits)
{
    const auto file = path("history.h5");
    constexpr auto max_u64 = std::numeric_limits<std::uint64_t>::max();
    const history_operation operation(counting_id(1), "hash", 7, counting_id(2), max_u64, 0x8000'0000'0000'0000ull,
                                      "", "", "");
    {
        data_store store(file, data_store::openmode::create);
        history_storage_hdf5 storage(store);
        ASSERT_TRUE(storage.emplace_operation(operation));
        ASSERT_TRUE(storage.flush_history());
    }
    EXPECT_EQ(signed_member(file, "Source"), std::vector<std::int64_t>{-1});
    EXPECT_EQ(signed_member(file, "Destination"), std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::min()});
}

TEST_F(HistoryHdf5, FlushAppendsAndRetrievalFlushesFirst)
{
    data_store store;
    history_storage_hdf5 storage(store);
    for (std::uint64_t n = 0; n < 3; ++n)
        ASSERT_TRUE(emplace_numbered(storage, n));
    EXPECT_EQ(set_length(store, set_path), 0);
    ASSERT_TRUE(storage.flush_history());
    EXPECT_EQ(set_length(store, set_path), 3);
    EXPECT_TRUE(storage.flush_history());
    EXPECT_EQ(set_length(store, set_path), 3);

    for (std::uint64_t n = 3; n < 5; ++n)
        ASSERT_TRUE(emplace_numbered(storage, n));
    // Twice with nothing new in between: the same operations.
    for (int pass = 0; pass < 2; ++pass)
    {
        expect_numbered_history(storage.retrieve_history(), 5);
    }
    EXPECT_EQ(set_length(store, set_path), 5);
    EXPECT_TRUE(errors().empty());
}

TEST_F(HistoryHdf5, CopiesShareTheSetThroughItsReferenceCount)
{
    data_store store;
    const hid_t file = H5Iget_file_id(store.root().id());
    ASSERT_GE(file, 0);
    // The reference count of the one open set of the file; minus the number of open sets when
    // there is not exactly one.
    const auto set_references = [file]() -> int {
        hid_t sets[4] = {};
        const ssize_t count = H5Fget_obj_ids(file, H5F_OBJ_DATASET, 4, sets);
        return count == 1 ? H5Iget_ref(sets[0]) : -static_cast<int>(count);
    };
    {
        auto original = std::make_unique<history_storage_hdf5>(store);
        ASSERT_TRUE(emplace_numbered(*original, 0));
        EXPECT_EQ(set_references(), 1);

        // The copy takes the pending operation with it.
        history_storage_hdf5 copy(*original);
        EXPECT_EQ(set_references(), 2);
        original.reset();
        EXPECT_EQ(set_references(), 1);
        ASSERT_TRUE(emplace_numbered(copy, 1));
        expect_numbered_history(copy.retrieve_history(), 2);

        history_storage_hdf5 assigned(store);
        EXPECT_EQ(set_references(), -2);
        assigned = copy;
        EXPECT_EQ(set_references(), 2);
        const auto& self = assigned;
        assigned = self;
        EXPECT_EQ(set_references(), 2);

        history_storage_hdf5 moved(std::move(assigned));
        EXPECT_EQ(set_references(), 2);
        expect_numbered_history(moved.retrieve_history(), 2);
    }
    EXPECT_EQ(H5Fget_obj_count(file, H5F_OBJ_DATASET), 0);
    H5Fclose(file);
}

TEST_F(HistoryHdf5, FailedSetUpKeepsTakingButNeverFlushes)
{
    const auto file = path("empty.h5");
    {
        data_store created(file, data_store::openmode::create);
    }
    data_store store(file, data_store::openmode::read_only);
    history_storage_hdf5 storage(store);
    EXPECT_TRUE(logged_error("Failed to create or retrieve history group."));
    EXPECT_TRUE(logged_error("Failed to initialize HDF5 history storage."));

    EXPECT_TRUE(emplace_numbered(storage, 0));
    EXPECT_FALSE(storage.flush_history());
    EXPECT_TRUE(logged_error("Set '/History/Operations' is not initialized."));
    EXPECT_TRUE(logged_error("Failed to flush history."));
    EXPECT_FALSE(storage.retrieve_history().has_value());
    EXPECT_TRUE(logged_error("History : Failed to flush operations before a read."));
}

TEST_F(HistoryHdf5, ReadOnlyStoreGivesBackItsHistoryButTakesNoMore)
{
    const auto file = path("history.h5");
    {
        data_store store(file, data_store::openmode::create);
        write_numbered<history_storage_hdf5>(store, 0, 2);
    }
    data_store store(file, data_store::openmode::read_only);
    history_storage_hdf5 storage(store);
    EXPECT_TRUE(errors().empty());
    expect_numbered_history(storage.retrieve_history(), 2);

    ASSERT_TRUE(emplace_numbered(storage, 2));
    EXPECT_FALSE(storage.flush_history());
    EXPECT_TRUE(logged_error("Failed to resize set '/History/Operations'."));
    EXPECT_TRUE(logged_error("Failed to flush history."));
    EXPECT_FALSE(storage.retrieve_history().has_value());
    EXPECT_EQ(set_length(store, set_path), 2);
}
