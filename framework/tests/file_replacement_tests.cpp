// Replacing a file by a new one written beside it: the new file has no name where the file system
// allows, and otherwise a name that tells its writer, so that the leftovers of writers killed
// part-way go with the next replacement while the files of running writers stay; names fit the
// file system's limit; targets that are not regular files are refused before anything is made.
#include "platform/linux/file_mapping.h"
#include "platform/linux/new_files.h"
#include "platform/linux/writer_names.h"

#include <pembrix/file_replacement.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/temp_dir.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace pembrix;
using names = std::vector<std::string>;
using ostrana_testing::folder_entries;

namespace {

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool replace(const std::filesystem::path& target, const std::string& content, bool hold = false)
{
    file_replacement replacement(target);
    return replacement.create() && (!hold || replacement.hold_target()) &&
           replacement.write(content.data(), static_cast<int64_t>(content.size())) && replacement.commit();
}

// Whether another open file could take the exclusive lock of the file at the path now.
bool lockable(const std::filesystem::path& path)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool locked = file >= 0 && ::flock(file, LOCK_EX | LOCK_NB) == 0;
    if (file >= 0)
        ::close(file);
    return locked;
}

// Stands for a file system that cannot make files without a name, while it lives.
class named_files_only
{
public:
    named_files_only() : previous_(platform::allow_unnamed_files(false)) {}
    ~named_files_only() { platform::allow_unnamed_files(previous_); }
    named_files_only(const named_files_only&) = delete;
    named_files_only& operator=(const named_files_only&) = delete;

private:
    bool previous_;
};

} // namespace

