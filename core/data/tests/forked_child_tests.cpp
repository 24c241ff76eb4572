// Stores of a file held by a process that forks: the child never writes anything of the parent's
// open into the file, whether it opens the file again by path, writes, flushes or closes through
// what it inherited, shuts the library down, or merely ends with exit(); it reads what it
// inherited. The parent goes on writing the file meanwhile and after, and h5py reads it whole.
#include "child_store_support.h"
#include "data_test_support.h"

#include <ostrana/data_store.h>

#include <hdf5.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace ostrana;
using mode = data_store::openmode;
using data_testing::failed;
using data_testing::filled_values;
using data_testing::reads_values;

namespace {

// A child of a parent with threads: the leak check at its end would take the objects of the
// threads it does not have for leaks (and may wait on them for ever).
bool child_of_a_parent_with_threads = false;

} // namespace

// Asked by the leak checker at the end of the process.
extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off()
{
    return child_of_a_parent_with_threads ? 1 : 0;
}

namespace {

// How a child that waitpid reported ended.
std::string status_text(int status)
{
    return WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status))
                             : "killed by signal " + std::to_string(WTERMSIG(status));
}

// Whether another process may open the file for reading ("r") or writing ("r+"): "opened" or
// "refused".
std::string opened_elsewhere(const std::string& file, const std::string& how)
{
    const std::string script = "import sys\nimport h5py\ntry:\n    h5py.File(sys.argv[1], sys.argv[2]).close()\n"
                               "    print('opened')\nexcept OSError:\n    print('refused')\n";
    std::string out = data_testing::command_output(std::string(OSTRANA_PYTHON) + " -c " + data_testing::shell_word(script) +
                                                   " " + data_testing::shell_word(file) + " " + how);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The descriptors of this process that lead to the file, lowest first.
std::vector<int> descriptors_leading_to(const std::string& file)
{
    struct stat wanted = {};
    std::vector<int> numbers;
    if (::stat(file.c_str(), &wanted) != 0)
        return numbers;
    for (int descriptor = 3; descriptor < 1024; ++descriptor)
    {
        struct stat status = {};
        if (::fstat(descriptor, &status) == 0 && status.st_dev == wanted.st_dev && status.st_ino == wanted.st_ino)
            numbers.push_back(descriptor);
    }
    return numbers;
}

class ForkedChild : public data_testing::store_test
{
protected:
    std::string another_process(const std::string& file) const
    {
        return "Impossible to read the file \"" + file + "\": another process holds it locked.";
    }

    std::string refused_in_child(const std::string& file) const
    {
        return "Impossible to write into the file \"" + file +
               "\": the store was opened by the process this one was forked from.";
    }

    // The parent holds a writer and a reader of the file and writes "before"; it forks; while the
    // child waits, the parent writes 20 groups, deletes "before" and flushes; then the child runs
    // child_body (its exit code, 0 when what it saw is right) and ends with exit(). The parent
    // then writes "last", closes its stores, and the file must hold all of that.
    void expect_parent_file_whole(const std::string& file,
                                  const std::function<int(std::optional<data_store>&, std::optional<data_store>&)>& child_body)
    {
        {
            data_store made(file, mode::create);
            filled_values(made.root(), "kept");
        }
        std::optional<data_store> writer(std::in_place, file, mode::read_write);
        std::optional<data_store> reader(std::in_place, file, mode::read_only);
        ASSERT_TRUE(*writer && *reader);
        ASSERT_TRUE(filled_values(writer->root(), "before"));
        int go[2] = {-1, -1};
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::alarm(120);
            char byte = 0;
            if (::read(go[0], &byte, 1) != 1)
                std::_Exit(failed("not told to go"));
            // The end of a program: the exit handlers run.
            std::exit(child_body(writer, reader));
        }
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(filled_values(writer->root().create_group("after/g" + std::to_string(i)), "s"));
        writer->root().delete_set("before");
        EXPECT_TRUE(writer->flush());
        EXPECT_EQ(::write(go[1], "g", 1), 1);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << status_text(status);
        ::close(go[0]);
        ::close(go[1]);
        // The parent's lock holds: the child let go of nothing of it.
        EXPECT_EQ(opened_elsewhere(file, "r"), "refused");
        EXPECT_TRUE(filled_values(writer->root(), "last"));
        EXPECT_TRUE(reads_values(*reader, "kept"));
        EXPECT_TRUE(writer->flush());
        writer.reset();
        reader.reset();
        EXPECT_EQ(data_testing::h5py_print(file, "print(sorted(f.keys()), len(f[\"after\"]), list(f[\"last\"][()]))"),
                  "['after', 'kept', 'last'] 20 [1.0, 2.0, 3.0]");
        EXPECT_EQ(data_testing::h5py_read_all({file}), "ok");
    }
};

} // namespace

