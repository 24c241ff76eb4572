// Linux: the probe program is started with posix_spawn, never with a bare fork, since another
// thread of this process (an interpreter's, say) may hold a lock that a forked copy would keep
// held; it reports through a pipe (platform/probe_protocol.h).
#include "platform/library_probe.h"
#include "platform/probe_protocol.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <pembrix/standard_paths.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace ostrana::platform {

namespace {

namespace protocol = probe_protocol;

// A descriptor closed with its owner.
class descriptor
{
public:
    explicit descriptor(int fd) : fd_(fd) {}
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor() { reset(-1); }
    int get() const { return fd_; }
    void reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// What the probe is started with besides its arguments, released with its owner.
class spawn_setup
{
public:
    spawn_setup()
    {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
    }
    ~spawn_setup()
    {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    spawn_setup(const spawn_setup&) = delete;
    spawn_setup& operator=(const spawn_setup&) = delete;

    // 0 or the error. The probe reads nothing and its standard output goes nowhere (the
    // initialisers' output comes once, from the host's own load); its errors reach the host's.
    // It holds no other descriptor of this process (the ends of another pipe kept open would
    // delay its reader), and starts with no signal blocked and every signal at its default
    // action, whatever this process ignores or blocks.
    int prepare(int report_line)
    {
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        int error = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (error == 0)
            error = posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (error == 0)
            error = posix_spawn_file_actions_adddup2(&actions_, report_line, protocol::report_descriptor);
        if (error == 0)
            error = posix_spawn_file_actions_addclosefrom_np(&actions_, protocol::report_descriptor + 1);
        if (error == 0)
            error = posix_spawnattr_setsigmask(&attributes_, &none);
        if (error == 0)
            error = posix_spawnattr_setsigdefault(&attributes_, &all);
        if (error == 0)
            error = posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        return error;
    }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// The probe program beside the core library, which holds this code; empty when the core
// library's file is unknown.
const std::string& probe_program()
{
    static const std::string program = [] {
        const std::filesystem::path core = pembrix::module_path();
        return core.empty() ? std::string() : (core.parent_path() / OSTRANA_PLUGIN_PROBE).string();
    }();
    return program;
}

std::string error_text(int error)
{
    return std::system_category().message(error);
}

// The probe's record, read until its end or until the probe's end of the pipe is closed.
std::string read_report(int line)
{
    std::string report;
    char chunk[1024];
    while (report.find(protocol::record_end) == std::string::npos && report.size() <= protocol::text_limit + 1)
    {
        const ssize_t n = ::read(line, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        report.append(chunk, static_cast<std::size_t>(n));
    }
    return report;
}

// How the probe ended; false when that cannot be known (a host that ignores SIGCHLD has its
// children reaped by the system).
bool wait_for(pid_t child, int& status)
{
    for (;;)
    {
        if (::waitpid(child, &status, 0) == child)
            return true;
        if (errno != EINTR)
            return false;
    }
}

std::string signal_text(int signal)
{
    const char* abbreviation = sigabbrev_np(signal);
    const char* description = sigdescr_np(signal);
    if (!abbreviation || !description)
        return fmt::format("the signal {}", signal);
    return fmt::format("the signal SIG{} ({})", abbreviation, description);
}

} // namespace

bool probe_library(const std::string& path, std::string& why)
{
    const auto cannot_try = [&](const std::string& reason) {
        why = fmt::format("{}: the library cannot be tried in a separate process before it is loaded: {}; the file is "
                          "not loaded",
                          path, reason);
        return false;
    };
    const std::string& program = probe_program();
    if (program.empty())
        return cannot_try("the file of the core library, beside which its probe program is, is unknown");

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return cannot_try(fmt::format("no pipe to it ({})", error_text(errno)));
    const descriptor reading(ends[0]);
    descriptor writing(ends[1]);
    // Duplicated onto its own number, the line would keep its close-on-exec flag and close.
    if (writing.get() == protocol::report_descriptor)
    {
        const int moved = ::fcntl(writing.get(), F_DUPFD_CLOEXEC, protocol::report_descriptor + 1);
        if (moved < 0)
            return cannot_try(fmt::format("no pipe to it ({})", error_text(errno)));
        writing.reset(moved);
    }
    spawn_setup setup;
    if (const int error = setup.prepare(writing.get()); error != 0)
        return cannot_try(fmt::format("the program '{}' cannot be started ({})", program, error_text(error)));
    char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), nullptr};
    pid_t child = 0;
    const int started = ::posix_spawn(&child, program.c_str(), setup.actions(), setup.attributes(), arguments, environ);
    // The probe holds the only writing end left: the pipe ends with it.
    writing.reset(-1);
    if (started != 0)
        return cannot_try(fmt::format("the program '{}' cannot be started ({})", program, error_text(started)));

    const std::string report = read_report(reading.get());
    int status = 0;
    const bool ended_known = wait_for(child, status);
    const bool complete = !report.empty() && report.back() == protocol::record_end;
    if (complete && report.front() == protocol::returned)
        return true;
    if (complete && report.front() == protocol::threw)
    {
        why = fmt::format("{}: the library's initialisation threw an exception ({}) when it was tried in a separate "
                          "process; the file is not loaded",
                          path, report.substr(1, report.size() - 2));
        return false;
    }
    if (ended_known && WIFSIGNALED(status))
        why = fmt::format("{}: the library's initialisation ended the separate process it was tried in with {}; the "
                          "file is not loaded",
                          path, signal_text(WTERMSIG(status)));
    else if (ended_known && WIFEXITED(status))
        why = fmt::format("{}: the separate process the library was tried in ended with the exit status {} before "
                          "its initialisation was over; the file is not loaded",
                          path, WEXITSTATUS(status));
    else
        why = fmt::format("{}: the separate process the library was tried in ended without telling how its "
                          "initialisation went; the file is not loaded",
                          path);
    return false;
}

} // namespace ostrana::platform
