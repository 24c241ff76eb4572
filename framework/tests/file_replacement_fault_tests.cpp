// Replacements on file systems that do not behave as a local Linux one does: permission bits that
// cannot be changed, a write that fails part-way, a disk filled by the leftover of a killed writer,
// and folders whose default ACL decides what a new file's permissions are.
#include "file_replacement_support.h"

#include <pembrix/file_replacement.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/posix_acl.h>
#include <ostrana_testing/refused_mode_changes.h>
#include <ostrana_testing/replaced_files.h>
#include <ostrana_testing/small_disk.h>
#include <ostrana_testing/temp_dir.h>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace pembrix;
using names = std::vector<std::string>;
using ostrana_testing::acl_entry;
using ostrana_testing::file_permissions;
using ostrana_testing::folder_entries;
using replacement_testing::named_files_only;
using replacement_testing::read_file;
using replacement_testing::replace;

namespace {

// Exit codes of the children, naming the step that went wrong.
constexpr int filter_refused = 90;
constexpr int cannot_mount = 91;

constexpr std::uint32_t collaborator = 65534;

std::string describe_case(int error, bool unnamed, bool existing)
{
    return std::string(std::strerror(error)) + (unnamed ? ", unnamed files" : ", named files only") +
           (existing ? ", over an existing file" : ", a new file");
}

// The process's umask, set while it lives.
class scoped_umask
{
public:
    explicit scoped_umask(mode_t mask) : previous_(::umask(mask)) {}
    ~scoped_umask() { ::umask(previous_); }
    scoped_umask(const scoped_umask&) = delete;
    scoped_umask& operator=(const scoped_umask&) = delete;

private:
    mode_t previous_;
};

// Sets a child up as a writer on a file system that refuses every chmod with error (and every
// change of extended attributes too, with attributes_too): its umask, and files without a name made
// or not (a child needs no setting put back); false when the kernel refuses the filter.
bool enter_refusing_writer(mode_t mask, bool unnamed, int error, bool attributes_too = false)
{
    ::umask(mask);
    platform::allow_unnamed_files(unnamed);
    return attributes_too ? ostrana_testing::refuse_system_calls(ostrana_testing::attribute_change_calls(), error)
                          : ostrana_testing::refuse_mode_changes(error);
}

} // namespace

// A file system that keeps no permission bits (FAT: ENOSYS, EOPNOTSUPP), does not let this user
// change them (a bind mount that refuses chmod, a shared volume whose files all belong to its
// owner: EPERM) or refuses the change otherwise (a network mount whose server refuses the change of
// attributes: EACCES; a driver answering EIO, which may answer every change of extended attributes
// so too) writes as it would with a plain write: the new file is made with the bits it is to end
// with, and needs no change of mode then, nor of ACL where it holds none. An existing file is
// replaced by a rename (never written in place, which a writer killed part-way would leave half
// old and half new) and keeps its bits where a plain create of them gives them; a private file
// under a private umask as much as a shared one.
TEST(FileReplacementFaults, ARefusedChangeOfModeDoesNotFailTheWrite)
{
    struct mode_case
    {
        mode_t umask;
        // The replaced file's bits, and what a plain create gives under the umask.
        unsigned bits;
    };
    for (const int error : {EPERM, ENOSYS, EOPNOTSUPP, EACCES, EIO})
    {
        // Under 0277 the file is made without its owner's write bit, which the refused change
        // cannot give: it is written through its descriptor all the same.
        for (const mode_case mode : {mode_case{022, 0644}, mode_case{077, 0600}, mode_case{0277, 0400}})
        {
            for (const bool unnamed : {true, false})
            {
                for (const auto& [existing, attributes_too] :
                     {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}, std::pair{true, true}})
                {
                    SCOPED_TRACE(describe_case(error, unnamed, existing) + ", umask 0" + std::to_string(mode.umask / 64) +
                                 std::to_string(mode.umask / 8 % 8) + std::to_string(mode.umask % 8) +
                                 (attributes_too ? ", extended attributes refused too" : ""));
                    const ostrana_testing::temp_dir dir;
                    const auto target = dir / "trial.c3d";
                    if (existing)
                    {
                        std::ofstream(target) << "old";
                        ASSERT_EQ(::chmod(target.c_str(), mode.bits), 0);
                    }
                    const replacement_testing::captured_framework_log capture;
                    const auto outcome = ostrana_testing::run_in_child(30, [&] {
                        if (!enter_refusing_writer(mode.umask, unnamed, error, attributes_too))
                            return filter_refused;
                        const bool replaced = replace(target, "new");
                        capture.flush();
                        return replaced ? 0 : 1;
                    });
                    ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
                    EXPECT_EQ(read_file(target), "new");
                    EXPECT_EQ(folder_entries(dir.path()), names{"trial.c3d"});
                    // The mode it was made with: the older file's, or a plain create's under the umask.
                    struct stat status = {};
                    ASSERT_EQ(::stat(target.c_str(), &status), 0);
                    EXPECT_EQ(status.st_mode & 07777, mode.bits);
                    EXPECT_EQ(capture.messages(), names{});
                }
            }
        }
    }
}

