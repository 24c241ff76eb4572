// A settings sync under faults: a sync that fails on a full disk leaves the file as it was.
#include "settings_fixture.h"

#include <pembrix/settings.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/small_disk.h>
#include <ostrana_testing/temp_dir.h>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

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
        const std::vector<std::string> expected_entries = {"user.config"};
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
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"error: Impossible to write in the settings file."});
}
