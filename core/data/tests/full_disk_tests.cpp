// Stores on a full disk, a small tmpfs mounted in a child process (root only): a dump that does not
// fit fails with the reason logged and leaves the older store at its path byte for byte, a file
// store whose writing out failed lets the library shut down and the process end, that failure
// changes nothing for the stores of other files, and the file is written out again once space is
// freed.
#include "child_store_support.h"
#include "data_test_support.h"

#include <ostrana/data_store.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/h5py_reader.h>
#include <ostrana_testing/small_disk.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

using namespace ostrana;
using data_testing::failed;
using data_testing::file_text;
using data_testing::filled_values;
using data_testing::store_test;
using names = std::vector<std::string>;
using mode = data_store::openmode;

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

namespace {

// How writing a file out fails: at its store's flush, or at a writing store's close while
// another store of the file stays open.
enum class failing_write_out
{
    flush,
    close_beside_another,
};

// Makes a store of the file at path that fails to write it out, as the way says; what must stay
// open for the failure to last is kept in open.
bool fail_to_write_out(const std::string& path, failing_write_out way, std::vector<data_store>& open)
{
    auto writer = std::make_unique<data_store>(path, mode::create);
    if (!*writer || !fill_with_sets(*writer))
        return false;
    if (way == failing_write_out::flush)
    {
        const bool flushed = writer->flush();
        open.push_back(*writer);
        return !flushed;
    }
    open.emplace_back(path, mode::read_only);
    writer.reset();
    return open.back().is_valid();
}

} // namespace