namespace {

struct lasting_mode_case
{
    const char* name;
    // The replaced file's permission bits; none for a new target.
    std::optional<unsigned> existing;
    // Whether the replaced file's group is another than the one the writer's new files get.
    bool other_group;
    // Whether the folder has a default ACL naming a collaborator, which may not read the file.
    bool folder_acl;
    // The group's and others' bits of the new file while it is written, and the bits it ends with.
    unsigned while_written;
    unsigned expected;
    // What the warning says changed; "" for no warning.
    const char* told;
};

} // namespace

// Where the file system refuses to change permission bits (a bind mount that refuses chmod, a
// volume whose files all belong to its owner), the new file keeps the bits it was made with: it is
// made with those it is to end with (a plain create's for a new target, the replaced file's
// otherwise), and the kernel applies the umask and the folder's default ACL as to any create. While
// it is written nobody may read it who could not read the file it replaces: bits that would let
// others in (the replaced file's group read, where the new file gets the writer's group; a default
// ACL's collaborator) are not given, and the warning tells what the file ends without.
TEST(FileReplacementFaults, WhereModesCannotChangeTheNewFileIsMadeWithTheBitsItIsToEndWith)
{
    using ostrana_testing::replaced_file_kind;
    const lasting_mode_case cases[] = {
        {"a shared file", 0644, false, false, 044, 0644, ""},
        {"a file others may not read", 0640, false, false, 040, 0640, ""},
        {"a shared program", 0755, false, false, 055, 0755, ""},
        {"a group-writable file, umask 022", 0664, false, false, 044, 0644, "permission bits 0644 instead of 0664"},
        {"a file of another group that others may not read", 0640, true, false, 0, 0600,
         "permission bits 0600 instead of 0640"},
        {"a file of another group that others may read", 0644, true, false, 044, 0644, ""},
        {"a new file", std::nullopt, false, false, 044, 0644, ""},
        {"a shared file in a folder whose default ACL gives others nothing", 0644, false, true, 040, 0640,
         "permission bits 0640 instead of 0644"},
        {"a file others may not read in a folder whose default ACL names a collaborator", 0640, false, true, 0, 0600,
         "permission bits 0600 instead of 0640"},
    };
    for (const replaced_file_kind kind : {replaced_file_kind::mode_refused, replaced_file_kind::mode_refused_on_tmpfs})
    {
        for (const auto& c : cases)
        {
            for (const bool unnamed : {true, false})
            {
                SCOPED_TRACE(std::string(c.name) + (unnamed ? ", unnamed files" : ", named files only") +
                             (kind == replaced_file_kind::mode_refused ? "" : ", on a tmpfs"));
                const ostrana_testing::temp_dir dir;
                const auto folder = dir / "folder";
                const ostrana_testing::replaced_file_folder place(kind, folder);
                const std::string unavailable = c.other_group && ::geteuid() != 0
                                                    ? "giving the file another group needs root"
                                                    : place.unavailable();
                if (!unavailable.empty())
                {
                    std::cout << "Skipped: " << unavailable << '\n';
                    continue;
                }
                const auto target = folder / "trial.c3d";
                if (c.existing)
                {
                    std::ofstream(target) << "old";
                    ASSERT_EQ(::chmod(target.c_str(), *c.existing), 0);
                    if (c.other_group)
                    {
                        ASSERT_EQ(::chown(target.c_str(), static_cast<uid_t>(-1), ostrana_testing::file_group), 0);
                    }
                }
                if (c.folder_acl)
                {
                    if (const std::string why = ostrana_testing::set_default_acl(
                            folder, {acl_entry::of(acl_entry::owner, 6), acl_entry::of(acl_entry::user, 6, collaborator),
                                     acl_entry::of(acl_entry::owning_group, 6), acl_entry::of(acl_entry::mask, 6),
                                     acl_entry::of(acl_entry::others, 0)});
                        !why.empty())
                    {
                        std::cout << "Skipped: " << why << '\n';
                        continue;
                    }
                }
                struct stat before = {};
                ASSERT_EQ(::stat(target.c_str(), &before) == 0, c.existing.has_value());
                const replacement_testing::captured_framework_log capture;
                const auto outcome = ostrana_testing::run_in_child(30, [&] {
                    if (!enter_refusing_writer(022, unnamed, EPERM))
                        return filter_refused;
                    file_replacement replacement(target);
                    struct stat written = {};
                    if (!replacement.create() || ::fstat(replacement.descriptor(), &written) != 0 ||
                        !replacement.write("new", 3) || !replacement.commit())
                        return 1;
                    capture.flush();
                    return (written.st_mode & 077U) == c.while_written ? 0 : 2;
                });
                ASSERT_TRUE(outcome.exited) << outcome.describe();
                EXPECT_EQ(outcome.exit_code, 0) << "2: others had more access while it was written";
                EXPECT_EQ(read_file(target), "new");
                EXPECT_EQ(folder_entries(folder), names{"trial.c3d"});
                struct stat after = {};
                ASSERT_EQ(::stat(target.c_str(), &after), 0);
                EXPECT_EQ(after.st_mode & 07777, c.expected);
                if (c.existing)
                {
                    EXPECT_EQ(after.st_uid, before.st_uid);
                    EXPECT_EQ(after.st_gid, before.st_gid);
                }
                EXPECT_EQ(capture.messages(),
                          *c.told == '\0'
                              ? names{}
                              : names{"warning: The file '" + target.string() + "' was replaced by a new file with " +
                                      c.told +
                                      ": this process or the file system could not give it those of the file it "
                                      "replaced"});
            }
        }
    }
}

