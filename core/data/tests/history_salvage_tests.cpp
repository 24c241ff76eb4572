// What the two storages that write into a data store give back from a history set another program
// grew beyond what it wrote, and from a file damaged where a write was cut short: every operation
// that is there, and nothing that is not.
#include "data_test_support.h"
#include "history_layout_support.h"

#include <ostrana/data_store.h>
#include <ostrana/history_storage_hdf5.h>
#include <ostrana/history_storage_json.h>

#include <hdf5.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

using namespace ostrana;
using namespace history_testing;

namespace {

template <typename Storage>
class HistorySalvage : public data_testing::store_test
{
protected:
    static const char* set_path()
    {
        return std::is_same_v<Storage, history_storage_json> ? "/History/OperationsJson" : "/History/Operations";
    }

    std::vector<std::string> warnings() const { return logged("warning"); }
};

using storage_kinds = ::testing::Types<history_storage_json, history_storage_hdf5>;
TYPED_TEST_SUITE(HistorySalvage, storage_kinds);

// Makes the first text of each element at `indices` point past the end of the file, as a write cut
// short leaves a chunk written out before the texts it points to: HDF5 cannot read those elements
// any more, and reads the others. False when the chunks cannot be found.
bool point_texts_nowhere(const std::string& file, const char* path, const std::vector<std::uint64_t>& indices)
{
    std::vector<long> places;
    {
        const hid_t handle = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        const hid_t set = H5Dopen2(handle, path, H5P_DEFAULT);
        const hid_t creation = H5Dget_create_plist(set);
        hsize_t chunk = 0;
        H5Pget_chunk(creation, 1, &chunk);
        for (const auto index : indices)
        {
            hsize_t start = chunk == 0 ? 0 : index - index % chunk;
            unsigned filters = 0;
            haddr_t address = HADDR_UNDEF;
            hsize_t size = 0;
            if (chunk == 0 || H5Dget_chunk_info_by_coord(set, &start, &filters, &address, &size) < 0 || size == 0)
                break;
            // A text set's element is the reference to its text; a record's first text, its Name,
            // follows the 16 bytes of its Id.
            const hsize_t element = size / chunk;
            places.push_back(static_cast<long>(address + (index - start) * element + (element == 16 ? 0 : 16)));
        }
        H5Pclose(creation);
        H5Dclose(set);
        H5Fclose(handle);
    }
    if (places.size() != indices.size())
        return false;
    // A text of 5 bytes, object 1 of a heap collection far past the end of the file.
    const unsigned char reference[16] = {5, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f, 0, 0, 1, 0, 0, 0};
    FILE* stream = std::fopen(file.c_str(), "r+b");
    bool written = stream != nullptr;
    for (const long place : places)
        written = written && std::fseek(stream, place, SEEK_SET) == 0 &&
                  std::fwrite(reference, sizeof reference, 1, stream) == 1;
    return stream && std::fclose(stream) == 0 && written;
}

} // namespace

TYPED_TEST(HistorySalvage, SetGrownByAnotherProgramGivesBackWhatWasWrittenOnly)
{
    for (const std::uint64_t extent : {std::uint64_t{1} << 22, std::uint64_t{1} << 40})
    {
        SCOPED_TRACE(extent);
        const auto file = this->path("grown" + std::to_string(extent) + ".h5");
        {
            data_store store(file, data_store::openmode::create);
            write_numbered<TypeParam>(store, 0, 300);
        }
        ASSERT_EQ(h5py_change(file, std::string("d = f['") + this->set_path() + "']\n" + "d.resize((" +
                                        std::to_string(extent) + ",))\n" + "print(d.shape[0])"),
                  std::to_string(extent));

        data_store store(file, data_store::openmode::read_write);
        TypeParam storage(store);
        const std::size_t before = this->warnings().size();
        expect_numbered_history(storage.retrieve_history(), 300);
        const std::string never_written = std::string("Elements of set '") + this->set_path() +
                                          "' that were never written hold no operation and are left out of the "
                                          "history (" +
                                          std::to_string(extent - 300) + " in all).";
        EXPECT_EQ(this->warnings().size(), before + 1);
        EXPECT_EQ(this->warnings().back(), never_written);

        // A flush appends after the set's end, where the next retrieval finds it, as does a new
        // storage reading the whole set.
        ASSERT_TRUE(emplace_numbered(storage, 300));
        ASSERT_TRUE(storage.flush_history());
        expect_numbered_history(storage.retrieve_history(), 301);
        EXPECT_EQ(set_length(store, this->set_path()), static_cast<std::int64_t>(extent + 1));
        TypeParam fresh(store);
        expect_numbered_history(fresh.retrieve_history(), 301);
        EXPECT_EQ(this->warnings().back(), never_written);
        EXPECT_TRUE(this->errors().empty()) << this->errors().front();
    }
}

TYPED_TEST(HistorySalvage, UnreadableElementsCostOnlyThemselves)
{
    const auto file = this->path("damaged.h5");
    constexpr std::uint64_t count = 12000;
    {
        data_store store(file, data_store::openmode::create);
        write_numbered<TypeParam>(store, 0, count);
    }
    // One element, and a run that crosses from one chunk of texts into the next.
    std::vector<std::uint64_t> damaged = {5000};
    for (std::uint64_t index = 7150; index < 7200; ++index)
        damaged.push_back(index);
    ASSERT_TRUE(point_texts_nowhere(file, this->set_path(), damaged));

    data_store store(file, data_store::openmode::read_only);
    TypeParam storage(store);
    const auto back = storage.retrieve_history();
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), count - damaged.size());
    std::size_t at = 0;
    for (std::uint64_t index = 0; index < count; ++index)
        if (index != 5000 && (index < 7150 || index >= 7200))
        {
            SCOPED_TRACE(index);
            expect_same_operation((*back)[at++], numbered_operation(index));
        }
    ASSERT_FALSE(this->warnings().empty());
    EXPECT_EQ(this->warnings().back(), std::string("Elements of set '") + this->set_path() +
                                           "' that cannot be read are left out of the history: 5000, 7150 to "
                                           "7199 (51 in all).");
    // Not read again: the next retrieval gives the same, without a word.
    const std::size_t before = this->warnings().size();
    const auto again = storage.retrieve_history();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->size(), back->size());
    EXPECT_EQ(this->warnings().size(), before);
    EXPECT_TRUE(this->errors().empty()) << this->errors().front();
}
