// A writer killed at a chosen step, for tests of what a killed write leaves at its target: in a
// child process, a seccomp filter hands each system call that changes a file to the parent (a user
// notification), which lets the calls through one by one and kills the child (SIGKILL) just before
// the step-th. Run once per step, a write is so cut short at each of its changes in turn, in a
// fixed order, without timing.
#pragma once

#include "bounded_child.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ostrana_testing {

namespace killed_writes_detail {

// A filter program with named jump targets, resolved once it is complete.
class filter_program
{
public:
    // A jump to `to` when the loaded word equals value (test BPF_JEQ) or has one of its bits
    // (BPF_JSET), or is greater (BPF_JGT); on to the next instruction otherwise.
    void jump_if(std::uint16_t test, std::uint32_t value, const std::string& to)
    {
        jumps_.push_back({code_.size(), to});
        code_.push_back(BPF_JUMP(BPF_JMP | test | BPF_K, value, 0, 0));
    }
    void label(const std::string& name) { labels_[name] = code_.size(); }
    void load(std::size_t offset) { code_.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(offset))); }
    void give(std::uint32_t action) { code_.push_back(BPF_STMT(BPF_RET | BPF_K, action)); }

    std::vector<sock_filter>& resolved()
    {
        for (const auto& [at, to] : jumps_)
            code_[at].jt = static_cast<std::uint8_t>(labels_.at(to) - at - 1);
        return code_;
    }

private:
    std::vector<sock_filter> code_;
    std::vector<std::pair<std::size_t, std::string>> jumps_;
    std::map<std::string, std::size_t> labels_;
};

// The low 32 bits of a system call's argument (both architectures below are little-endian).
inline std::size_t argument(int index)
{
    return offsetof(seccomp_data, args) + static_cast<std::size_t>(index) * sizeof(std::uint64_t);
}

// Calls that change a file through a descriptor, counted where it is not a standard stream (the
// log written to the terminal changes no file of the test).
inline std::vector<int> descriptor_changes()
{
    return {SYS_write,     SYS_pwrite64,  SYS_writev,       SYS_pwritev,        SYS_pwritev2,
            SYS_ftruncate, SYS_fallocate, SYS_fsync,        SYS_fdatasync,      SYS_fchmod,
            SYS_fchown,    SYS_fsetxattr, SYS_fremovexattr, SYS_copy_file_range};
}

// Calls that change a file or a folder by name.
inline std::vector<int> name_changes()
{
    std::vector<int> calls = {SYS_renameat,  SYS_renameat2, SYS_linkat,   SYS_unlinkat,     SYS_truncate,
                              SYS_fchmodat,  SYS_fchownat,  SYS_setxattr, SYS_lsetxattr,    SYS_removexattr,
                              SYS_lremovexattr, SYS_mkdirat, SYS_symlinkat};
#ifdef SYS_rename
    for (const int call : {SYS_rename, SYS_link, SYS_unlink, SYS_chmod, SYS_chown, SYS_lchown, SYS_mkdir,
                           SYS_symlink, SYS_rmdir, SYS_creat})
        calls.push_back(call);
#endif
    return calls;
}

inline std::uint32_t this_architecture()
{
#if defined(__x86_64__)
    return AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    return AUDIT_ARCH_AARCH64;
#else
    return 0;
#endif
}

// The filter that hands each change to a listener, built once (in the parent: a child that
// builds it allocates in size classes of the sanitizers' allocator that it has not touched yet,
// which takes more time than the write it kills).
inline const std::vector<sock_filter>& change_filter()
{
    static const std::vector<sock_filter> code = [] {
        constexpr std::uint32_t opens_that_change = O_CREAT | O_TRUNC | O_TMPFILE;
        filter_program program;
        program.load(offsetof(seccomp_data, arch));
        program.jump_if(BPF_JEQ, this_architecture(), "known");
        program.give(SECCOMP_RET_ALLOW);
        program.label("known");
        program.load(offsetof(seccomp_data, nr));
        for (const int call : descriptor_changes())
            program.jump_if(BPF_JEQ, static_cast<std::uint32_t>(call), "by descriptor");
        for (const int call : name_changes())
            program.jump_if(BPF_JEQ, static_cast<std::uint32_t>(call), "counted");
        program.jump_if(BPF_JEQ, SYS_openat, "openat");
#ifdef SYS_open
        program.jump_if(BPF_JEQ, SYS_open, "open");
#endif
        program.give(SECCOMP_RET_ALLOW);
        program.label("by descriptor");
        program.load(argument(0));
        program.jump_if(BPF_JGT, 2, "counted");
        program.give(SECCOMP_RET_ALLOW);
        program.label("openat");
        program.load(argument(2));
        program.jump_if(BPF_JSET, opens_that_change, "counted");
        program.give(SECCOMP_RET_ALLOW);
        program.label("open");
        program.load(argument(1));
        program.jump_if(BPF_JSET, opens_that_change, "counted");
        program.give(SECCOMP_RET_ALLOW);
        program.label("counted");
        program.give(SECCOMP_RET_USER_NOTIF);
        return program.resolved();
    }();
    return code;
}

// Installs the filter on the calling thread (and the threads it starts from now on): the
// listener's descriptor, or -1 when the kernel refuses the filter.
inline int install_change_filter(const std::vector<sock_filter>& code)
{
    if (this_architecture() == 0)
        return -1;
    const sock_fprog filter{static_cast<unsigned short>(code.size()), const_cast<sock_filter*>(code.data())};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return -1;
    return static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
}

