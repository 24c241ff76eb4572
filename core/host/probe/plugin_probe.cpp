// ostrana_plugin_probe: loads plug-in files in a process of its own, one after another, so that
// the plug-in host learns whether each file's static initialisers throw, or end their process,
// before it loads the file itself. The host starts it with, for each file, the name to load (the
// file it opened, handed over as a descriptor, or its path) and the libraries to load before it,
// separated by "--", and reads records on descriptor 3 (platform/probe_protocol.h). Each file is
// unloaded once the loader has returned, so that its destructors and exit handlers run here too
// before the host loads it (what its initialisers took, a lock file, a helper process, is given
// back); the probe then ends as any program ends, running the clean-up of files the loader kept.
// After an initialiser threw, the probe leaves with _exit instead: the loader's lock stays held,
// and exit handlers would wait on it for ever.
#include "platform/loader_holds.h"
#include "platform/open_catching.h"
#include "platform/probe_protocol.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

// Under a leak checker (a sanitizer build), what the tried files leave behind once unloaded
// would end the probe with a failure of its own; the host judges the files, not their leaks.
extern "C" int __lsan_is_turned_off();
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

// Loads name; leaves at once when an initialiser throws.
void* load(const char* name)
{
    std::optional<std::string> thrown;
    loading = true;
    void* library = ostrana::platform::open_catching(name, thrown);
    loading = false;
    if (thrown)
        report_and_leave(protocol::threw, *thrown);
    return library;
}

// Tries one file: the libraries to load first, then the file; reports, unloads them, reports.
void try_file(char** first, char** end)
{
    std::vector<void*> loaded;
    for (char** name = first + 1; name != end; ++name)
        if (void* library = load(*name))
            loaded.push_back(library);
    if (void* library = load(*first))
        loaded.push_back(library);
    report(protocol::returned, "");
    for (auto library = loaded.rbegin(); library != loaded.rend(); ++library)
        ::dlclose(*library);
    bool kept = false;
    for (char** name = first; name != end; ++name)
        kept = kept || ostrana::platform::loader_holds(*name);
    report(kept ? protocol::clean_up_at_end : protocol::cleaned_up, "");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    // Nothing the plug-ins start keeps the report line or the files open.
    for (int fd = protocol::report_descriptor; fd < protocol::first_library_descriptor + argc; ++fd)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // A host that ends meanwhile leaves no probe behind, even one whose initialiser never returns.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A crashing initialiser is an answer here, not a fault to keep a core of.
    const rlimit no_core {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    std::set_terminate(&report_terminate);

    char** const end = argv + argc;
    for (char** first = argv + 1; first < end;)
    {
        char** last = first;
        while (last != end && std::strcmp(*last, protocol::next_library) != 0)
            ++last;
        if (last != first)
            try_file(first, last);
        first = last == end ? end : last + 1;
    }
    return 0;
}