TEST_F(ForkedChild, AnOpenByPathIsRefusedAsAnotherProcesssWouldBe)
{
    const std::string file = path("opened.h5");
    expect_parent_file_whole(file, [&](std::optional<data_store>&, std::optional<data_store>&) {
        for (const mode m : {mode::read_write, mode::read_only})
        {
            data_store own(file, m);
            if (own)
                return failed(std::string("the child opened the file ") + (m == mode::read_only ? "read-only" : "read-write"));
            if (own.root().create_group("child"))
                return failed("the child wrote the file");
        }
        if (!logged_error(another_process(file)))
            return failed("the refusal does not say why");
        if (data_store(file, mode::create))
            return failed("the child made the file anew");
        return 0;
    });
}

TEST_F(ForkedChild, AWriteThroughAnInheritedStoreIsRefused)
{
    const std::string file = path("written.h5");
    expect_parent_file_whole(file, [&](std::optional<data_store>& writer, std::optional<data_store>&) {
        data_group root = writer->root();
        if (root.create_group("child") || filled_values(root, "child") ||
            root.create_attribute("child", data_shape(false), dt_string))
            return failed("a write was taken");
        root.retrieve_set("kept").select(data_shape{3}, false).write_values(std::vector<double>{7.0, 8.0, 9.0});
        root.delete_set("kept");
        if (!logged_error(refused_in_child(file)))
            return failed("the refusal does not say why");
        writer.reset();
        return 0;
    });
}

TEST_F(ForkedChild, AFlushOfAnInheritedStoreWritesNothing)
{
    const std::string file = path("flushed.h5");
    expect_parent_file_whole(file, [&](std::optional<data_store>& writer, std::optional<data_store>& reader) {
        if (writer->flush())
            return failed("the writer's flush reported success");
        if (!logged_error(refused_in_child(file)))
            return failed("the refusal does not say why");
        // A read-only store has nothing of its own to write out, in the child as anywhere.
        if (!reader->flush())
            return failed("the reader's flush failed");
        if (writer->dump(path("dumped.h5")))
            return failed("the writer's dump reported success");
        return 0;
    });
}

TEST_F(ForkedChild, AChildThatClosesWhatItInheritedWritesNothing)
{
    const std::string file = path("closed.h5");
    expect_parent_file_whole(file, [&](std::optional<data_store>& writer, std::optional<data_store>& reader) {
        writer.reset();
        reader.reset();
        return 0;
    });
}

TEST_F(ForkedChild, AChildThatEndsWritesNothing)
{
    const std::string file = path("ended.h5");
    expect_parent_file_whole(file, [](std::optional<data_store>&, std::optional<data_store>&) { return 0; });
}

TEST_F(ForkedChild, AChildThatShutsTheLibraryDownWritesNothing)
{
    const std::string file = path("shut.h5");
    expect_parent_file_whole(file, [](std::optional<data_store>&, std::optional<data_store>&) {
        shutdown_storage();
        return 0;
    });
}

