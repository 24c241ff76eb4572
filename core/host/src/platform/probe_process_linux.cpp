// Linux: the probe's end watched through a pidfd (pidfd_open, Linux 5.3), or its status asked
// now and then where there is none, and its records read from the report line.
#include "platform/probe_process.h"
#include "platform/probe_protocol.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace ostrana::platform {

namespace protocol = probe_protocol;

// Watches one child process to its end and splits what it writes on a line into records. The
// constructor notes the current process id, by which a forked copy later finds that it is not the
// parent; where pidfd_open fails, watch_ holds -1 and the waits fall back to asking waitid. The
// reader polls the line together with the pidfd, and hands out the complete records it has
// buffered before it reports the end.
probe_process::probe_process(pid_t pid)
    : pid_(pid), parent_(::getpid()), watch_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)))
{
}

probe_process::~probe_process()
{
    if (reaped_ || !is_parent())
        return;
    // The kill comes first, since reap blocks until the process has ended.
    kill();
    int status = 0;
    reap(status);
}

bool probe_process::wait_for_end(int milliseconds)
{
    if (watch_.get() >= 0)
    {
        pollfd end {watch_.get(), POLLIN, 0};
        for (;;)
        {
            const int n = ::poll(&end, 1, milliseconds);
            if (n >= 0)
                return n > 0;
            if (errno != EINTR)
                return true; // cannot watch: the wait for its status decides
        }
    }
    // Without a pidfd: its status is asked without taking it, every 10 ms.
    for (int waited = 0;; waited += 10)
    {
        // With milliseconds at 25, the status is asked at 0, 10, 20 and 30 before false is
        // returned.
        if (has_ended())
            return true;
        if (milliseconds >= 0 && waited >= milliseconds)
            return false;
        ::usleep(10'000);
    }
}

bool probe_process::has_ended() const
{
    // Zeroed because waitid returns 0 also while the child still runs, and si_pid then stays 0;
    // WNOWAIT leaves the status there for reap to collect.
    siginfo_t info {};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno != EINTR;
    return info.si_pid == pid_;
}

bool probe_process::is_parent() const
{
    return ::getpid() == parent_;
}

void probe_process::kill()
{
    if (!is_parent())
        return;
    // A pidfd goes on meaning this process even if its id is used again; without one, the id is
    // signalled only after has_ended has said no.
    if (watch_.get() >= 0)
        ::syscall(SYS_pidfd_send_signal, watch_.get(), SIGKILL, nullptr, 0);
    else if (!has_ended())
        ::kill(pid_, SIGKILL);
}

bool probe_process::reap(int& status)
{
    reaped_ = true;
    for (;;)
    {
        if (::waitpid(pid_, &status, 0) == pid_)
            return true;
        if (errno != EINTR)
            return false;
    }
}

report_reader::result report_reader::next(int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;)
    {
        // Looked at before ended_, so that records gathered by drain are still delivered, one for
        // each call.
        if (take_record())
            return result::record;
        if (ended_)
            return result::ended;
        int timeout = -1;
        if (milliseconds >= 0)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return result::too_long;
            timeout = static_cast<int>(left.count());
        }
        // Without a pidfd the probe's end is looked for every 100 ms.
        if (probe_.watch() < 0)
            timeout = timeout < 0 ? 100 : std::min(timeout, 100);
        pollfd watched[2] = {{line_, POLLIN, 0}, {probe_.watch(), POLLIN, 0}};
        const int n = ::poll(watched, probe_.watch() >= 0 ? 2 : 1, timeout);
        if (n < 0 && errno != EINTR)
            ended_ = true;
        if (n <= 0)
        {
            if (n == 0 && probe_.watch() < 0 && probe_.has_ended())
                drain();
            continue;
        }
        if (watched[0].revents != 0 && !read_once())
            ended_ = true;
        if (probe_.watch() >= 0 && watched[1].revents != 0)
            drain();
    }
}

bool report_reader::take_record()
{
    const std::size_t end = pending_.find(protocol::record_end);
    // A record longer than any the probe sends is cut where it would have ended.
    if (end == std::string::npos && pending_.size() <= protocol::text_limit + 1)
        return false;
    // With "Rabc", a NUL and "S" pending, end is 4: record_ becomes "Rabc" and 5 characters are
    // erased, which leaves "S" for the next call.
    const std::size_t length = end == std::string::npos ? protocol::text_limit + 1 : end;
    record_ = pending_.substr(0, length);
    pending_.erase(0, std::min(pending_.size(), length + 1));
    return true;
}

bool report_reader::read_once()
{
    char chunk[1024];
    for (;;)
    {
        const ssize_t n = ::read(line_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        pending_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
}

void report_reader::drain()
{
    // The zero timeout stops the loop once the line is empty; reading on to the end of file would
    // block while another process holds the writing end open.
    for (pollfd ready {line_, POLLIN, 0}; ::poll(&ready, 1, 0) > 0 && read_once();)
    {
    }
    ended_ = true;
}

} // namespace ostrana::platform
