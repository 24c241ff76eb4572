// ostrana_plugin_probe: loads plug-in files in a process of its own, one after another, so that
// the plug-in host learns whether each file's static initialisers throw, or end their process,
// before it loads the file itself. The host starts it with its own process id and the paths of
// the files, and reads records on descriptor 3 (platform/probe_protocol.h). Each file is loaded
// by its path, as the host loads it, and unloaded once the loader has returned, so that its
// destructors and exit handlers run here too before the host loads it (what its initialisers
// took, a lock file, a helper process, is given back); the probe then ends as any program ends,
// running the clean-up of files the loader kept. After an initialiser threw, the probe leaves
// with _exit instead: the loader's lock stays held, and exit handlers would wait on it for ever.
#include "platform/file_stamp.h"
#include "platform/open_catching.h"
#include "platform/probe_protocol.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// A host that ends meanwhile leaves no probe behind, even one whose initialiser never returns:
// the probe ends once the host is no longer its parent. Watched by a thread of its own rather
// than by a death signal, which comes when the thread that started the probe ends, however long
// the host lives on.
void end_with(pid_t host)
{
    if (::getppid() != host)
        ::_exit(1);
    std::thread([host] {
        while (::getppid() == host)
            ::usleep(50'000);
        ::_exit(1);
    }).detach();
}

// A loaded library as the loader lists it: its name and where it is mapped.
struct mapped_library
{
    std::string name;
    ElfW(Addr) base = 0;
};

std::optional<mapped_library> mapping_of(void* library)
{
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return std::nullopt;
    return mapped_library {map->l_name, map->l_addr};
}

// Whether the loader still holds the library, without loading or opening anything.
bool still_mapped(const mapped_library& library)
{
    auto found = [](dl_phdr_info* info, std::size_t, void* data) {
        const auto& wanted = *static_cast<const mapped_library*>(data);
        return info->dlpi_addr == wanted.base && info->dlpi_name && wanted.name == info->dlpi_name ? 1 : 0;
    };
    return dl_iterate_phdr(found, const_cast<mapped_library*>(&library)) != 0;
}

// Tries one file: loads it, reports, unloads it, reports.
void try_file(const char* path)
{
    std::optional<std::string> thrown;
    loading = true;
    void* library = ostrana::platform::open_catching(path, thrown);
    loading = false;
    if (thrown)
        report_and_leave(protocol::threw, *thrown);
    if (!library)
    {
        report(protocol::returned, "");
        report(protocol::cleaned_up, "");
        return;
    }
    // The file mapped, as its name leads to it now.
    const std::optional<mapped_library> mapped = mapping_of(library);
    const auto stamp = mapped ? ostrana::platform::stamp_of(mapped->name) : std::nullopt;
    report(protocol::returned, stamp ? ostrana::platform::stamp_text(*stamp) : "");
    ::dlclose(library);
    report(mapped && still_mapped(*mapped) ? protocol::clean_up_at_end : protocol::cleaned_up, "");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    end_with(static_cast<pid_t>(std::atol(argv[1])));
    // Nothing the plug-ins start keeps the report line open.
    ::fcntl(protocol::report_descriptor, F_SETFD, FD_CLOEXEC);
    // A crashing initialiser is an answer here, not a fault to keep a core of.
    const rlimit no_core {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    std::set_terminate(&report_terminate);

    for (int i = 2; i < argc; ++i)
        try_file(argv[i]);
    return 0;
}