// A child that closes every descriptor above 2 (as daemons do) and opens files of its own, which
// may take the numbers HDF5 had; what it writes into them through stdio, buffered until the end,
// is all there, and nothing of HDF5's.
TEST_F(ForkedChild, AChildThatClosesEveryDescriptorKeepsItsOwnFiles)
{
    const std::string file = path("daemon.h5");
    constexpr int own_files = 32;
    expect_parent_file_whole(file, [&](std::optional<data_store>&, std::optional<data_store>&) {
        for (int descriptor = 3; descriptor < 1024; ++descriptor)
            ::close(descriptor);
        for (int i = 0; i < own_files; ++i)
        {
            // Left open: the end of the process writes out the stream's buffer.
            std::FILE* own = std::fopen(path("own" + std::to_string(i) + ".txt").c_str(), "w");
            if (!own)
                return failed("the child could not open a file of its own");
            std::fprintf(own, "written by the child %d", i);
        }
        return 0;
    });
    for (int i = 0; i < own_files; ++i)
        EXPECT_EQ(data_testing::file_text(path("own" + std::to_string(i) + ".txt")),
                  "written by the child " + std::to_string(i));
}

// A daemon that closes every descriptor and then makes a store of its own may get the very number
// its parent's file had: that store is its own, and the end of the process writes it out, while
// nothing is written into the parent's file.
TEST_F(ForkedChild, AChildsOwnStoreAtTheNumberItsParentsFileHadIsWrittenOutAtItsEnd)
{
    const std::string file = path("renumbered.h5");
    const std::string own_file = path("own.h5");
    expect_parent_file_whole(file, [&](std::optional<data_store>&, std::optional<data_store>&) {
        const std::vector<int> inherited = descriptors_leading_to(file);
        if (inherited.empty())
            return failed("the child found no descriptor of the file it inherited");
        for (const int number : inherited)
        {
            for (int descriptor = 3; descriptor < 1024; ++descriptor)
                ::close(descriptor);
            for (int descriptor = 3; descriptor < number; ++descriptor)
                if (::open("/dev/null", O_RDONLY) != descriptor)
                    return failed("the child could not take the descriptors below its parent's file");
            // Never closed: the end of the process writes it out.
            static data_store* own = nullptr;
            own = new data_store(own_file, mode::create);
            if (!*own || !filled_values(own->root(), "child"))
                return failed("the child could not write a store of its own");
            const std::vector<int> own_numbers = descriptors_leading_to(own_file);
            if (std::find(own_numbers.begin(), own_numbers.end(), number) != own_numbers.end())
                return 0;
            delete own;
            own = nullptr;
            std::remove(own_file.c_str());
        }
        return failed("the child's own store never took a number its parent's file had");
    });
    EXPECT_EQ(data_testing::h5py_print(own_file, "print(sorted(f.keys()))"), "['child']");
}

// What the child inherited reads as it was at the fork; a file of its own is written and saved
// as in any process.
TEST_F(ForkedChild, AChildReadsWhatItInheritedAndWritesFilesOfItsOwn)
{
    const std::string file = path("read.h5");
    const std::string own_file = path("own.h5");
    expect_parent_file_whole(file, [&](std::optional<data_store>& writer, std::optional<data_store>& reader) {
        if (!reads_values(*writer, "kept") || !reads_values(*reader, "before"))
            return failed("the child could not read what it inherited");
        data_store own(own_file, mode::create);
        data_store own_reader(own_file, mode::read_only);
        if (!filled_values(own.root(), "child") || !own.flush())
            return failed("the child could not write a file of its own");
        data_store memory;
        if (!filled_values(memory.root(), "child") || !memory.dump(path("memory.h5")))
            return failed("the child could not dump an in-memory store");
        // Left open: the end of the process writes it out.
        filled_values(own.root(), "at_exit");
        return 0;
    });
    EXPECT_EQ(data_testing::h5py_print(own_file, "print(sorted(f.keys()))"), "['at_exit', 'child']");
    EXPECT_EQ(data_testing::h5py_print(path("memory.h5"), "print(sorted(f.keys()))"), "['child']");
}

