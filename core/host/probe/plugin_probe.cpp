// ostrana_plugin_probe: loads one plug-in file in a process of its own, so that the plug-in host
// learns whether the file's static initialisers throw, or end their process, before it loads the
// file itself. The host starts it with the file's path and reads one record on descriptor 3
// (platform/probe_protocol.h). It leaves with _exit: after an initialiser threw, the loader's
// lock stays held, and exit handlers would wait on it for ever.
#include "platform/open_catching.h"
#include "platform/probe_protocol.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

namespace {

namespace protocol = ostrana::platform::probe_protocol;

[[noreturn]] void report_and_leave(char kind, const std::string& text)
{
    std::string record(1, kind);
    record += text.substr(0, protocol::text_limit);
    record += protocol::record_end;
    for (std::size_t sent = 0; sent < record.size();)
    {
        const ssize_t n = ::write(protocol::report_descriptor, record.data() + sent, record.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    ::_exit(0);
}

// An exception that unwinding cannot bring to the handler around the load (a noexcept
// initialiser, a frame without unwinding information) ends here with the exception pending.
[[noreturn]] void report_terminate()
{
    if (std::current_exception())
        report_and_leave(protocol::threw, ostrana::platform::thrown_text());
    std::abort();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    // Nothing the plug-in starts keeps the report line open.
    ::fcntl(protocol::report_descriptor, F_SETFD, FD_CLOEXEC);
    // A host that ends meanwhile leaves no probe behind, even one whose initialiser never returns.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A crashing initialiser is an answer here, not a fault to keep a core of.
    const rlimit no_core {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    std::set_terminate(&report_terminate);

    std::optional<std::string> thrown;
    ostrana::platform::open_catching(argv[1], thrown);
    if (thrown)
        report_and_leave(protocol::threw, *thrown);
    report_and_leave(protocol::returned, "");
}
