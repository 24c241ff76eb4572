// A settings sync under faults: a sync that fails on a full disk leaves the file as it was, two
// processes syncing one file keep each other's keys and last values, a file system that refuses
// to change permission bits takes a sync as it takes a plain write, and a new file gets what a
// plain create in the settings folder gets (its default ACL included).
#include "file_replacement_support.h"
#include "settings_fixture.h"

#include <pembrix/settings.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/posix_acl.h>
#include <ostrana_testing/refused_mode_changes.h>
#include <ostrana_testing/small_disk.h>
#include <ostrana_testing/temp_dir.h>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

using namespace pembrix;
using SettingsSync = settings_fixture;

namespace {

// What the child saw of the settings file on its small disk, shared with the parent.
struct full_disk_outcome
{
    bool first_sync_written = false;
    bool failed_sync_left_the_file = false;
    bool first_key_read_after_the_failure = false;
    bool later_sync_wrote_both = false;
    bool nothing_left_beside = false;
};

constexpr int disk_kib = 64;
constexpr int cannot_mount = 77;

} // namespace

TEST_F(SettingsSync, ASyncThatFailsOnAFullDiskLeavesTheFileAsItWas)
{
    if (const std::string why = ostrana_testing::small_disk_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const auto disk = dir / "disk";
    std::filesystem::create_directory(disk);
    const auto on_disk = disk / "Org" / "App" / "user.config";
    void* shared =
        ::mmap(nullptr, sizeof(full_disk_outcome), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* seen = new (shared) full_disk_outcome;
    const std::string first(5000, 'f');
    const std::string second(10000, 's');
    // The disk is mounted in a mount namespace of the child's own: it goes with the child.
    const auto outcome = ostrana_testing::run_in_child(60, [&] {
        if (!ostrana_testing::mount_small_disk(disk, disk_kib))
            return cannot_mount;
        ::setenv("XDG_DATA_HOME", disk.c_str(), 1);
        const auto content = [&] {
            std::ifstream in(on_disk, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        {
            settings s;
            s.set_value("first", first);
            s.sync();
        }
        const std::string before = content();
        seen->first_sync_written = before == R"({"first":")" + first + "\"}";
        ostrana_testing::fill_disk(disk / "filler");
        {
            settings s;
            s.set_value("second", second);
            s.sync();
            seen->failed_sync_left_the_file = content() == before;
            seen->first_key_read_after_the_failure = settings().value("first", "") == first;
            // Room again: the changes that stayed are written with the file's keys.
            std::filesystem::remove(disk / "filler");
            s.sync();
            seen->later_sync_wrote_both = content() == R"({"first":")" + first + R"(","second":")" + second + "\"}";
        }
        const std::vector<std::string> expected_entries = {"user.config", "user.config.lock"};
        seen->nothing_left_beside = ostrana_testing::folder_entries(on_disk.parent_path()) == expected_entries;
        capture.stream()->flush();
        ::umount2(disk.c_str(), MNT_DETACH);
        return 0;
    });
    const full_disk_outcome result = *seen;
    ::munmap(shared, sizeof(full_disk_outcome));
    if (outcome.exited && outcome.exit_code == cannot_mount)
        GTEST_SKIP() << "the system refuses to mount a tmpfs here";
    ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    EXPECT_TRUE(result.first_sync_written);
    EXPECT_TRUE(result.failed_sync_left_the_file);
    EXPECT_TRUE(result.first_key_read_after_the_failure);
    EXPECT_TRUE(result.later_sync_wrote_both);
    EXPECT_TRUE(result.nothing_left_beside);
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"error: Impossible to write in the settings file: No space left on device."});
}

namespace {

// Starts body() in a child that is killed after seconds; wait_for reports how it ended.
template <typename Body>
pid_t start_child(unsigned seconds, Body body)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::alarm(seconds);
        std::_Exit(body());
    }
    return child;
}

ostrana_testing::child_outcome wait_for(pid_t child)
{
    ostrana_testing::child_outcome outcome;
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return outcome;
    outcome.exited = WIFEXITED(status);
    outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

constexpr int keys_each = 100;

} // namespace

