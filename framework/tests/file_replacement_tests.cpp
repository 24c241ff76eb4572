// Replacing a file by a new one written beside it: the new file has no name where the file system
// allows, and otherwise a name that tells its writer, so that the leftovers of writers killed
// part-way go with the next replacement while the files of running writers stay; names fit the
// file system's limit; targets that are not regular files are refused before anything is made;
// another user's file is replaced by the writer's own, the log naming what it could not keep (or,
// where the folder's sticky bit forbids that, refused), never written in place.
#include "file_replacement_support.h"
#include "platform/linux/new_files.h"
#include "platform/linux/replacement_stages.h"
#include "platform/linux/writer_names.h"

#include <pembrix/file_replacement.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/replaced_files.h>
#include <ostrana_testing/temp_dir.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace pembrix;
using names = std::vector<std::string>;
using ostrana_testing::folder_entries;
using replacement_testing::named_files_only;
using replacement_testing::read_file;
using replacement_testing::replace;

namespace {

// Whether another open file could take the exclusive lock of the file at the path now.
bool lockable(const std::filesystem::path& path)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool locked = file >= 0 && ::flock(file, LOCK_EX | LOCK_NB) == 0;
    if (file >= 0)
        ::close(file);
    return locked;
}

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

// Another user's file that the writer may write (through its permissions, even without reading
// it) cannot be given to the writer's new file: the rename replaces it all the same, by a file of
// the writer's own with the same permission bits, and the log says what changed. The file is
// never written in place, which a writer killed part-way would leave half old and half new.
TEST(FileReplacement, AnotherUsersFileIsReplacedByAFileOfTheWriterAndTheLogSaysSo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to write as another account";
    constexpr uid_t nobody = 65534;
    for (const auto& [mode, hold] : {std::pair{0666U, false}, std::pair{0222U, false}, std::pair{0666U, true},
                                     std::pair{0222U, true}})
    {
        SCOPED_TRACE(testing::Message() << std::oct << mode << (hold ? " held" : ""));
        const ostrana_testing::temp_dir dir;
        std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
        const auto target = dir / "trial.c3d";
        std::ofstream(target) << std::string(10000, 'o');
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        const std::string content(9000, 'n');
        const replacement_testing::captured_framework_log capture;
        const auto outcome = ostrana_testing::run_in_child(20, [&] {
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                return 2;
            const bool replaced = replace(target, content, hold);
            capture.flush();
            return replaced ? 0 : 1;
        });
        ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
        EXPECT_EQ(read_file(target), content);
        struct stat status = {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, nobody);
        EXPECT_EQ(status.st_gid, nobody);
        EXPECT_EQ(status.st_mode & 07777, mode);
        EXPECT_EQ(folder_entries(dir.path()), names{"trial.c3d"});
        EXPECT_EQ(capture.messages(),
                  names{"warning: The file '" + target.string() +
                        "' was replaced by a new file with owner 65534 instead of 0, group 65534 instead of 0: this "
                        "process or the file system could not give it those of the file it replaced"});
    }
}

// Another user's file that the writer may write through its group: the user attributes it may read
// go with the new file; those it may not read (a file it may write but not read) the new file
// goes without, and the warning names each, beside the owner it could not give.
TEST(FileReplacement, AnotherUsersAttributesTheWriterCannotReadAreNamedInTheWarning)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to write as another account";
    using ostrana_testing::file_group;
    using ostrana_testing::file_owner;
    using ostrana_testing::writer_account;
    using attributes = std::map<std::string, std::string>;
    const attributes tagged{{"user.note", "shared"}, {"user.tag", "hello"}};
    for (const auto& [mode, hold] : {std::pair{0620U, false}, std::pair{0620U, true}, std::pair{0660U, false},
                                     std::pair{0660U, true}})
    {
        SCOPED_TRACE(testing::Message() << std::oct << mode << (hold ? " held" : ""));
        const bool readable = (mode & 040U) != 0;
        const ostrana_testing::temp_dir dir;
        std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
        const auto target = dir / "trial.c3d";
        std::ofstream(target) << "old";
        for (const auto& [name, value] : tagged)
            ASSERT_EQ(::setxattr(target.c_str(), name.c_str(), value.data(), value.size(), 0), 0)
                << std::strerror(errno);
        ASSERT_EQ(::chown(target.c_str(), file_owner, file_group), 0);
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_EQ(replacement_testing::user_attributes(target), tagged);
        const replacement_testing::captured_framework_log capture;
        const auto outcome = ostrana_testing::run_in_child(20, [&] {
            if (!ostrana_testing::enter_replaced_file_writer(ostrana_testing::replaced_file_kind::other_users))
                return 2;
            const bool replaced = replace(target, "new", hold);
            capture.flush();
            return replaced ? 0 : 1;
        });
        ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
        EXPECT_EQ(read_file(target), "new");
        struct stat status = {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, writer_account);
        EXPECT_EQ(status.st_gid, file_group);
        EXPECT_EQ(status.st_mode & 07777, mode);
        EXPECT_EQ(replacement_testing::user_attributes(target), readable ? tagged : attributes{});
        EXPECT_EQ(folder_entries(dir.path()), names{"trial.c3d"});
        EXPECT_EQ(capture.messages(),
                  names{"warning: The file '" + target.string() + "' was replaced by a new file with owner " +
                        std::to_string(writer_account) + " instead of " + std::to_string(file_owner) +
                        (readable ? "" : ", without the extended attributes user.note, user.tag") +
                        ": this process or the file system could not give it those of the file it replaced"});
    }
}