// The bits a new file may have while it is written, where they cannot be changed afterwards: nobody
// may get more than the replaced file gave them, whichever group or others they belong to on the
// new file. Told by who may be where: the members of the replaced file's group, its owner, others.
TEST(FileReplacementFaults, WhileItIsWrittenANewFileLetsInNobodyTheReplacedFileKeptOut)
{
    constexpr unsigned writer = 1000;
    constexpr unsigned writers_group = 1000;
    constexpr unsigned shared_group = 3000;
    const struct
    {
        const char* name;
        platform::file_identity replaced;
        bool acl;
        unsigned new_group;
        unsigned limit;
    } cases[] = {
        {"the writer's shared file", {writer, shared_group, 0644}, false, shared_group, 0744},
        {"a file its group may not read", {writer, shared_group, 0604}, false, shared_group, 0704},
        {"a file of another group that others may not read", {writer, shared_group, 0640}, false, writers_group,
         0700},
        {"a file of another group that others may read", {writer, shared_group, 0644}, false, writers_group, 0744},
        {"a file of another group that only others may read", {writer, shared_group, 0604}, false, writers_group,
         0700},
        {"another user's file its owner may not write", {4242, shared_group, 0464}, false, shared_group, 0744},
        {"a file with an access ACL", {writer, shared_group, 0644}, true, shared_group, 0700},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::exposure_limit(c.replaced, c.acl, writer, c.new_group), c.limit);
    }
    // An ACL's named users may be anyone: its mask must be within what others may do.
    EXPECT_TRUE(platform::within_exposure_limit(0640, false, 0740));
    EXPECT_FALSE(platform::within_exposure_limit(0640, true, 0740));
    EXPECT_TRUE(platform::within_exposure_limit(0640, true, 0744));
    EXPECT_FALSE(platform::within_exposure_limit(0664, false, 0744));
}