TEST_F(SettingsSync, TwoProcessesSyncingOneFileKeepEachOthersKeysAndLastValues)
{
    // Each process adds keys of its own and rewrites one key of its own, through a new settings
    // object and one sync per key, as two instances of an application would.
    std::vector<pid_t> children;
    for (const std::string writer : {"a", "b"})
        children.push_back(start_child(120, [&] {
            for (int i = 0; i < keys_each; ++i)
            {
                settings s;
                s.set_value(writer + "-" + std::to_string(i), std::to_string(i));
                s.set_value(writer + "-last", std::to_string(i));
                s.sync();
            }
            capture.stream()->flush();
            return 0;
        }));
    for (const pid_t child : children)
    {
        const auto outcome = wait_for(child);
        EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    }
    // No read met a half-written file, no sync failed.
    EXPECT_EQ(capture.messages(), std::vector<std::string>{});
    settings s;
    int missing = 0;
    for (const std::string writer : {"a", "b"})
    {
        for (int i = 0; i < keys_each; ++i)
            missing += s.value(writer + "-" + std::to_string(i), "") == std::to_string(i) ? 0 : 1;
        EXPECT_EQ(s.value(writer + "-last", ""), std::to_string(keys_each - 1)) << writer;
    }
    EXPECT_EQ(missing, 0);
}

// A file system that keeps no permission bits (FAT: ENOSYS, EOPNOTSUPP), does not let this user
// change them (EPERM) or refuses the change otherwise (a network mount: EACCES; a driver: EIO)
// takes the sync as it takes a plain write. A sync whose bytes cannot be put on the disk fails, and
// so does the destruction that tries again: each leaves nothing beside the file (the lock file
// stays, as after any sync).
TEST_F(SettingsSync, ASyncWhereModesCannotChangeWritesAsAPlainWrite)
{
    for (const auto& r : ostrana_testing::mode_refusals_then_a_failed_sync())
    {
        for (const bool unnamed : {true, false})
        {
            SCOPED_TRACE(std::string(std::strerror(r.error)) + (r.written ? " changing modes" : " syncing") +
                         (unnamed ? ", unnamed files" : ", named files only"));
            std::filesystem::remove_all(folder);
            const ostrana_testing::log_capture local;
            set_pembrix_logger(local.stream());
            const auto outcome = ostrana_testing::run_in_child(30, [&] {
                ::umask(022);
                const replacement_testing::named_files_only named;
                if (unnamed)
                    platform::allow_unnamed_files(true);
                if (!ostrana_testing::refuse_system_calls(r.calls, r.error))
                    return 90;
                {
                    settings s;
                    s.set_value("colour", "blue");
                    s.sync();
                }
                local.stream()->flush();
                return 0;
            });
            ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
            if (r.written)
            {
                EXPECT_EQ(stored(), R"({"colour":"blue"})");
                // What a plain create gives under the umask.
                struct stat status = {};
                ASSERT_EQ(::stat(file.c_str(), &status), 0);
                EXPECT_EQ(status.st_mode & 07777, 0644u);
                EXPECT_EQ(local.messages(), std::vector<std::string>{});
                EXPECT_EQ(ostrana_testing::folder_entries(folder),
                          (std::vector<std::string>{"user.config", "user.config.lock"}));
            }
            else
            {
                EXPECT_FALSE(std::filesystem::exists(file));
                // The sync and the destruction, which tries again.
                EXPECT_EQ(local.messages(),
                          std::vector<std::string>(2, "error: Impossible to create the settings file: Input/output error."));
                EXPECT_EQ(ostrana_testing::folder_entries(folder), std::vector<std::string>{"user.config.lock"});
            }
        }
    }
}

// A new settings file gets what a plain create of a file with mode 0666 gets in its folder: with
// a default ACL that gives a collaborator and the group access and others none, that ACL rather
// than the umask.
TEST_F(SettingsSync, ANewFileGetsWhatAPlainCreateInTheSettingsFolderGets)
{
    using ostrana_testing::acl_entry;
    std::filesystem::create_directories(folder);
    if (const std::string why = ostrana_testing::set_default_acl(
            folder, {acl_entry::of(acl_entry::owner, 6), acl_entry::of(acl_entry::user, 6, 65534),
                     acl_entry::of(acl_entry::owning_group, 6), acl_entry::of(acl_entry::mask, 6),
                     acl_entry::of(acl_entry::others, 0)});
        !why.empty())
        GTEST_SKIP() << why;
    const mode_t mask = ::umask(022);
    {
        settings s;
        s.set_value("colour", "blue");
        s.sync();
    }
    const auto plain = ostrana_testing::plain_create_permissions(folder);
    ::umask(mask);
    EXPECT_EQ(plain.mode, 0660u);
    EXPECT_EQ(ostrana_testing::permissions_of(file), plain);
    EXPECT_EQ(stored(), R"({"colour":"blue"})");
}