// A file the parent holds read-only opens read-only in the child, which reads it; its open for
// writing is refused, as another process's would be.
TEST_F(ForkedChild, AFileTheParentReadsOpensReadOnlyInTheChild)
{
    const std::string file = path("shared.h5");
    {
        data_store made(file, mode::create);
        filled_values(made.root(), "kept");
    }
    std::optional<data_store> reader(std::in_place, file, mode::read_only);
    ASSERT_TRUE(*reader);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::alarm(120);
        int code = 0;
        {
            data_store own(file, mode::read_only);
            if (!own || !reads_values(own, "kept") || !reads_values(*reader, "kept"))
                code = failed("the child could not read the file");
            else if (data_store(file, mode::read_write) || !logged_error(another_process(file)))
                code = failed("the child's open for writing was not refused as another process's");
        }
        reader.reset();
        std::exit(code);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(reads_values(*reader, "kept"));
    // The parent's lock holds: the child let go of nothing of it.
    EXPECT_EQ(opened_elsewhere(file, "r+"), "refused");
    reader.reset();
    EXPECT_EQ(opened_elsewhere(file, "r+"), "opened");
}

// A child drops the stores it inherited; while its parent holds the file, an open of it by path is
// refused as another process's would be; once the parent closed every store of it, the child
// opens it and writes into it, as any process may.
TEST_F(ForkedChild, AChildOpensAFileItsParentClosedOnceItDroppedWhatItInherited)
{
    const std::string file = path("handed.h5");
    {
        data_store made(file, mode::create);
        filled_values(made.root(), "kept");
    }
    for (const mode inherited : {mode::read_write, mode::read_only})
    {
        SCOPED_TRACE(inherited == mode::read_write ? "a writer inherited" : "a reader inherited");
        std::optional<data_store> held(std::in_place, file, inherited);
        ASSERT_TRUE(*held);
        int to_child[2] = {-1, -1};
        int to_parent[2] = {-1, -1};
        ASSERT_EQ(::pipe(to_child), 0);
        ASSERT_EQ(::pipe(to_parent), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::alarm(120);
            held.reset();
            if (inherited == mode::read_write)
            {
                if (data_store(file, mode::read_only))
                    std::_Exit(failed("the child opened the file while its parent wrote it"));
                if (!logged_error(another_process(file)))
                    std::_Exit(failed("the refusal does not say why"));
            }
            char byte = 0;
            if (::write(to_parent[1], "c", 1) != 1 || ::read(to_child[0], &byte, 1) != 1)
                std::_Exit(failed("not told to go"));
            int code = 0;
            {
                data_store own(file, mode::read_write);
                if (!own || !reads_values(own, "kept") || !filled_values(own.root(), "child"))
                    code = failed("the child could not open the file its parent closed");
            }
            std::exit(code);
        }
        char byte = 0;
        EXPECT_EQ(::read(to_parent[0], &byte, 1), 1);
        held.reset();
        EXPECT_EQ(::write(to_child[1], "p", 1), 1);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << status_text(status);
        for (int* pipe : {to_child, to_parent})
        {
            ::close(pipe[0]);
            ::close(pipe[1]);
        }
        EXPECT_EQ(data_testing::h5py_print(file, "print(sorted(f.keys()))"), "['child', 'kept']");
        data_store cleared(file, mode::read_write);
        cleared.root().delete_set("child");
    }
}