// A write that fails, at whichever step (writing the bytes, putting them on the disk, the rename),
// removes what it made, the older file left whole; a refused change of mode is no such failure
// (above).
TEST(FileReplacementFaults, AFailedWriteRemovesWhatItMade)
{
    struct failing_step
    {
        const char* name;
        std::vector<std::uint32_t> calls;
    };
    std::vector<failing_step> steps = {
        {"writing", {SYS_pwrite64}}, {"sync", {SYS_fsync, SYS_fdatasync}}, {"rename", {SYS_renameat2, SYS_renameat}}};
#ifdef SYS_rename
    steps.back().calls.push_back(SYS_rename);
#endif
    for (const auto& step : steps)
    {
        for (const bool unnamed : {true, false})
        {
            for (const bool existing : {false, true})
            {
                SCOPED_TRACE(describe_case(EIO, unnamed, existing) + ", failing at " + step.name);
                const ostrana_testing::temp_dir dir;
                const auto target = dir / "trial.c3d";
                if (existing)
                {
                    std::ofstream(target) << "old";
                    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
                }
                const auto outcome = ostrana_testing::run_in_child(30, [&] {
                    ::umask(022);
                    platform::allow_unnamed_files(unnamed);
                    if (!ostrana_testing::refuse_system_calls(step.calls, EIO))
                        return filter_refused;
                    // Twice, as a caller trying again would.
                    const bool written = replace(target, "new") || replace(target, "new");
                    return written ? 1 : 0;
                });
                ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
                EXPECT_EQ(folder_entries(dir.path()), existing ? names{"trial.c3d"} : names{});
                if (existing)
                {
                    EXPECT_EQ(read_file(target), "old");
                }
            }
        }
    }
}

