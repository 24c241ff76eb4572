// Stands for a file system on which changing a file's permission bits fails (a FAT volume that
// keeps none, a bind mount that refuses chmod, a volume whose files all belong to its owner) while
// files are made, written and renamed as anywhere: a seccomp filter makes every chmod call of the
// process fail with a chosen errno. Other calls may be made to fail so too. It cannot be lifted:
// install it in a child process (run_in_child).
#pragma once

#include "ostrana_testing/system_call_filter.h"

#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrana_testing {

// Makes the system calls fail with error in this process from now on; false when the kernel
// refuses the filter (or the architecture is not one this knows).
inline bool refuse_system_calls(const std::vector<std::uint32_t>& calls, int error)
{
    const std::uint32_t refusal = SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA);
    std::vector<sock_filter> program = system_call_filter(calls, refusal);
    if (program.empty())
        return false;
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// chmod, fchmod, fchmodat and fchmodat2.
inline std::vector<std::uint32_t> mode_change_calls()
{
    // fchmodat2 has the same number on every architecture; older headers do not name it.
    std::vector<std::uint32_t> calls = {SYS_fchmod, SYS_fchmodat, 452};
#ifdef SYS_chmod
    calls.push_back(SYS_chmod);
#endif
    return calls;
}

// Makes every change of mode fail with error in this process from now on; false when the kernel
// refuses the filter.
inline bool refuse_mode_changes(int error)
{
    return refuse_system_calls(mode_change_calls(), error);
}

// Every change of mode and every change or removal of an extended attribute (ACLs among them), as
// on a file system that refuses all changes of a file's attributes.
inline std::vector<std::uint32_t> attribute_change_calls()
{
    std::vector<std::uint32_t> calls = mode_change_calls();
    for (const std::uint32_t call : {SYS_setxattr, SYS_lsetxattr, SYS_fsetxattr, SYS_removexattr, SYS_lremovexattr,
                                     SYS_fremovexattr})
        calls.push_back(call);
    return calls;
}

// Calls refused with an errno, and whether a write that meets the refusal is written all the same.
struct call_refusal
{
    std::vector<std::uint32_t> calls;
    int error;
    bool written;
};

// Changes of mode refused with each errno file systems answer them with (FAT: ENOSYS, EOPNOTSUPP;
// a bind mount or another owner's volume: EPERM; a network mount: EACCES; a driver: EIO), which a
// write needs none of, and the sync of the written bytes failing, which fails the write.
inline std::vector<call_refusal> mode_refusals_then_a_failed_sync()
{
    std::vector<call_refusal> refusals;
    for (const int error : {EPERM, ENOSYS, EOPNOTSUPP, EACCES, EIO})
        refusals.push_back({mode_change_calls(), error, true});
    refusals.push_back({{SYS_fsync, SYS_fdatasync}, EIO, false});
    return refusals;
}

} // namespace ostrana_testing
