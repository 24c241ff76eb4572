// Existing files that a writer may replace but not give its new file's owner or permission bits:
// one on a file system that refuses chmod (a bind mount that refuses it, a FUSE volume; stood for by
// the seccomp filter of refused_mode_changes.h), the same on a tmpfs mounted in the test's own
// folder, and another user's file that the writer may write through its group. Tests of killed
// writes run their writer in each, killed at each of its steps in turn (killed_writes.h).
#pragma once

#include "killed_writes.h"
#include "refused_mode_changes.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace ostrana_testing {

enum class replaced_file_kind
{
    mode_refused,
    mode_refused_on_tmpfs,
    other_users,
};

struct replaced_file_case
{
    replaced_file_kind kind;
    const char* name; // in the test's name
    const char* description;
};

inline void PrintTo(const replaced_file_case& replaced, std::ostream* out)
{
    *out << replaced.description;
}

inline const std::vector<replaced_file_case>& replaced_file_cases()
{
    static const std::vector<replaced_file_case> cases = {
        {replaced_file_kind::mode_refused, "ModeRefused", "a file system that refuses chmod"},
        {replaced_file_kind::mode_refused_on_tmpfs, "ModeRefusedOnTmpfs", "a tmpfs that refuses chmod"},
        {replaced_file_kind::other_users, "OtherUsersFile", "another user's file, written through its group"},
    };
    return cases;
}

// Accounts that exist nowhere but in these tests: the file's owner, its group, and the writer, who
// belongs to that group.
inline constexpr uid_t file_owner = 42421;
inline constexpr gid_t file_group = 42422;
inline constexpr uid_t writer_account = 42423;

// A tmpfs mounted over a folder for this process and its children alone, until the object ends:
// the process first takes a mount namespace of its own (which it keeps), so that nothing outside
// sees the mount. failure() says why there is none ("" when mounted).
class private_tmpfs
{
public:
    explicit private_tmpfs(const std::filesystem::path& folder) : folder_(folder)
    {
        std::filesystem::create_directories(folder_);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64m") != 0)
            failure_ = std::string("the system refuses to mount a tmpfs here: ") + std::strerror(errno);
    }
    ~private_tmpfs()
    {
        if (failure_.empty())
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    private_tmpfs(const private_tmpfs&) = delete;
    private_tmpfs& operator=(const private_tmpfs&) = delete;

    const std::string& failure() const { return failure_; }

private:
    std::filesystem::path folder_;
    std::string failure_;
};

// The folder a case writes in, made in this process (with its parents) for as long as the object
// lives: a tmpfs mounted over it for the tmpfs case, open to every user for another user's file.
// unavailable() says why the case cannot run here ("" when it can).
class replaced_file_folder
{
public:
    replaced_file_folder(replaced_file_kind kind, const std::filesystem::path& folder)
    {
        unavailable_ = kills_unavailable();
        if (unavailable_.empty() && kind != replaced_file_kind::mode_refused && ::geteuid() != 0)
            unavailable_ = "the case needs root (to mount, or to write as another user)";
        if (!unavailable_.empty())
            return;
        std::filesystem::create_directories(folder);
        if (kind == replaced_file_kind::mode_refused_on_tmpfs)
            unavailable_ = mount_.emplace(folder).failure();
        if (kind == replaced_file_kind::other_users)
            std::filesystem::permissions(folder, std::filesystem::perms::all);
    }

    const std::string& unavailable() const { return unavailable_; }

private:
    std::optional<private_tmpfs> mount_;
    std::string unavailable_;
};

inline std::string whole_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts a file holding content at path, as the case wants it: mode 0644 where chmod is refused (the
// new file, made private, cannot take it), another user's file of mode 0664 otherwise. Any file at
// the path goes first.
inline bool place_replaced_file(replaced_file_kind kind, const std::filesystem::path& path, const std::string& content)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    {
        std::ofstream out(path, std::ios::binary);
        out << content;
        if (!out.flush())
            return false;
    }
    if (kind != replaced_file_kind::other_users)
        return ::chmod(path.c_str(), 0644) == 0;
    return ::chown(path.c_str(), file_owner, file_group) == 0 && ::chmod(path.c_str(), 0664) == 0;
}

// Sets up the writer of the case in a child process: the writer's account, or the refusal of every
// chmod. False when it cannot be done.
inline bool enter_replaced_file_writer(replaced_file_kind kind)
{
    if (kind != replaced_file_kind::other_users)
        return refuse_mode_changes(EPERM);
    const gid_t groups[] = {file_group};
    return ::setgroups(1, groups) == 0 && ::setgid(writer_account) == 0 && ::setuid(writer_account) == 0;
}

// What a killed write may leave at its target: the older file's bytes, or the new file's.
struct replaced_contents
{
    std::string old_bytes;
    std::string new_bytes;
    // Where a new file may differ from new_bytes: the bytes that differ from one write of the same
    // content to the next (an HDF5 file's times, and the checksums over them), none elsewhere.
    std::vector<std::size_t> varying;

    bool is_new(const std::string& bytes) const
    {
        if (bytes.size() != new_bytes.size())
            return false;
        std::size_t next = 0;
        for (std::size_t at = 0; at < bytes.size(); ++at)
        {
            const bool may_vary = next < varying.size() && varying[next] == at;
            next += may_vary ? 1 : 0;
            if (!may_vary && bytes[at] != new_bytes[at])
                return false;
        }
        return true;
    }
};

// Replaces the target, a file of the case holding the older bytes, by write() in a child killed
// before each of its changes in turn (kill_at_each_step), and once more unkilled; after each run
// the target must hold the older bytes or the new ones, whole, and read_back(now_new) must tell
// that reading it gives the older content (now_new false) or the new one (asked once of each
// content left: the same bytes read back alike). Both must have been seen after a kill: the kills
// came before the rename and after it.
template <typename Write, typename ReadBack>
void expect_whole_after_every_kill(replaced_file_kind kind, const std::filesystem::path& target,
                                   const replaced_contents& contents, Write write, ReadBack read_back)
{
    ASSERT_FALSE(contents.is_new(contents.old_bytes));
    int old_left = 0;
    int new_left = 0;
    std::set<std::string> read;
    const child_outcome last = kill_at_each_step(
        200, [&] { ASSERT_TRUE(place_replaced_file(kind, target, contents.old_bytes)); },
        [&] { return enter_replaced_file_writer(kind); }, write,
        [&](int step, const child_outcome& outcome) {
            SCOPED_TRACE("killed before change " + std::to_string(step) + ": " + outcome.describe());
            const std::string left = whole_file(target);
            const bool now_new = contents.is_new(left);
            EXPECT_TRUE(now_new || left == contents.old_bytes) << "the file is neither (" << left.size() << " bytes)";
            if (read.insert(left).second)
                read_back(now_new);
            ++(now_new ? new_left : old_left);
        });
    ASSERT_EQ(result_of(last), kill_result::finished) << last.describe();
    EXPECT_GT(old_left, 0);
    EXPECT_GT(new_left, 1);
}

} // namespace ostrana_testing
