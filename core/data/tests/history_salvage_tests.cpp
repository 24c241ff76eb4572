// What the two storages that write into a data store give back from a history set another program
// grew beyond what it wrote, from a file damaged where a write was cut short, and from a store whose
// disk filled up while it was flushed: every operation that is there, and nothing that is not.
#include "data_test_support.h"
#include "history_layout_support.h"

#include <ostrana/data_store.h>
#include <ostrana/history_storage_hdf5.h>
#include <ostrana/history_storage_json.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/killed_writes.h>
#include <ostrana_testing/small_disk.h>

#include <hdf5.h>

#include <sys/mman.h>
#include <sys/stat.h>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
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

// HDF5's reports of failing calls kept out of the log while it lasts: the reader below fails on
// purpose where elements cannot be read.
class quiet_hdf5
{
public:
    quiet_hdf5()
    {
        H5Eget_auto2(H5E_DEFAULT, &handler_, &data_);
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    }
    quiet_hdf5(const quiet_hdf5&) = delete;
    quiet_hdf5& operator=(const quiet_hdf5&) = delete;
    ~quiet_hdf5() { H5Eset_auto2(H5E_DEFAULT, handler_, data_); }

private:
    H5E_auto2_t handler_ = nullptr;
    void* data_ = nullptr;
};

// Memory for the texts of one read, all of it released after the read, failed or not: HDF5 drops
// the texts it made for a read it gives up.
struct read_texts_memory
{
    static void* allocate(std::size_t size, void* self)
    {
        void* memory = std::malloc(size == 0 ? 1 : size);
        static_cast<read_texts_memory*>(self)->blocks.push_back(memory);
        return memory;
    }
    static void keep(void*, void*) {}
    void release()
    {
        for (void* memory : blocks)
            std::free(memory);
        blocks.clear();
    }
    std::vector<void*> blocks;
};

// How many elements of the set at path plain HDF5 reads one at a time and finds written (not the
// fill value): what a retrieval must give back, whatever else it cannot read.
std::uint64_t readable_one_by_one(const std::string& file, const char* path)
{
    const quiet_hdf5 quiet;
    std::uint64_t readable = 0;
    const hid_t handle = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t set = H5Dopen2(handle, path, H5P_DEFAULT);
    const hid_t space = H5Dget_space(set);
    const auto count = static_cast<hsize_t>(H5Sget_simple_extent_npoints(space));
    const hid_t stored = H5Dget_type(set);
    const hid_t type = H5Tget_native_type(stored, H5T_DIR_ASCEND);
    read_texts_memory texts;
    const hid_t transfer = H5Pcreate(H5P_DATASET_XFER);
    H5Pset_vlen_mem_manager(transfer, read_texts_memory::allocate, &texts, read_texts_memory::keep, nullptr);
    // Conversion buffers for one element, not HDF5's megabyte per read.
    H5Pset_buffer(transfer, 4096, nullptr, nullptr);
    const hsize_t one = 1;
    const hid_t memory = H5Screate_simple(1, &one, nullptr);
    std::vector<unsigned char> element(H5Tget_size(type));
    for (hsize_t i = 0; i < count; ++i)
    {
        std::fill(element.begin(), element.end(), 0);
        H5Sselect_hyperslab(space, H5S_SELECT_SET, &i, nullptr, &one, nullptr);
        if (H5Dread(set, type, memory, space, transfer, element.data()) >= 0 &&
            std::any_of(element.begin(), element.end(), [](unsigned char byte) { return byte != 0; }))
            ++readable;
        texts.release();
    }
    H5Sclose(memory);
    H5Pclose(transfer);
    H5Tclose(type);
    H5Tclose(stored);
    H5Sclose(space);
    H5Dclose(set);
    H5Fclose(handle);
    return readable;
}