// In a folder whose sticky bit keeps each file to its owner (a shared folder such as /tmp), the
// rename cannot replace another user's file: the write is refused before anything is made, and the
// file stays as it was. The writer's own file there is replaced as anywhere.
TEST(FileReplacement, AnotherUsersFileInAStickyFolderIsRefusedAndKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to write as another account";
    constexpr uid_t nobody = 65534;
    const ostrana_testing::temp_dir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
    const auto target = dir / "trial.c3d";
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    const auto own = dir / "own.c3d";
    std::ofstream(own) << "old";
    ASSERT_EQ(::chown(own.c_str(), nobody, nobody), 0);
    const auto outcome = ostrana_testing::run_in_child(20, [&] {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            return 2;
        file_replacement replacement(target);
        if (replacement.create() ||
            replacement.failure() !=
                "it belongs to another user, and the sticky bit of its folder lets only its owner replace it")
            return 3;
        return replace(own, "new") ? 0 : 4;
    });
    ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(read_file(own), "new");
    EXPECT_EQ(folder_entries(dir.path()), (names{"own.c3d", "trial.c3d"}));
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

namespace {

// A writer in a child process that makes its new file, says whether it could, and waits until it
// is told to go on (or killed); a write that fails drops its new file as it ends.
pid_t start_waiting_writer(const std::filesystem::path& target, int made, int go_on)
{
    const pid_t writer = ::fork();
    if (writer == 0)
    {
        ::alarm(30);
        {
            file_replacement replacement(target);
            const char created = replacement.create() ? 'y' : 'n';
            [[maybe_unused]] const ssize_t told = ::write(made, &created, 1);
            char ignored = 0;
            [[maybe_unused]] const ssize_t waited = ::read(go_on, &ignored, 1);
        }
        std::_Exit(0);
    }
    return writer;
}

} // namespace

TEST(FileReplacement, TheNamedFilesOfKilledWritersGoWithTheNextReplacementAndThoseOfRunningOnesStay)
{
    const named_files_only named;
    const ostrana_testing::temp_dir dir;
    const auto target = dir / "trial.c3d";
    ASSERT_TRUE(replace(target, "first"));

    // Writers that wait with their new file made, all running together (a writer removes the files
    // of writers that ended before it made its own): three are killed, one goes on running until
    // the parent says when to go on.
    int go_on[2];
    int made[2];
    ASSERT_EQ(::pipe(go_on), 0);
    ASSERT_EQ(::pipe(made), 0);
    std::vector<pid_t> writers;
    for (int i = 0; i < 4; ++i)
    {
        writers.push_back(start_waiting_writer(target, made[1], go_on[0]));
        char created = 0;
        ASSERT_EQ(::read(made[0], &created, 1), 1);
        ASSERT_EQ(created, 'y');
    }
    const pid_t running = writers.back();
    writers.pop_back();
    for (const pid_t killed : writers)
    {
        ASSERT_EQ(::kill(killed, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(killed, &status, 0), killed);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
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

namespace {

// A caller's check that accepts only files whose bytes start with "old", counting its calls.
struct content_check
{
    int calls = 0;

    file_replacement::target_check function()
    {
        return [this](const std::filesystem::path& file) {
            ++calls;
            return read_file(file).rfind("old", 0) == 0 ? std::string() : "not one of ours: " + read_file(file);
        };
    }
};

void write_text(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Puts a file with the text at the target by a rename, as a program saving it would.
void rename_text_over(const std::filesystem::path& target, const std::string& text)
{
    const auto other = target.parent_path() / "other.tmp";
    write_text(other, text);
    std::filesystem::rename(other, target);
}

// Puts at the target, by a rename, a symbolic link to a new file of that name beside it, holding
// the text.
void rename_link_over(const std::filesystem::path& target, const std::string& name, const std::string& text)
{
    const auto folder = target.parent_path();
    write_text(folder / name, text);
    std::filesystem::create_symlink(name, folder / "link.tmp");
    std::filesystem::rename(folder / "link.tmp", target);
}

} // namespace

// What is at the target when the new file takes its place must pass the checks create() applied:
// a file or link put there meanwhile that does not stays as it is, and the commit says why.
TEST(FileReplacement, WhatIsPutAtTheTargetMeanwhileIsReplacedOnlyIfItPassesTheChecksOfCreate)
{
    struct put_case
    {
        const char* name;
        bool target_exists;
        bool target_is_link; // to "first.txt"
        void (*put)(const std::filesystem::path& target);
        bool committed;
        const char* failure;
    };
    const put_case cases[] = {
        {"a refused file renamed over the target", true, false,
         [](const std::filesystem::path& target) { rename_text_over(target, "theirs"); },
         false, "not one of ours: theirs"},
        {"a refused file made where there was none", false, false,
         [](const std::filesystem::path& target) { write_text(target, "theirs"); }, false,
         "not one of ours: theirs"},
        {"an accepted file renamed over the target", true, false,
         [](const std::filesystem::path& target) { rename_text_over(target, "older"); },
         true, ""},
        {"a folder made where there was none", false, false,
         [](const std::filesystem::path& target) { std::filesystem::create_directory(target); }, false,
         "a folder, not a regular file"},
        {"a symbolic link renamed over the target", true, false,
         [](const std::filesystem::path& target) { rename_link_over(target, "elsewhere.txt", "old elsewhere"); },
         false, "its symbolic links changed meanwhile"},
        {"the target's link turned to another file", true, true,
         [](const std::filesystem::path& target) { rename_link_over(target, "second.txt", "old second"); },
         false, "its symbolic links changed meanwhile"},
        {"the target's link replaced by a file", true, true,
         [](const std::filesystem::path& target) { rename_text_over(target, "old own"); },
         false, "its symbolic links changed meanwhile"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ostrana_testing::temp_dir dir;
        const auto target = dir / "notes.txt";
        if (c.target_is_link)
        {
            write_text(dir / "first.txt", "old first");
            std::filesystem::create_symlink("first.txt", target);
        }
        else if (c.target_exists)
        {
            write_text(target, "old");
        }
        content_check check;
        file_replacement replacement(target);
        replacement.check_targets_with(check.function());
        ASSERT_TRUE(replacement.hold_target());
        ASSERT_TRUE(replacement.create()) << replacement.failure();
        EXPECT_EQ(check.calls, c.target_exists ? 1 : 0);
        ASSERT_TRUE(replacement.write("new", 3));

        c.put(target);
        const bool link_before = std::filesystem::is_symlink(target);
        const std::string before = std::filesystem::is_regular_file(target) ? read_file(target) : "";
        EXPECT_EQ(replacement.commit(), c.committed);
        EXPECT_EQ(replacement.failure(), c.failure);
        EXPECT_EQ(replacement.error(), 0);
        if (c.committed)
        {
            EXPECT_EQ(read_file(target), "new");
            continue;
        }
        EXPECT_EQ(std::filesystem::is_symlink(target), link_before);
        if (!before.empty())
        {
            EXPECT_EQ(read_file(target), before);
        }
        if (c.target_is_link)
        {
            EXPECT_EQ(read_file(dir / "first.txt"), "old first");
        }
    }
}

// The check of a held target reads the locked file itself: a target exchanged with an accepted file
// during the check, and back before the commit, is refused as what it is rather than replaced.
TEST(FileReplacement, TheCheckOfAHeldTargetIsOfTheLockedFile)
{
    const ostrana_testing::temp_dir dir;
    const auto target = dir / "notes.txt";
    const auto other = dir / "other.txt";
    write_text(target, "theirs");
    write_text(other, "old");
    const auto exchange = [&] {
        return ::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0;
    };
    content_check check;
    file_replacement replacement(target);
    replacement.check_targets_with([&](const std::filesystem::path& file) {
        EXPECT_TRUE(exchange());
        return check.function()(file);
    });
    ASSERT_TRUE(replacement.hold_target());
    const bool created = replacement.create();
    ASSERT_TRUE(exchange());
    if (created && replacement.write("new", 3))
        replacement.commit();
    EXPECT_FALSE(created);
    EXPECT_EQ(replacement.failure(), "not one of ours: theirs");
    EXPECT_EQ(read_file(target), "theirs");
    EXPECT_EQ(read_file(other), "old");
}

namespace {

// What the hook before the rename puts at the destination, once.
std::string last_instant_text;
bool last_instant_used = false;

void put_in_the_last_instant(const std::filesystem::path& destination)
{
    if (last_instant_used)
        return;
    last_instant_used = true;
    rename_text_over(destination, last_instant_text);
}

class last_instant_hook
{
public:
    explicit last_instant_hook(std::string text)
    {
        last_instant_text = std::move(text);
        last_instant_used = false;
        previous_ = platform::set_before_move_hook(&put_in_the_last_instant);
    }
    ~last_instant_hook() { platform::set_before_move_hook(previous_); }
    last_instant_hook(const last_instant_hook&) = delete;
    last_instant_hook& operator=(const last_instant_hook&) = delete;

private:
    platform::before_move_hook previous_;
};

} // namespace

// A file put at the target between the commit's last look and its rename is not replaced unchecked:
// the rename takes the place of the checked file only, and the other is looked at in turn.
TEST(FileReplacement, AFilePutAtTheTargetInTheLastInstantIsCheckedBeforeItIsReplaced)
{
    for (const bool existed : {true, false})
    {
        for (const std::string put : {"theirs", "old, put last"})
        {
            SCOPED_TRACE(std::string(existed ? "over the checked file: " : "where there was none: ") + put);
            const ostrana_testing::temp_dir dir;
            const auto target = dir / "notes.txt";
            if (existed)
                write_text(target, "old");
            const bool accepted = put != "theirs";
            {
                content_check check;
                file_replacement replacement(target);
                replacement.check_targets_with(check.function());
                ASSERT_TRUE(replacement.hold_target());
                ASSERT_TRUE(replacement.create());
                ASSERT_TRUE(replacement.write("new", 3));
                const last_instant_hook hook(put);
                EXPECT_EQ(replacement.commit(), accepted) << replacement.failure();
                if (!accepted)
                {
                    EXPECT_EQ(replacement.failure(), "not one of ours: theirs");
                }
            }
            EXPECT_TRUE(last_instant_used);
            EXPECT_EQ(read_file(target), accepted ? "new" : put);
            // Nothing is left beside, whichever file stayed.
            EXPECT_EQ(folder_entries(dir.path()), names{"notes.txt"});
        }
    }
}

namespace {

// The events the kernel reported on the watched files so far.
std::vector<uint32_t> pending_events(int watch)
{
    std::vector<uint32_t> masks;
    alignas(inotify_event) char buffer[4096];
    for (;;)
    {
        const ssize_t count = ::read(watch, buffer, sizeof buffer);
        if (count <= 0)
            return masks;
        for (ssize_t at = 0; at < count;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            masks.push_back(event->mask);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

bool any_event(const std::vector<uint32_t>& masks, uint32_t wanted)
{
    return std::any_of(masks.begin(), masks.end(), [wanted](uint32_t mask) { return (mask & wanted) != 0; });
}

} // namespace

// A replacement never opens the file it replaces for writing (but where it may not read it): others
// (a read lease, a watcher) see that file read, not written.
TEST(FileReplacement, TheReplacedFileIsOpenedForReadingOnly)
{
    for (const bool hold : {true, false})
    {
        SCOPED_TRACE(hold ? "held" : "not held");
        const ostrana_testing::temp_dir dir;
        const auto target = dir / "store.h5";
        write_text(target, "old");
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, target.c_str(), IN_ALL_EVENTS), 0);
        ASSERT_TRUE(replace(target, "new", hold));
        const auto events = pending_events(watch);
        ::close(watch);
        EXPECT_FALSE(any_event(events, IN_CLOSE_WRITE | IN_MODIFY));
        if (hold)
        {
            EXPECT_TRUE(any_event(events, IN_CLOSE_NOWRITE));
        }
        EXPECT_EQ(read_file(target), "new");
    }
}

// A lock refused because another replacement of this process holds it says so; one held by any
// other open file does not.
TEST(FileReplacement, ALockHeldByAnotherReplacementOfThisProcessIsToldApart)
{
    const ostrana_testing::temp_dir dir;
    const auto target = dir / "store.h5";
    write_text(target, "old");
    std::filesystem::create_symlink("store.h5", dir / "link.h5");
    EXPECT_FALSE(file_replacement::held_in_this_process(target));
    {
        file_replacement first(target);
        ASSERT_TRUE(first.hold_target());
        EXPECT_TRUE(file_replacement::held_in_this_process(target));
        EXPECT_TRUE(file_replacement::held_in_this_process(dir / "link.h5"));
        file_replacement second(dir / "link.h5");
        EXPECT_FALSE(second.hold_target());
        EXPECT_EQ(second.error(), EWOULDBLOCK);
        EXPECT_TRUE(second.refused_by_this_process());
        ASSERT_TRUE(first.create() && first.write("new", 3) && first.commit());
        EXPECT_FALSE(file_replacement::held_in_this_process(target));
    }
    const int reader = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(reader, LOCK_SH | LOCK_NB), 0);
    file_replacement third(target);
    EXPECT_FALSE(third.hold_target());
    EXPECT_EQ(third.error(), EWOULDBLOCK);
    EXPECT_FALSE(third.refused_by_this_process());
    EXPECT_FALSE(file_replacement::held_in_this_process(target));
    ::close(reader);
}