// A message of one byte that carries one descriptor, sent or received over a Unix socket.
struct descriptor_message
{
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};

    descriptor_message()
    {
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    descriptor_message(const descriptor_message&) = delete;
    descriptor_message& operator=(const descriptor_message&) = delete;
};

inline bool send_descriptor(int socket, int descriptor)
{
    descriptor_message sent;
    cmsghdr* header = CMSG_FIRSTHDR(&sent.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
    return ::sendmsg(socket, &sent.message, 0) == 1;
}

// The descriptor the other end sent; -1 when it closed its end without sending one.
inline int receive_descriptor(int socket)
{
    descriptor_message received;
    if (::recvmsg(socket, &received.message, MSG_CMSG_CLOEXEC) != 1)
        return -1;
    const cmsghdr* header = CMSG_FIRSTHDR(&received.message);
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS)
        return -1;
    int descriptor = -1;
    std::memcpy(&descriptor, CMSG_DATA(header), sizeof(int));
    return descriptor;
}

// Lets the child's changes through one by one and kills it just before the step-th; returns once
// the child has ended (its wait status in status), killed or not.
inline void watch(int listener, pid_t child, int step, int& status)
{
    // Readable once the child has ended; where the kernel cannot tell so, the wait is asked again
    // every few milliseconds.
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    for (int count = 0;;)
    {
        if (::waitpid(child, &status, WNOHANG) == child)
            break;
        pollfd ready[2] = {{listener, POLLIN, 0}, {ended, POLLIN, 0}};
        if (::poll(ready, ended >= 0 ? 2 : 1, ended >= 0 ? -1 : 5) <= 0 || (ready[0].revents & POLLIN) == 0)
            continue;
        seccomp_notif call = {};
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0)
            continue;
        // The call waits for this answer: killed now, the child never makes it.
        if (++count == step)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        seccomp_notif_resp answer = {};
        answer.id = call.id;
        answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
    }
    if (ended >= 0)
        ::close(ended);
}

} // namespace killed_writes_detail

// Exit codes of a child that could not be set up for the kill, or whose write failed.
inline constexpr int cannot_enter = 90;
inline constexpr int cannot_filter = 91;
inline constexpr int write_failed = 92;

// Runs write() in a forked child, after enter() set it up there, and kills the child (SIGKILL)
// just before the step-th call (counting from 1) that it makes to change a file from then on: a
// write (but to a standard stream), a cut, an allocation, a sync, a change of owner, mode or
// attributes, an open that creates or empties a file, a rename, a link, a removal. The child exits
// with 0 when write() succeeded before that step, and has seconds to do it.
template <typename Enter, typename Write>
child_outcome run_killed_before_change(unsigned seconds, int step, Enter enter, Write write)
{
    namespace detail = killed_writes_detail;
    const std::vector<sock_filter>& filter = detail::change_filter();
    child_outcome outcome;
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0)
        return outcome;
    const pid_t child = fork();
    if (child == 0)
    {
        ::close(sockets[0]);
        alarm(seconds);
        if (!enter())
            std::_Exit(cannot_enter);
        const int listener = detail::install_change_filter(filter);
        if (listener < 0 || !detail::send_descriptor(sockets[1], listener))
            std::_Exit(cannot_filter);
        ::close(listener);
        ::close(sockets[1]);
        std::_Exit(write() ? 0 : write_failed);
    }
    ::close(sockets[1]);
    const int listener = child < 0 ? -1 : detail::receive_descriptor(sockets[0]);
    ::close(sockets[0]);
    if (child < 0)
        return outcome;
    int status = 0;
    if (listener >= 0)
    {
        detail::watch(listener, child, step, status);
        ::close(listener);
    }
    else if (::waitpid(child, &status, 0) != child)
    {
        return outcome;
    }
    outcome.exited = WIFEXITED(status);
    outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

// Why writers cannot be killed so here ("" when they can): the kernel refuses the filter (user
// notifications came with Linux 5.0, letting a call go on with 5.5).
inline std::string kills_unavailable()
{
    static const std::string why = [] {
        const child_outcome outcome = run_killed_before_change(10, 1, [] { return true; }, [] { return true; });
        return outcome.exited && outcome.exit_code == 0
                   ? std::string()
                   : "the kernel refuses the seccomp filter that stops a writer before its changes (" +
                         outcome.describe() + ")";
    }();
    return why;
}

// What a run killed at a step left, as a test tells it apart.
enum class kill_result
{
    killed,   // killed before the step: the test looks at what it left
    finished, // ended by itself before reaching the step: every step has been tried
    failed,   // anything else (the child could not set itself up, or died otherwise)
};

inline kill_result result_of(const child_outcome& outcome)
{
    if (!outcome.exited && outcome.signal == SIGKILL && !outcome.over_memory)
        return kill_result::killed;
    return outcome.exited && outcome.exit_code == 0 ? kill_result::finished : kill_result::failed;
}

// Runs write() in a child killed before its step-th change, for step 1, 2, ... until a run ends
// by itself (or most_steps runs were killed): before each run prepare() puts the files in place in
// this process, in the child enter() sets the writer up (its user, its file system's refusals) and
// returns false when it cannot, and after each run look(step, outcome) looks at what it left.
// write() returns whether it succeeded; the outcome of the last run is returned.
template <typename Prepare, typename Enter, typename Write, typename Look>
child_outcome kill_at_each_step(int most_steps, Prepare prepare, Enter enter, Write write, Look look)
{
    child_outcome outcome;
    for (int step = 1; step <= most_steps; ++step)
    {
        prepare();
        outcome = run_killed_before_change(120, step, enter, write);
        look(step, outcome);
        if (result_of(outcome) != kill_result::killed)
            break;
    }
    return outcome;
}

} // namespace ostrana_testing