TEST(FileReplacement, TheNewFileHasNoNameUntilItReplacesTheTarget)
{
    const ostrana_testing::temp_dir dir;
    const auto target = dir / "trial.c3d";
    {
        std::ofstream(target) << "old";
    }
    file_replacement replacement(target);
    ASSERT_TRUE(replacement.create());
    EXPECT_EQ(folder_entries(dir.path()), names{"trial.c3d"});
    // Open for this process alone.
    struct stat status = {};
    ASSERT_EQ(::fstat(replacement.descriptor(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    ASSERT_TRUE(replacement.write("new", 3));
    EXPECT_EQ(read_file(target), "old");
    ASSERT_TRUE(replacement.commit());
    EXPECT_EQ(folder_entries(dir.path()), names{"trial.c3d"});
    EXPECT_EQ(read_file(target), "new");
}

namespace {

// Stands for a file system without block allocation, where the C library allocates a range by
// reading a byte of each block (and writing the zero ones): a descriptor it cannot read from fails.
class emulated_allocation
{
public:
    emulated_allocation() : previous_(platform::replace_allocate_function(&allocate)) {}
    ~emulated_allocation() { platform::replace_allocate_function(previous_); }
    emulated_allocation(const emulated_allocation&) = delete;
    emulated_allocation& operator=(const emulated_allocation&) = delete;

private:
    static int allocate(int file, int64_t offset, int64_t length)
    {
        struct stat status = {};
        if (::fstat(file, &status) != 0)
            return errno;
        for (int64_t at = offset; at < offset + length; at += 4096)
        {
            char byte = 0;
            if (at < status.st_size && ::pread(file, &byte, 1, at) < 0)
                return errno;
            if (byte == 0 && ::pwrite(file, &byte, 1, at) != 1)
                return errno;
        }
        return 0;
    }

    platform::allocate_function previous_;
};

} // namespace

TEST(FileReplacement, AnotherUsersFileIsWrittenInPlaceWhereTheSystemEmulatesAllocation)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to write as another account";
    constexpr uid_t nobody = 65534;
    // A file this account may read and write, and one it may only write; the copy goes through the
    // lock a replacement holds, without waiting for itself.
    for (const auto& [mode, hold] : {std::pair{0666U, false}, std::pair{0222U, false}, std::pair{0666U, true},
                                     std::pair{0222U, true}})
    {
        SCOPED_TRACE(testing::Message() << mode << (hold ? " held" : ""));
        const ostrana_testing::temp_dir dir;
        std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
        const auto target = dir / "trial.c3d";
        std::ofstream(target) << std::string(10000, 'o');
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        const std::string content(9000, 'n');
        const auto outcome = ostrana_testing::run_in_child(20, [&] {
            const emulated_allocation emulated;
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                return 2;
            return replace(target, content, hold) ? 0 : 1;
        });
        ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
        EXPECT_EQ(read_file(target), content);
        struct stat status = {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 0u);
        EXPECT_EQ(status.st_mode & 07777, mode);
    }
}

// A held target stays locked against every other opener that takes the lock (HDF5, the file
// devices) until the new file has taken its place; a target already locked is not held.
TEST(FileReplacement, AHeldTargetIsLockedUntilItIsReplaced)
{
    const ostrana_testing::temp_dir dir;
    const auto target = dir / "store.h5";
    std::ofstream(target) << "old";
    {
        const int reader = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(reader, LOCK_SH | LOCK_NB), 0);
        file_replacement refused(target);
        ASSERT_TRUE(refused.create());
        EXPECT_FALSE(refused.hold_target());
        EXPECT_EQ(refused.error(), EWOULDBLOCK);
        EXPECT_EQ(refused.failure(), "in use: another open file holds its lock");
        ::close(reader);
    }
    file_replacement replacement(target);
    ASSERT_TRUE(replacement.create());
    ASSERT_TRUE(replacement.hold_target());
    EXPECT_FALSE(lockable(target));
    ASSERT_TRUE(replacement.write("new", 3));
    EXPECT_FALSE(lockable(target));
    ASSERT_TRUE(replacement.commit());
    EXPECT_EQ(read_file(target), "new");
    EXPECT_TRUE(lockable(target));
    EXPECT_EQ(folder_entries(dir.path()), names{"store.h5"});
}

// A file put at the path after the hold (made there, or renamed over the held one) is replaced only
// under its own lock: while another open file holds that, the commit fails and leaves it.
TEST(FileReplacement, AFilePutAtAHeldPathMeanwhileIsReplacedOnlyUnderItsLock)
{
    for (const bool existed : {false, true})
    {
        SCOPED_TRACE(existed ? "renamed over the held file" : "made where there was none");
        const ostrana_testing::temp_dir dir;
        const auto target = dir / "store.h5";
        if (existed)
            std::ofstream(target) << "old";
        file_replacement replacement(target);
        ASSERT_TRUE(replacement.create());
        ASSERT_TRUE(replacement.hold_target());
        ASSERT_TRUE(replacement.write("new", 3));

        std::ofstream(dir / "other.h5") << "other";
        std::filesystem::rename(dir / "other.h5", target);
        const int writer = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
        EXPECT_FALSE(replacement.commit());
        EXPECT_EQ(replacement.error(), EWOULDBLOCK);
        EXPECT_EQ(read_file(target), "other");

        ::close(writer);
        ASSERT_TRUE(replacement.commit());
        EXPECT_EQ(read_file(target), "new");
    }
}

TEST(FileReplacement, WithoutUnnamedFilesADroppedNewFileLeavesNothing)
{
    const named_files_only named;
    const ostrana_testing::temp_dir dir;
    {
        file_replacement replacement(dir / "trial.c3d");
        ASSERT_TRUE(replacement.create());
        EXPECT_EQ(folder_entries(dir.path()).size(), 1u);
    }
    EXPECT_EQ(folder_entries(dir.path()), names{});
    ASSERT_TRUE(replace(dir / "trial.c3d", "whole"));
    EXPECT_EQ(folder_entries(dir.path()), names{"trial.c3d"});
}

TEST(FileReplacement, TheNamedFilesOfKilledWritersGoWithTheNextReplacementAndThoseOfRunningOnesStay)
{
    const named_files_only named;
    const ostrana_testing::temp_dir dir;
    const auto target = dir / "trial.c3d";
    ASSERT_TRUE(replace(target, "first"));

    // Writers killed with their new file made.
    for (int i = 0; i < 3; ++i)
    {
        const auto killed = ostrana_testing::run_in_child(30, [&] {
            auto* replacement = new file_replacement(target);
            if (!replacement->create())
                return 1;
            std::raise(SIGKILL);
            return 2;
        });
        ASSERT_EQ(killed.signal, SIGKILL) << killed.describe();
    }
    // A writer still running: it waits for the parent to say when to go on.
    int go_on[2];
    int made[2];
    ASSERT_EQ(::pipe(go_on), 0);
    ASSERT_EQ(::pipe(made), 0);
    const pid_t running = ::fork();
    if (running == 0)
    {
        {
            // Dropped at the end of the block, as a write that fails drops its new file.
            file_replacement replacement(target);
            const char created = replacement.create() ? 'y' : 'n';
            [[maybe_unused]] const ssize_t told = ::write(made[1], &created, 1);
            char ignored = 0;
            [[maybe_unused]] const ssize_t waited = ::read(go_on[0], &ignored, 1);
        }
        std::_Exit(0);
    }
    char created = 0;
    ASSERT_EQ(::read(made[0], &created, 1), 1);
    ASSERT_EQ(created, 'y');
    // A writer of another boot (or machine) cannot be told dead.
    auto elsewhere = platform::current_writer();
    ASSERT_TRUE(elsewhere.has_value());
    elsewhere->boot = std::string(16, elsewhere->boot[0] == '0' ? '1' : '0');
    const std::string other_machine = platform::fresh_replacement_name(target, elsewhere, 7);
    {
        std::ofstream(dir / other_machine) << "someone else's";
    }
    EXPECT_EQ(folder_entries(dir.path()).size(), 6u);

    ASSERT_TRUE(replace(target, "second"));
    names left = folder_entries(dir.path());
    EXPECT_EQ(left.size(), 3u) << testing::PrintToString(left);
    EXPECT_THAT(left, testing::Contains("trial.c3d"));
    EXPECT_THAT(left, testing::Contains(other_machine));
    EXPECT_EQ(read_file(target), "second");

    [[maybe_unused]] const ssize_t told = ::write(go_on[1], "x", 1);
    int status = 0;
    ::waitpid(running, &status, 0);
    EXPECT_EQ(folder_entries(dir.path()), (names{other_machine, "trial.c3d"}));
    for (const int fd : {go_on[0], go_on[1], made[0], made[1]})
        ::close(fd);
}

TEST(FileReplacement, NewNamesFitTheLimitAndTellTheirWriter)
{
    const auto writer = platform::current_writer();
    ASSERT_TRUE(writer.has_value());
    const auto repeated = [](const std::string& character, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += character;
        return text;
    };
    // Each name with the character it repeats: names of characters of three and four bytes are cut
    // between two characters, never inside one.
    const struct
    {
        std::string name;
        std::string character;
    } cases[] = {{std::string(10, 't') + ".c3d", ""},
                 {std::string(251, 't') + ".c3d", ""},
                 {repeated("\xe2\x82\xac", 83) + "t.c3d", "\xe2\x82\xac"},
                 {repeated("\xf0\x9f\x98\x80", 60) + "t.c3d", "\xf0\x9f\x98\x80"}};
    for (const auto& c : cases)
    {
        const std::string& name = c.name;
        SCOPED_TRACE(name.size());
        const std::filesystem::path target = std::filesystem::path("/folder") / name;
        const std::string fresh = platform::fresh_replacement_name(target, writer, 0xabcdef12);
        EXPECT_LE(fresh.size(), platform::longest_file_name);
        EXPECT_EQ(fresh.front(), '.');
        EXPECT_EQ(fresh.substr(fresh.size() - 4), ".tmp");
        const auto told = platform::writer_of(target, fresh);
        ASSERT_TRUE(told.has_value());
        EXPECT_EQ(told->boot, writer->boot);
        EXPECT_EQ(told->process, writer->process);
        EXPECT_EQ(told->start, writer->start);
        EXPECT_EQ(told->namespace_id, writer->namespace_id);
        if (!c.character.empty())
        {
            const std::size_t kept = fresh.find('.', 1) - 1;
            EXPECT_GT(kept, 0u);
            EXPECT_EQ(kept % c.character.size(), 0u);
            EXPECT_EQ(fresh.substr(1, kept), name.substr(0, kept));
        }
        // Another target's names are not its names.
        EXPECT_FALSE(platform::writer_of(std::filesystem::path("/folder") / ("x" + name), fresh).has_value());
    }
}

TEST(FileReplacement, AWriterHasEndedOnlyWhenThisSystemCanTell)
{
    const auto current = platform::current_writer();
    ASSERT_TRUE(current.has_value());
    EXPECT_FALSE(platform::writer_has_ended(*current, *current));
    auto restarted = *current;
    restarted.start += 1;
    EXPECT_TRUE(platform::writer_has_ended(restarted, *current));
    // The identifier of a process that runs but started at another time.
    auto parent = *current;
    parent.process = ::getppid();
    EXPECT_TRUE(platform::writer_has_ended(parent, *current));
    auto other_namespace = restarted;
    other_namespace.namespace_id += 1;
    EXPECT_FALSE(platform::writer_has_ended(other_namespace, *current));
    auto other_boot = restarted;
    other_boot.boot = std::string(16, 'f');
    EXPECT_FALSE(platform::writer_has_ended(other_boot, *current));
}

TEST(FileReplacement, TargetsThatAreNoRegularFilesAreRefusedBeforeAnythingIsMade)
{
    const ostrana_testing::temp_dir dir;
    std::filesystem::create_directory(dir / "folder.c3d");
    ASSERT_EQ(::mkfifo((dir / "fifo.c3d").c_str(), 0600), 0);
    std::filesystem::create_symlink("fifo.c3d", dir / "link.c3d");
    std::filesystem::create_symlink("loop.c3d", dir / "loop.c3d");
    const std::pair<const char*, const char*> cases[] = {
        {"folder.c3d", "a folder, not a regular file"},
        {"fifo.c3d", "a FIFO, not a regular file"},
        {"link.c3d", "a FIFO, not a regular file"},
        {"loop.c3d", "Too many levels of symbolic links"},
    };
    for (const auto& [name, failure] : cases)
    {
        SCOPED_TRACE(name);
        file_replacement replacement(dir / name);
        EXPECT_FALSE(replacement.create());
        EXPECT_EQ(replacement.failure(), failure);
    }
    EXPECT_EQ(folder_entries(dir.path()), (names{"fifo.c3d", "folder.c3d", "link.c3d", "loop.c3d"}));
}
