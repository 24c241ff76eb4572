// ostrana_plugin_probe: loads plug-in files in a process of its own, one after another, so that
// the plug-in host learns whether each file's static initialisers throw, or end their process,
// before it loads the file itself. The host starts it with its own process id and, for each file,
// the stamp of the file it checked and its name; it reads records on descriptor 3
// (platform/probe_protocol.h). Each file is loaded by its name, as the host loads it, once the name
// is found to lead to the file the host checked, and unloaded once the loader has returned, so
// that its destructors and exit handlers run here too before the host loads it (what its
// initialisers took, a lock file, a helper process, is given back); the probe then ends as any
// program ends, running the clean-up of files the loader kept. After an initialiser threw, the
// probe leaves with _exit instead: the loader's lock stays held, and exit handlers would wait on it
// for ever.
#include "platform/file_stamp.h"
#include "platform/library_mapping.h"
#include "platform/open_catching.h"
#include "platform/probe_protocol.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

// Under a leak checker (a sanitizer build), what the tried files leave behind once unloaded
// would end the probe with a failure of its own (and its scan of a kept file's thread_local
// objects crashes); the host judges the files, not their leaks. The run-time finds this answer
// only among the program's exported symbols, which hidden visibility would keep it out of.
extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off();
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

namespace {

namespace protocol = ostrana::platform::probe_protocol;

// Whether the loader is running a file's initialisers: an exception pending then is theirs.
bool loading = false;

void report(char kind, const std::string& text)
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
}

[[noreturn]] void report_and_leave(char kind, const std::string& text)
{
    report(kind, text);
    ::_exit(0);
}

// An exception that unwinding cannot bring to the handler around the load (a noexcept
// initialiser, a frame without unwinding information) ends here with the exception pending.
// One thrown by a destructor ends the probe as it would any program.
[[noreturn]] void report_terminate()
{
    if (loading && std::current_exception())
        report_and_leave(protocol::threw, ostrana::platform::thrown_text());
    std::abort();
}

// The probe's parent when it started: the host, or 0 where the host is outside the probe's PID
// namespace (a host that called unshare(CLONE_NEWPID) before starting it).
pid_t first_parent = 0;

// Whether the host has ended: it is no longer the probe's parent; or, where its parent cannot be
// seen from here, nothing reads the report line any more.
bool host_ended()
{
    if (first_parent != 0)
        return ::getppid() != first_parent;
    pollfd line {protocol::report_descriptor, 0, 0};
    return ::poll(&line, 1, 0) > 0 && (line.revents & (POLLERR | POLLNVAL)) != 0;
}

void on_parent_ended(int)
{
    if (host_ended())
        ::_exit(1);
}

// A host that ends meanwhile leaves no probe behind, even one whose initialiser never returns: a
// thread of the probe looks now and then whether it has ended. Without a thread (a limit of
// processes, which counts threads, reached), a death signal serves instead; it comes when the
// thread that started the probe ends, however long the host lives on, so its handler looks
// whether the host has ended too, and the signal comes again when the next thread the probe is
// handed to ends.
void end_with(pid_t host)
{
    first_parent = ::getppid();
    if (first_parent != 0 && first_parent != host)
        ::_exit(1);
    try
    {
        std::thread([] {
            while (!host_ended())
                ::usleep(50'000);
            ::_exit(1);
        }).detach();
        return;
    }
    catch (const std::system_error&)
    {
    }
    struct sigaction action {};
    action.sa_handler = &on_parent_ended;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGRTMAX, &action, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGRTMAX);
    // Ended before the signal was asked for.
    if (host_ended())
        ::_exit(1);
}

// Why name does not lead to the file the host checked ("" for another file), or nothing when it
// does. The name may mean something else here (a descriptor of the host's by a name of this
// process's own), or the file may have changed since: either way it is not loaded, which could
// also wait on a pipe of the probe's for ever.
std::optional<std::string> not_the_file_checked(const char* name, const char* checked)
{
    struct stat status {};
    if (::stat(name, &status) != 0)
        return std::string(strerrordesc_np(errno));
    const auto expected = ostrana::platform::stamp_from_text(checked);
    if (!expected || ostrana::platform::stamp_of(status) != *expected)
        return std::string();
    return std::nullopt;
}

// Tries one file: loads it, reports, unloads it, reports.
void try_file(const char* name, const char* checked)
{
    if (const auto why = not_the_file_checked(name, checked))
    {
        report(protocol::elsewhere, *why);
        return;
    }
    std::optional<std::string> thrown;
    loading = true;
    void* library = ostrana::platform::open_catching(name, thrown);
    loading = false;
    if (thrown)
        report_and_leave(protocol::threw, *thrown);
    if (!library)
    {
        const char* text = ::dlerror();
        report(protocol::refused, text ? text : "");
        report(protocol::cleaned_up, "");
        return;
    }
    // The file mapped, as its name leads to it now.
    const auto mapped = ostrana::platform::mapping_of(library);
    const auto stamp = mapped ? ostrana::platform::stamp_of(mapped->name) : std::nullopt;
    report(protocol::returned, stamp ? ostrana::platform::stamp_text(*stamp) : "");
    ::dlclose(library);
    report(mapped && ostrana::platform::still_mapped(*mapped) ? protocol::clean_up_at_end : protocol::cleaned_up, "");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc % 2 != 0)
        return 2;
    end_with(static_cast<pid_t>(std::atol(argv[1])));
    // Nothing the plug-ins start keeps the report line open.
    ::fcntl(protocol::report_descriptor, F_SETFD, FD_CLOEXEC);
    // A crashing initialiser is an answer here, not a fault to keep a core of.
    const rlimit no_core {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    std::set_terminate(&report_terminate);
    report(protocol::ready, "");

    for (int i = 2; i + 1 < argc; i += 2)
        try_file(argv[i + 1], argv[i]);
    return 0;
}