// A store of a file on the full disk fails to write it out; then, on a sound disk, a writer of
// another file closes beside another store of that file, which may flush; the process is then
// killed, or ends with the writer still open. The other file holds what the writer wrote.
TEST_F(FullDisk, AFailedWriteOutChangesNothingForTheStoresOfAnotherFile)
{
    if (const std::string why = ostrana_testing::small_disk_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const struct
    {
        std::optional<mode> other; // the mode of the store that stays open, if any
        bool other_flushes;
        bool killed; // otherwise the process ends, the writer still open
    } arrangements[] = {
        {mode::read_only, true, true},
        {mode::read_write, false, true},
        {std::nullopt, false, false},
    };
    int index = 0;
    for (const auto way : {failing_write_out::flush, failing_write_out::close_beside_another})
        for (const auto& a : arrangements)
        {
            const std::string what =
                std::string(way == failing_write_out::flush ? "a flush failed" : "a close failed") +
                (!a.other ? ", the writer left open" : *a.other == mode::read_only ? ", beside a reader" : ", beside a writer") +
                (a.other_flushes ? " that flushes" : "") + (a.killed ? ", killed" : ", ended");
            SCOPED_TRACE(what);
            const std::string sound = path("sound" + std::to_string(index++) + ".h5");
            {
                data_store made(sound, mode::create);
                filled_values(made.root(), "kept");
            }
            const auto outcome = on_small_disk([&] {
                // HDF5 loses the memory of the writes that failed, which is not this process's to
                // find at its end.
                ignore_leaks_from_now_on();
                std::vector<data_store> failing;
                if (!fail_to_write_out((disk / "full.h5").string(), way, failing))
                    return failed("writing the file on the full disk out did not fail");
                std::optional<data_store> writer(std::in_place, sound, mode::read_write);
                std::optional<data_store> other;
                if (a.other)
                    other.emplace(sound, *a.other);
                if (!*writer || (other && !*other))
                    return failed("a store did not open");
                if (!filled_values(writer->root(), "added"))
                    return failed("the write failed");
                if (!a.killed)
                    std::exit(0);
                writer.reset();
                if (a.other_flushes && !other->flush())
                    return failed("the flush failed");
                ::kill(::getpid(), SIGKILL);
                return failed("not killed");
            });
            if (outcome.exited && outcome.exit_code == cannot_mount)
                GTEST_SKIP() << "the system refuses to mount a tmpfs here";
            if (a.killed)
                EXPECT_TRUE(!outcome.exited && outcome.signal == SIGKILL) << outcome.describe();
            else
                EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
            EXPECT_EQ(data_testing::h5py_print(sound, "print(sorted(f.keys()), list(f[\"added\"][()]))"),
                      "['added', 'kept'] [1.0, 2.0, 3.0]");
        }
}

// A writer closes on the full disk beside another store of its file (read-only or read-write):
// writing the file out fails. Once space is freed, the other store's flush writes it out; the
// process is then killed, and the file holds what the writer wrote. (What HDF5 keeps in memory
// until it writes the file out, groups and attributes here: the values of a set that closed while
// the disk was full are lost with its close.)
TEST_F(FullDisk, AWriteOutThatFailedAtAClosingWriterIsMadeByALaterFlush)
{
    if (const std::string why = ostrana_testing::small_disk_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    int index = 0;
    for (const mode other : {mode::read_only, mode::read_write})
    {
        SCOPED_TRACE(other == mode::read_only ? "beside a reader" : "beside a writer");
        const std::string copy = path("copy" + std::to_string(index++) + ".h5");
        const auto outcome = on_small_disk([&] {
            const std::string file = (disk / "store.h5").string();
            const std::filesystem::path filler = disk / "filler";
            {
                data_store made(file, mode::create);
                if (!filled_values(made.root(), "kept"))
                    return 2;
            }
            // Killed once the flush is made, in a process of its own, so that the file on the
            // small disk can be copied out after it.
            const auto killed = ostrana_testing::run_in_child(120, [&] {
                ignore_leaks_from_now_on();
                std::optional<data_store> writer(std::in_place, file, mode::read_write);
                data_store kept_open(file, other);
                if (!*writer || !kept_open)
                    return failed("a store did not open");
                ostrana_testing::fill_disk(filler);
                for (int i = 0; i < 1000; ++i)
                    if (!writer->root().create_group("added/g" + std::to_string(i)))
                        return failed("a group was not made");
                if (!writer->root().create_attribute("note", data_shape(false), dt_string).write("added"))
                    return failed("the attribute was not written");
                writer.reset();
                if (!logged_error("Unable to write out, at the close of its store, what was written into the file \"" +
                                  file + "\""))
                    return failed("writing the file out at the close did not fail");
                std::filesystem::remove(filler);
                if (!kept_open.flush())
                    return failed("the flush after space was freed failed");
                ::kill(::getpid(), SIGKILL);
                return failed("not killed");
            });
            if (killed.exited || killed.signal != SIGKILL)
                return 3;
            std::filesystem::copy_file(file, copy);
            return 0;
        });
        if (outcome.exited && outcome.exit_code == cannot_mount)
            GTEST_SKIP() << "the system refuses to mount a tmpfs here";
        ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
        EXPECT_EQ(data_testing::h5py_print(copy, "print(sorted(f.keys()), len(f[\"added\"]), f.attrs[\"note\"], "
                                                 "list(f[\"kept\"][()]))"),
                  "['added', 'kept'] 1000 added [1.0, 2.0, 3.0]");
        EXPECT_EQ(data_testing::h5py_read_all({copy}), "ok");
    }
}

namespace {

// What a child on the small disk saw, shared with the parent.
struct close_outcome
{
    bool flushed_while_full = true;
    bool flushed_once_freed = false;
    bool values_read_back = false;
    char h5py_values[64] = {};
    char h5py_after_exit[128] = {};
    bool opens_as_store = false;
};

close_outcome* shared_outcome()
{
    void* shared = ::mmap(nullptr, sizeof(close_outcome), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return shared == MAP_FAILED ? nullptr : new (shared) close_outcome;
}

void copy_text(char* to, std::size_t size, const std::string& text)
{
    const std::size_t count = std::min(size - 1, text.size());
    std::copy_n(text.begin(), count, to);
    to[count] = '\0';
}

// h5py beside a process of ours that may still hold the file open (and HDF5's lock of it).
std::string h5py_print_unlocked(const std::string& file, const std::string& code)
{
    return ostrana_testing::h5py_print("HDF5_USE_FILE_LOCKING=FALSE " + std::string(OSTRANA_PYTHON), file, code);
}

} // namespace

// A set of 2,000 values is written while the disk is full and its last handle goes: its close
// cannot write the values out, so the set stays open and the flushes fail until space is freed;
// the flush then writes the values, which read back (h5py too), and the process ends normally.
TEST_F(FullDisk, ASetClosedOnAFullDiskIsWrittenByTheFlushOnceSpaceIsFreed)
{
    if (const std::string why = ostrana_testing::small_disk_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    close_outcome* seen = shared_outcome();
    ASSERT_NE(seen, nullptr);
    const auto outcome = on_small_disk([&] {
        ignore_leaks_from_now_on();
        const std::string file = (disk / "store.h5").string();
        const std::filesystem::path filler = disk / "filler";
        std::vector<double> values(2000);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<double>(i) + 0.5;
        {
            data_store store(file, mode::create);
            if (!store.flush())
                return failed("the first flush failed");
            ostrana_testing::fill_disk(filler);
            if (!store.root()
                     .create_set("values", data_shape{2000}, dt_float64)
                     .select(data_shape{2000}, false)
                     .write_values(values))
                return failed("the write failed");
            seen->flushed_while_full = store.flush();
            std::filesystem::remove(filler);
            seen->flushed_once_freed = store.flush();
            std::vector<double> back(2000, 0.0);
            seen->values_read_back = store.root().retrieve_set("values").select(data_shape{2000}, false).read_values(back) &&
                                     back == values;
            copy_text(seen->h5py_values, sizeof seen->h5py_values,
                      h5py_print_unlocked(file, "v = f[\"values\"][()]\nprint(v[0], v[1999], int((v == v).sum()))"));
        }
        capture.stream()->flush();
        // The end of a program: the exit handlers run.
        std::exit(0);
    });
    if (outcome.exited && outcome.exit_code == cannot_mount)
        GTEST_SKIP() << "the system refuses to mount a tmpfs here";
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    EXPECT_FALSE(seen->flushed_while_full);
    EXPECT_TRUE(seen->flushed_once_freed);
    EXPECT_TRUE(seen->values_read_back);
    EXPECT_STREQ(seen->h5py_values, "0.5 1999.5 2000");
    ::munmap(seen, sizeof(close_outcome));
}

// A file store on the small disk: sets written and flushed until a flush fails, then the stores
// go and the program ends. It ends normally, and the file holds what the flushes that succeeded
// wrote. The same for a lone writer that makes groups on a full disk and closes: its close fails
// without writing anything, and the file stays as its last write-out left it.
TEST_F(FullDisk, AProcessWhoseWriteOutsMetAFullDiskEndsAndLeavesTheFileAsLastWrittenOut)
{
    if (const std::string why = ostrana_testing::small_disk_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    enum class writer
    {
        sets_until_a_flush_fails,
        lone_writer_of_groups,
    };
    for (const writer way : {writer::sets_until_a_flush_fails, writer::lone_writer_of_groups})
    {
        SCOPED_TRACE(way == writer::sets_until_a_flush_fails ? "sets until a flush fails" : "a lone writer of groups");
        close_outcome* seen = shared_outcome();
        ASSERT_NE(seen, nullptr);
        const auto outcome = on_small_disk([&] {
            const std::string file = (disk / "store.h5").string();
            {
                data_store made(file, mode::create);
                if (!filled_values(made.root(), "kept"))
                    return failed("the first store was not written");
            }
            const auto ended = ostrana_testing::run_in_child(120, [&] {
                ignore_leaks_from_now_on();
                {
                    data_store store(file, mode::read_write);
                    if (way == writer::sets_until_a_flush_fails)
                    {
                        const std::vector<double> values(5000 * 3, 1.25);
                        bool flushed = true;
                        for (int i = 0; i < 100 && flushed; ++i)
                        {
                            store.root()
                                .create_set("set" + std::to_string(i), data_shape{5000, 3}, dt_float64)
                                .select(data_shape{5000, 3}, false)
                                .write(values.data());
                            flushed = store.flush();
                        }
                        if (flushed)
                            return failed("no flush failed");
                    }
                    else
                    {
                        ostrana_testing::fill_disk(disk / "filler");
                        for (int i = 0; i < 1000; ++i)
                            store.root().create_group("added/g" + std::to_string(i));
                    }
                }
                // The end of a program: the exit handlers run.
                std::exit(0);
            });
            if (!ended.exited || ended.exit_code != 0)
                return failed("the writer " + ended.describe());
            copy_text(seen->h5py_after_exit, sizeof seen->h5py_after_exit,
                      h5py_print_unlocked(file, "print(f.attrs[\"api\"], list(f[\"kept\"][()]))"));
            seen->opens_as_store = data_store(file, mode::read_only).is_valid();
            return 0;
        });
        if (outcome.exited && outcome.exit_code == cannot_mount)
            GTEST_SKIP() << "the system refuses to mount a tmpfs here";
        EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
        EXPECT_STREQ(seen->h5py_after_exit, "com.zandok.data_store/v0 [1.0, 2.0, 3.0]");
        EXPECT_TRUE(seen->opens_as_store);
        ::munmap(seen, sizeof(close_outcome));
    }
}

// A limit on the size of files (`ulimit -f`, its signal ignored) refuses the writes past it as a
// full disk does, though the disk has room: a lone writer that grows its store past the limit and
// closes it leaves the file as its last write-out left it, and the process ends normally.
TEST_F(FullDisk, ALimitOnTheSizeOfFilesLeavesTheFileAsItsLastWriteOutLeftIt)
{
    const std::string file = path("limited.h5");
    const auto outcome = ostrana_testing::run_in_child(120, [&] {
        ignore_leaks_from_now_on();
        ::signal(SIGXFSZ, SIG_IGN);
        {
            data_store store(file, mode::create);
            for (int i = 0; i < 50; ++i)
                filled_values(store.root().create_group("kept/g" + std::to_string(i)), "values");
            if (!store.flush())
                return failed("the first flush failed");
            rlimit limit = {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = std::filesystem::file_size(file) + 4096;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return failed("the limit was not set");
            for (int i = 0; i < 350; ++i)
                filled_values(store.root().create_group("added/g" + std::to_string(i)), "values");
        }
        // The end of a program: the exit handlers run.
        std::exit(0);
    });
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    EXPECT_EQ(data_testing::h5py_print(file, "print(f.attrs[\"api\"], len(f[\"kept\"]), list(f[\"kept/g49/values\"][()]))"),
              "com.zandok.data_store/v0 50 [1.0, 2.0, 3.0]");
    EXPECT_TRUE(data_store(file, mode::read_only).is_valid());
}
