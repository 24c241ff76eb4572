// A probe program started by the host (platform/library_probe.h): the process, watched through a
// pidfd where the system gives one, and the records it sends (platform/probe_protocol.h).
#pragma once

#include "platform/owned_descriptor.h"

#include <sys/types.h>

#include <string>

namespace ostrana::platform {

// The started probe: its process id and, where the system gives one, a pidfd that becomes
// readable when it ends. It is always reaped: once it has ended, or after it was killed. A copy of
// it in a process forked meanwhile, whose child it is not, neither kills nor reaps it.
class probe_process
{
public:
    explicit probe_process(pid_t pid);
    ~probe_process();
    probe_process(const probe_process&) = delete;
    probe_process& operator=(const probe_process&) = delete;

    // The pidfd, or -1 when the system has none (then the end is looked for now and then).
    int watch() const { return watch_.get(); }
    // Whether the probe has ended, waiting up to milliseconds (-1: as long as it takes).
    bool wait_for_end(int milliseconds);
    // Whether it has ended, without waiting; an unknown child (reaped by the system because this
    // process ignores SIGCHLD, or by another thread) counts as ended.
    bool has_ended() const;
    void kill();
    // How the probe ended, once it has; false when that cannot be known (a host that ignores
    // SIGCHLD has its children reaped by the system).
    bool reap(int& status);

private:
    // Whether this process started it.
    bool is_parent() const;

    pid_t pid_;
    pid_t parent_;
    owned_descriptor watch_;
    bool reaped_ = false;
};

// The probe's records, read as they come. The probe's end of the report line may live on in a
// process that another thread of this process forked meanwhile, which would hold the line open:
// the probe's own end ends the reading, with what it wrote by then.
class report_reader
{
public:
    report_reader(int line, probe_process& probe) : line_(line), probe_(probe) {}

    enum class result
    {
        record,   // one came: kind() and text()
        ended,    // the probe ended (or closed the line) first
        too_long, // none came within the time given
    };

    // Waits for the next record up to milliseconds (-1: as long as it takes).
    result next(int milliseconds);

    char kind() const { return record_.empty() ? '\0' : record_.front(); }
    std::string text() const { return record_.empty() ? std::string() : record_.substr(1); }

private:
    bool take_record();
    // False at the end of the line.
    bool read_once();
    // The probe ended: what it wrote is in the line already.
    void drain();

    int line_;
    probe_process& probe_;
    std::string pending_;
    std::string record_;
    bool ended_ = false;
};

} // namespace ostrana::platform
