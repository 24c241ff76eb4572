// Stores on a full disk, a small tmpfs mounted in a child process (root only): a dump that does not
// fit fails with the reason logged and leaves the older store at its path byte for byte, and a
// file store whose writing out failed lets the library shut down and the process end.
#include "data_test_support.h"

#include <ostrana/data_store.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/small_disk.h>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <new>

using namespace ostrana;
using data_testing::file_text;
using data_testing::store_test;
using names = std::vector<std::string>;

namespace {

constexpr int disk_kib = 400;
constexpr int cannot_mount = 77;

// 20 sets of 5000 x 3 doubles: about 2.4 MB, far more than the disk holds. Whether every write
// reported success.
bool fill_with_sets(data_store& store)
{
    const std::vector<double> values(5000 * 3, 1.25);
    bool written = true;
    for (int i = 0; i < 20; ++i)
        written = store.root()
                      .create_set("set" + std::to_string(i), data_shape{5000, 3}, dt_float64)
                      .select(data_shape{5000, 3}, false)
                      .write(values.data()) &&
                  written;
    return written;
}

// What the child saw, shared with the parent.
struct dump_outcome
{
    bool dumped = true;
    bool old_store_kept = false;
    bool nothing_beside = false;
    bool old_store_opens = false;
};

class FullDisk : public store_test
{
protected:
    // Runs body in a child with a small disk mounted at disk; skips when that cannot be done.
    template <typename Body>
    ostrana_testing::child_outcome on_small_disk(Body body)
    {
        std::filesystem::create_directory(disk);
        return ostrana_testing::run_in_child(120, [&] {
            if (!ostrana_testing::mount_small_disk(disk, disk_kib))
                return cannot_mount;
            return body();
        });
    }

    std::filesystem::path disk = dir / "disk";
};

} // namespace

TEST_F(FullDisk, ADumpThatDoesNotFitFailsAndLeavesTheOlderStoreAsItWas)
{
    if (const std::string why = ostrana_testing::small_disk_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    void* shared = ::mmap(nullptr, sizeof(dump_outcome), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* seen = new (shared) dump_outcome;
    const std::string target = (disk / "store.h5").string();

    const auto outcome = on_small_disk([&] {
        {
            // Written by a dump, as a store kept on disk is: a write into it before the rename
            // (HDF5 cuts such a file when it closes it after opening it for writing) shows.
            data_store older;
            older.root().create_group("older");
            const std::vector<double> values(64, 0.5);
            for (int i = 0; i < 100; ++i)
                older.root()
                    .create_set("set" + std::to_string(i), data_shape{64}, dt_float64)
                    .select(data_shape{64}, false)
                    .write(values.data());
            if (!older.dump(target))
                return 3;
        }
        const std::string before = file_text(target);
        data_store memory;
        fill_with_sets(memory);
        seen->dumped = memory.dump(target);
        seen->old_store_kept = file_text(target) == before;
        seen->nothing_beside = ostrana_testing::folder_entries(disk) == names{"store.h5"};
        data_store older(target, data_store::openmode::read_only);
        seen->old_store_opens = older && older.root().exists_group("older");
        capture.stream()->flush();
        return 0;
    });

    if (outcome.exited && outcome.exit_code == cannot_mount)
        GTEST_SKIP() << "the system refuses to mount a tmpfs here";
    ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    EXPECT_FALSE(seen->dumped);
    EXPECT_TRUE(seen->old_store_kept);
    EXPECT_TRUE(seen->nothing_beside);
    EXPECT_TRUE(seen->old_store_opens);
    EXPECT_TRUE(logged_error("Impossible to write the dump file \"" + target +
                             "\": No space left on device (errno 28)"))
        << testing::PrintToString(errors());
    ::munmap(shared, sizeof(dump_outcome));
}

namespace {

void ignore_leaks_from_now_on()
{
#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
    __lsan_disable();
#endif
}

// How a process goes on after writing a file store out failed.
enum class after_failure
{
    shut_down,        // shutdown_storage, then the end of the process
    end,              // the end of the process, the store still open
    release_then_end, // the store released (its close fails too), then the end
};

} // namespace

TEST_F(FullDisk, AFileStoreWhoseFlushFailedLetsTheLibraryShutDownAndTheProcessEnd)
{
    if (const std::string why = ostrana_testing::small_disk_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    for (const auto way : {after_failure::shut_down, after_failure::end, after_failure::release_then_end})
    {
        SCOPED_TRACE(static_cast<int>(way));
        const auto outcome = on_small_disk([&] {
            // HDF5 loses the memory of the writes that failed, which is not this process's to find
            // at its end.
            ignore_leaks_from_now_on();
            auto store = std::make_unique<data_store>((disk / "store.h5").string(), data_store::openmode::create);
            // HDF5 keeps what is written (each set's chunks in its cache) and meets the full
            // disk only when it writes it out: the writes report success, the flush fails.
            if (!fill_with_sets(*store))
                return 4;
            if (store->flush())
                return 2;
            if (way == after_failure::shut_down)
                shutdown_storage();
            if (way == after_failure::release_then_end)
                store.reset();
            // The exit handlers run, as at the end of any program.
            std::exit(0);
        });
        if (outcome.exited && outcome.exit_code == cannot_mount)
            GTEST_SKIP() << "the system refuses to mount a tmpfs here";
        ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    }
    EXPECT_TRUE(logged_error("HDF5 Flush : Unable to flush the content of the store"));
}