// Where the file system cannot make files without a name, a writer killed after it took the disk
// space of its new file leaves that file behind: the next writer removes it before it takes its
// own space, rather than fail on the disk it fills.
TEST(FileReplacementFaults, TheLeftoverOfAKilledWriterGoesBeforeTheNextWriterTakesItsSpace)
{
    if (const std::string why = ostrana_testing::small_disk_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const ostrana_testing::temp_dir dir;
    const auto disk = dir / "disk";
    std::filesystem::create_directory(disk);
    const auto target = disk / "store.h5";
    // Two of them do not fit on the disk.
    const std::string content(3 << 20, 'd');
    const auto outcome = ostrana_testing::run_in_child(60, [&] {
        if (!ostrana_testing::mount_small_disk(disk, 5 << 10))
            return cannot_mount;
        const named_files_only named;
        const auto killed = ostrana_testing::run_in_child(30, [&] {
            auto* replacement = new file_replacement(target);
            if (!replacement->create() || !replacement->write(content.data(), static_cast<int64_t>(content.size())))
                return 1;
            std::raise(SIGKILL);
            return 2;
        });
        if (killed.signal != SIGKILL)
            return 3;
        if (folder_entries(disk).size() != 1)
            return 4;
        if (!replace(target, content))
            return 5;
        const bool alone = folder_entries(disk) == names{"store.h5"} && read_file(target) == content;
        ::umount2(disk.c_str(), MNT_DETACH);
        return alone ? 0 : 6;
    });
    if (outcome.exited && outcome.exit_code == cannot_mount)
        GTEST_SKIP() << "the system refuses to mount a tmpfs here";
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
}

namespace {

struct permission_case
{
    const char* name;
    mode_t mask;
    // The folder's default ACL, none when empty.
    std::vector<acl_entry> default_acl;
    // What a plain create gives there, told by the rules of ACLs and umasks.
    unsigned expected_mode;
    bool expected_acl;
};

} // namespace

// A new file gets what a plain create of a file with mode 0666 gets in its folder: the folder's
// default ACL, which then decides instead of the umask, or else the umask; while it is written it
// stays readable by its writer alone, even where the default ACL names others.
TEST(FileReplacementFaults, ANewFileGetsWhatAPlainCreateInItsFolderGets)
{
    const permission_case cases[] = {
        {"a default ACL naming a collaborator, umask 022", 022,
         {acl_entry::of(acl_entry::owner, 6), acl_entry::of(acl_entry::user, 6, collaborator),
          acl_entry::of(acl_entry::owning_group, 6), acl_entry::of(acl_entry::mask, 6),
          acl_entry::of(acl_entry::others, 0)},
         0660, true},
        {"a default ACL of the owner, group and others alone, umask 077", 077,
         {acl_entry::of(acl_entry::owner, 6), acl_entry::of(acl_entry::owning_group, 4),
          acl_entry::of(acl_entry::others, 4)},
         0644, false},
        {"no default ACL, umask 027", 027, {}, 0640, false},
    };
    for (const auto& c : cases)
    {
        for (const bool unnamed : {true, false})
        {
            SCOPED_TRACE(std::string(c.name) + (unnamed ? ", unnamed files" : ", named files only"));
            const ostrana_testing::temp_dir dir;
            const auto folder = dir / "shared";
            std::filesystem::create_directory(folder);
            if (!c.default_acl.empty())
            {
                if (const std::string why = ostrana_testing::set_default_acl(folder, c.default_acl); !why.empty())
                    GTEST_SKIP() << why;
            }
            const scoped_umask mask(c.mask);
            const named_files_only named;
            platform::allow_unnamed_files(unnamed);
            const auto target = folder / "trial.c3d";
            {
                file_replacement replacement(target);
                ASSERT_TRUE(replacement.create()) << replacement.failure();
                struct stat status = {};
                ASSERT_EQ(::fstat(replacement.descriptor(), &status), 0);
                // Group bits stand for the ACL's mask: nobody but the writer has access.
                EXPECT_EQ(status.st_mode & 077, 0u);
                ASSERT_TRUE(replacement.write("new", 3));
                ASSERT_TRUE(replacement.commit()) << replacement.failure();
            }
            const file_permissions plain = ostrana_testing::plain_create_permissions(folder);
            EXPECT_EQ(plain.mode, c.expected_mode);
            EXPECT_EQ(plain.acl.has_value(), c.expected_acl);
            EXPECT_EQ(ostrana_testing::permissions_of(target), plain);
            EXPECT_EQ(folder_entries(folder), names{"trial.c3d"});
        }
    }
}

// An existing file keeps its own permissions and access ACL, whatever the folder's default ACL
// would give a new one.
TEST(FileReplacementFaults, AnExistingFileKeepsItsOwnPermissionsInAFolderWithADefaultAcl)
{
    const struct
    {
        const char* name;
        unsigned mode;
        std::vector<acl_entry> acl;
    } cases[] = {
        {"without an ACL", 0640, {}},
        {"with an ACL of its own", 0640,
         {acl_entry::of(acl_entry::owner, 6), acl_entry::of(acl_entry::user, 4, 1234),
          acl_entry::of(acl_entry::owning_group, 4), acl_entry::of(acl_entry::mask, 4),
          acl_entry::of(acl_entry::others, 0)}},
    };
    for (const auto& c : cases)
    {
        for (const bool unnamed : {true, false})
        {
            SCOPED_TRACE(std::string(c.name) + (unnamed ? ", unnamed files" : ", named files only"));
            const ostrana_testing::temp_dir dir;
            const auto target = dir / "trial.c3d";
            std::ofstream(target) << "old";
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
            std::optional<std::string> acl;
            if (!c.acl.empty())
            {
                acl = ostrana_testing::acl_value(c.acl);
                ASSERT_EQ(::setxattr(target.c_str(), "system.posix_acl_access", acl->data(), acl->size(), 0), 0)
                    << std::strerror(errno);
            }
            const file_permissions before = ostrana_testing::permissions_of(target);
            ASSERT_EQ(before, (file_permissions{c.mode, acl}));
            if (const std::string why = ostrana_testing::set_default_acl(
                    dir.path(), {acl_entry::of(acl_entry::owner, 6), acl_entry::of(acl_entry::user, 6, collaborator),
                                 acl_entry::of(acl_entry::owning_group, 6), acl_entry::of(acl_entry::mask, 6),
                                 acl_entry::of(acl_entry::others, 4)});
                !why.empty())
                GTEST_SKIP() << why;
            const named_files_only named;
            platform::allow_unnamed_files(unnamed);
            ASSERT_TRUE(replace(target, "new"));
            EXPECT_EQ(read_file(target), "new");
            EXPECT_EQ(ostrana_testing::permissions_of(target), before);
        }
    }
}
