// The permissions of a dump file: file systems that refuse to change permission bits take a dump
// as they take a plain write, and a new dump file gets what a plain create in its folder gets (the
// folder's default ACL included).
#include "data_test_support.h"

#include <ostrana/data_store.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/posix_acl.h>
#include <ostrana_testing/refused_mode_changes.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace ostrana;
using data_testing::store_test;
using names = std::vector<std::string>;

namespace {

class DumpPermissions : public store_test
{
protected:
    DumpPermissions() { memory.root().create_group("trial").create_set("frames", data_shape{5}, dt_int32); }

    data_store memory;
};

} // namespace

// A file system that keeps no permission bits (FAT: ENOSYS, EOPNOTSUPP), does not let this user
// change them (a bind mount that refuses chmod, a shared volume whose files all belong to its
// owner: EPERM) or refuses the change otherwise (a network mount: EACCES; a driver: EIO) takes the
// dump; an existing file is replaced by the new one, which keeps the mode it was made with: the
// older file's, as a plain create of it gives it there. A dump whose bytes cannot be put on the
// disk fails, and leaves the path as it was and nothing beside.
TEST_F(DumpPermissions, ADumpWhereModesCannotChangeIsWrittenAsAPlainWrite)
{
    int number = 0;
    for (const auto& r : ostrana_testing::mode_refusals_then_a_failed_sync())
    {
        for (const bool existing : {false, true})
        {
            SCOPED_TRACE(std::string(std::strerror(r.error)) + (r.written ? " changing modes" : " syncing") +
                         (existing ? ", over an existing file" : ", a new file"));
            const auto folder = dir / ("case" + std::to_string(number++));
            std::filesystem::create_directory(folder);
            const auto file = folder / "store.h5";
            if (existing)
            {
                data_store(file.string(), data_store::openmode::create).root().create_group("old");
                ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
            }
            const auto outcome = ostrana_testing::run_in_child(60, [&] {
                ::umask(022);
                if (!ostrana_testing::refuse_system_calls(r.calls, r.error))
                    return 90;
                const bool dumped = memory.dump(file.string());
                capture.stream()->flush();
                return dumped ? 0 : 1;
            });
            ASSERT_TRUE(outcome.exited) << outcome.describe();
            EXPECT_EQ(outcome.exit_code, r.written ? 0 : 1);
            EXPECT_EQ(ostrana_testing::folder_entries(folder), existing || r.written ? names{"store.h5"} : names{});
            if (existing || r.written)
            {
                data_store disk(file.string(), data_store::openmode::read_only);
                ASSERT_TRUE(disk);
                EXPECT_EQ(disk.root().exists_group("trial"), r.written);
                EXPECT_EQ(disk.root().exists_group("old"), !r.written);
                // The older file's mode, or a new file's from a plain create under the umask.
                struct stat status = {};
                ASSERT_EQ(::stat(file.c_str(), &status), 0);
                EXPECT_EQ(status.st_mode & 07777, 0644u);
            }
        }
    }
}

// A new dump file gets what a plain create of a file with mode 0666 gets in its folder: with a
// default ACL that gives a collaborator and the group access and others none, that ACL rather
// than the umask.
TEST_F(DumpPermissions, ANewDumpFileGetsWhatAPlainCreateInItsFolderGets)
{
    using ostrana_testing::acl_entry;
    if (const std::string why = ostrana_testing::set_default_acl(
            dir.path(), {acl_entry::of(acl_entry::owner, 6), acl_entry::of(acl_entry::user, 6, 65534),
                         acl_entry::of(acl_entry::owning_group, 6), acl_entry::of(acl_entry::mask, 6),
                         acl_entry::of(acl_entry::others, 0)});
        !why.empty())
        GTEST_SKIP() << why;
    const mode_t mask = ::umask(022);
    const bool dumped = memory.dump(path("store.h5"));
    const auto plain = ostrana_testing::plain_create_permissions(dir.path());
    ::umask(mask);
    ASSERT_TRUE(dumped) << testing::PrintToString(errors());
    EXPECT_EQ(plain.mode, 0660u);
    EXPECT_EQ(ostrana_testing::permissions_of(dir / "store.h5"), plain);
    EXPECT_EQ(ostrana_testing::folder_entries(dir.path()), names{"store.h5"});
}