// One thread opens, writes and closes stores in a loop while another forks: every child ends
// within its time limit, one that only calls exit() as one that makes a store of its own (made,
// or refused for the library's state with why).
TEST_F(ForkedChild, ChildrenForkedWhileAnotherThreadUsesStoresEnd)
{
    std::atomic<bool> stop{false};
    std::atomic<int> stores_written{0};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i)
        {
            data_store store(path("busy" + std::to_string(i % 4) + ".h5"), mode::create);
            filled_values(store.root(), "values");
            store.flush();
            ++stores_written;
        }
    });
    // Forks start once the thread's first store is done: a fork while a thread first sets up the
    // process's own state (function-local statics) is no store's to make safe.
    while (stores_written.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int ended = 0;
    constexpr int children = 40;
    for (int i = 0; i < children; ++i)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            child_of_a_parent_with_threads = true;
            ::alarm(20);
            if (i % 2 == 1)
            {
                data_store own(path("child" + std::to_string(i) + ".h5"), mode::create);
                const bool refused =
                    !own && logged_error("Impossible to create the file \"" + path("child" + std::to_string(i) + ".h5") +
                                         "\": this process was forked while another thread was inside the HDF5 "
                                         "library, whose state is unknown here.");
                if (!refused && !(own && filled_values(own.root(), "values") && own.flush()))
                    std::_Exit(failed("the child's own store was neither written nor refused for the library's state"));
            }
            std::exit(0);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            ++ended;
        else
            ADD_FAILURE() << "child " << i << ": "
                          << status_text(status);
    }
    stop.store(true);
    writer.join();
    EXPECT_EQ(ended, children);
    // Nothing the children did reached the writer's files, nor their own.
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i)
        files.push_back(path("busy" + std::to_string(i) + ".h5"));
    for (int i = 1; i < children; i += 2)
        if (std::filesystem::exists(path("child" + std::to_string(i) + ".h5")))
            files.push_back(path("child" + std::to_string(i) + ".h5"));
    EXPECT_EQ(data_testing::h5py_read_all(files), "ok");
}

namespace {

struct held_inside
{
    std::atomic<bool> inside{false};
    std::atomic<bool> released{false};
};

// An iteration's callback, run by HDF5 with its lock held: waits to be let go (5 s at most).
herr_t wait_inside_the_library(hid_t, const char*, const H5L_info_t*, void* data)
{
    auto* held = static_cast<held_inside*>(data);
    held->inside.store(true);
    for (int i = 0; i < 500 && !held->released.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 1;
}

} // namespace

// A thread is inside HDF5 (a callback of an iteration) for longer than fork() waits: the child
// touches nothing of the library. Its inherited stores refer to nothing, a store it makes is
// refused with why, and it ends without waiting for the library's lock; the parent goes on.
TEST_F(ForkedChild, AChildForkedWhileAnotherThreadIsInsideTheLibraryTouchesNothingOfIt)
{
    const std::string file = path("inside.h5");
    const std::string other = path("other.h5");
    for (const std::string& name : {file, other})
    {
        data_store made(name, mode::create);
        filled_values(made.root(), "kept");
    }
    std::optional<data_store> writer(std::in_place, file, mode::read_write);
    ASSERT_TRUE(*writer);
    held_inside held;
    std::thread busy([&] {
        const hid_t opened = H5Fopen(other.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        H5Literate(opened, H5_INDEX_NAME, H5_ITER_NATIVE, nullptr, wait_inside_the_library, &held);
        H5Fclose(opened);
    });
    while (!held.inside.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        child_of_a_parent_with_threads = true;
        ::alarm(20);
        const std::string own = path("own.h5");
        if (writer->is_valid() || writer->root())
            std::_Exit(failed("the inherited store is still used"));
        if (data_store(own, mode::create) ||
            !logged_error("Impossible to create the file \"" + own +
                          "\": this process was forked while another thread was inside the HDF5 library, whose "
                          "state is unknown here."))
            std::_Exit(failed("the child's own store was not refused for the library's state"));
        if (data_store())
            std::_Exit(failed("the child's in-memory store was not refused"));
        std::exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status_text(status);
    held.released.store(true);
    busy.join();
    EXPECT_TRUE(filled_values(writer->root(), "after"));
    writer.reset();
    EXPECT_EQ(data_testing::h5py_print(file, "print(sorted(f.keys()))"), "['after', 'kept']");
}