// The numbers of operations named "operation_<n>", in order.
std::vector<std::uint64_t> numbers_of(const std::vector<history_operation>& operations)
{
    std::vector<std::uint64_t> numbers;
    for (const auto& operation : operations)
        numbers.push_back(std::stoull(operation.name().substr(operation.name().find('_') + 1)));
    return numbers;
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

namespace {

constexpr int cannot_mount = 77;

// What the child that filled the disk saw, shared with the parent.
struct full_disk_flushes
{
    std::uint64_t acknowledged = 0;
    bool refused = false;
    bool written_but_not_out = false;
    bool refused_again = true;
};

} // namespace

TYPED_TEST(HistorySalvage, FlushesOnAFullDiskSucceedOnlyOnceOnDisk)
{
    if (const std::string why = ostrana_testing::small_disk_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    void* shared = ::mmap(nullptr, sizeof(full_disk_flushes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* seen = new (shared) full_disk_flushes;
    const auto disk = this->dir / "disk";
    std::filesystem::create_directory(disk);
    const auto copy = this->path("copy.h5");

    constexpr std::uint64_t per_flush = 50;
    const auto outcome = ostrana_testing::run_in_child(300, [&] {
        if (!ostrana_testing::mount_small_disk(disk, 2048))
            return cannot_mount;
#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
        // HDF5 loses the memory of the writes that failed, which is not this process's to find.
        __lsan_disable();
#endif
        {
            data_store store((disk / "history.h5").string(), data_store::openmode::create);
            TypeParam storage(store);
            for (int round = 0; round < 1000 && !seen->refused; ++round)
            {
                for (std::uint64_t n = seen->acknowledged; n < seen->acknowledged + per_flush; ++n)
                    emplace_numbered(storage, n);
                if (!storage.flush_history())
                    seen->refused = true;
                else if (!store.flush())
                    seen->written_but_not_out = true;
                else
                    seen->acknowledged += per_flush;
            }
            // What waits for room is still not written.
            for (int again = 0; again < 2; ++again)
                seen->refused_again = !storage.flush_history() && seen->refused_again;
        }
        std::error_code error;
        std::filesystem::copy_file(disk / "history.h5", copy, error);
        return error ? 3 : 0;
    });
    if (outcome.exited && outcome.exit_code == cannot_mount)
        GTEST_SKIP() << "the system refuses to mount a tmpfs here";
    ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    EXPECT_TRUE(seen->refused);
    EXPECT_FALSE(seen->written_but_not_out);
    EXPECT_TRUE(seen->refused_again);
    EXPECT_GT(seen->acknowledged, 0u);

    // Every flush that reported success is on disk, and is given back.
    data_store store(copy, data_store::openmode::read_only);
    TypeParam storage(store);
    const auto back = storage.retrieve_history();
    ASSERT_TRUE(back.has_value());
    ASSERT_GE(back->size(), seen->acknowledged);
    EXPECT_EQ(back->size(), readable_one_by_one(copy, this->set_path()));
    for (std::size_t i = 0; i < back->size(); ++i)
    {
        SCOPED_TRACE(i);
        expect_same_operation((*back)[i], numbered_operation(i));
    }
    ::munmap(shared, sizeof(full_disk_flushes));
}

namespace {

// How many operations the killed writer's flushes had reported written, shared with the parent.
struct flushed_before_kill
{
    std::uint64_t acknowledged = 0;
};

} // namespace

TYPED_TEST(HistorySalvage, AWriterKilledAtAnyStepOfItsFlushesLeavesEveryReadableOperation)
{
    if (const std::string why = ostrana_testing::kills_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    void* shared = ::mmap(nullptr, sizeof(flushed_before_kill), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                          -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* told = new (shared) flushed_before_kill;
    const auto file = this->path("killed.h5");
    // Written by an earlier process that closed its store.
    constexpr std::uint64_t earlier = 100;
    constexpr std::uint64_t per_flush = 20;
    std::optional<data_store> store;
    std::optional<TypeParam> storage;
    int runs = 0;
    int all_flushed_there = 0;
    const auto outcome = ostrana_testing::kill_at_each_step(
        300,
        [&] {
            std::filesystem::remove(file);
            data_store made(file, data_store::openmode::create);
            write_numbered<TypeParam>(made, 0, earlier);
            told->acknowledged = earlier;
        },
        [&] {
            store.emplace(file, data_store::openmode::read_write);
            storage.emplace(*store);
            return static_cast<bool>(*store);
        },
        [&] {
            for (int round = 0; round < 3; ++round)
            {
                for (std::uint64_t n = told->acknowledged; n < told->acknowledged + per_flush; ++n)
                    emplace_numbered(*storage, n);
                if (!storage->flush_history())
                    return false;
                told->acknowledged += per_flush;
            }
            storage.reset();
            store.reset();
            return true;
        },
        [&](int step, const ostrana_testing::child_outcome&) {
            ++runs;
            SCOPED_TRACE("killed before change " + std::to_string(step));
            data_store reopened(file, data_store::openmode::read_only);
            TypeParam reader(reopened);
            const auto back = reader.retrieve_history();
            ASSERT_TRUE(back.has_value());
            // Every operation that can be read, in order; never fewer than the earlier process left.
            EXPECT_EQ(back->size(), readable_one_by_one(file, this->set_path()));
            const auto numbers = numbers_of(*back);
            EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()) &&
                        std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end());
            ASSERT_GE(numbers.size(), earlier);
            EXPECT_EQ(numbers[earlier - 1], earlier - 1);
            all_flushed_there += back->size() >= told->acknowledged ? 1 : 0;
        });
    EXPECT_EQ(ostrana_testing::result_of(outcome), ostrana_testing::kill_result::finished) << outcome.describe();
    EXPECT_GT(runs, 3);
    // HDF5 grows a collection of texts in place as a later flush adds to it, and writes the file's
    // end last: a kill in between leaves texts of the earlier flush unreadable. Most kills cost
    // nothing that was flushed.
    EXPECT_GT(all_flushed_there * 2, runs) << all_flushed_there << " of " << runs;
    ::munmap(shared, sizeof(flushed_before_kill));
}

namespace {

// Adds to the file a contiguous set of `bytes` with only its last element written, as another
// program may leave one: a file of that size that takes a few KiB of the disk.
bool add_sparse_set(const std::string& file, hsize_t bytes)
{
    const hid_t opened = H5Fopen(file.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    const hsize_t count = bytes / sizeof(double);
    const hid_t space = H5Screate_simple(1, &count, nullptr);
    const hid_t set = H5Dcreate2(opened, "sparse", H5T_NATIVE_DOUBLE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const hsize_t last = count - 1;
    const hsize_t one = 1;
    const hid_t memory = H5Screate_simple(1, &one, nullptr);
    const double value = 42.5;
    const bool written = set >= 0 && H5Sselect_elements(space, H5S_SELECT_SET, 1, &last) >= 0 &&
                         H5Dwrite(set, H5T_NATIVE_DOUBLE, memory, space, H5P_DEFAULT, &value) >= 0;
    H5Sclose(memory);
    H5Dclose(set);
    H5Sclose(space);
    return H5Fclose(opened) >= 0 && written;
}

std::uint64_t bytes_on_disk(const std::filesystem::path& file)
{
    struct stat status = {};
    return ::stat(file.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_blocks) * 512 : 0;
}

// What the child beside the sparse set saw, shared with the parent.
struct sparse_flush
{
    bool flushed = false;
    std::uint64_t on_disk_before = 0;
    std::uint64_t on_disk_after = 0;
    char h5py[128] = {};
};

} // namespace

// A store holds another program's contiguous set of 1 GB with only its last element written, a
// few KiB on a disk of 16 MiB: a one-operation history flush takes only the room it adds, never
// the set's holes, and the file reads whole.
TYPED_TEST(HistorySalvage, AFlushBesideASparseSetTakesOnlyTheRoomItAdds)
{
    if (const std::string why = ostrana_testing::small_disk_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    void* shared = ::mmap(nullptr, sizeof(sparse_flush), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* seen = new (shared) sparse_flush;
    const auto disk = this->dir / "disk";
    std::filesystem::create_directory(disk);
    const auto outcome = ostrana_testing::run_in_child(300, [&] {
        if (!ostrana_testing::mount_small_disk(disk, 16 * 1024))
            return cannot_mount;
        const std::string file = (disk / "store.h5").string();
        {
            data_store made(file, data_store::openmode::create);
        }
        if (!add_sparse_set(file, hsize_t{1} << 30))
            return 4;
        seen->on_disk_before = bytes_on_disk(file);
        {
            data_store store(file, data_store::openmode::read_write);
            TypeParam storage(store);
            emplace_numbered(storage, 0);
            seen->flushed = storage.flush_history();
            seen->on_disk_after = bytes_on_disk(file);
        }
        const std::string read = data_testing::h5py_print(
            file, "print(f[\"sparse\"][-1], f[\"sparse\"].shape[0] * 8, len(f[sys.argv[2]]))", {this->set_path()});
        std::copy_n(read.begin(), std::min(read.size(), sizeof seen->h5py - 1), seen->h5py);
        return 0;
    });
    if (outcome.exited && outcome.exit_code == cannot_mount)
        GTEST_SKIP() << "the system refuses to mount a tmpfs here";
    ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    EXPECT_TRUE(seen->flushed);
    EXPECT_LT(seen->on_disk_before, std::uint64_t{1} << 20);
    EXPECT_LT(seen->on_disk_after, std::uint64_t{2} << 20) << "before: " << seen->on_disk_before;
    EXPECT_STREQ(seen->h5py, "42.5 1073741824 1");
    ::munmap(shared, sizeof(sparse_flush));
}
