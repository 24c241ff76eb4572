// Module lookup through the dynamic linker's map of loaded objects.
#include "platform/linux/module_lookup.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace pembrix::platform {

namespace {

// The kernel writes a newline in a name of /proc/self/maps as "\012", and nothing else escaped
// (a backslash stays as it is, so a name may hold "\012" itself).
std::string newlines_unescaped(const std::string& name)
{
    constexpr std::string_view escaped = "\\012";
    std::string plain;
    for (std::size_t at = 0; at < name.size();)
    {
        if (name.compare(at, escaped.size(), escaped) == 0)
        {
            plain += '\n';
            at += escaped.size();
        }
        else
        {
            plain += name[at++];
        }
    }
    return plain;
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

bool is_file(const std::filesystem::path& name, dev_t device, ino_t inode)
{
    struct stat status = {};
    return ::stat(name.c_str(), &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

// The file mapped at an address as the kernel names it: absolute, whatever folder the process
// was in when it was mapped. Empty when /proc cannot tell or nothing named is mapped there.
std::filesystem::path mapped_file(const void* address)
{
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
    {
        // "start-end permissions offset major:minor inode", then the name, if any.
        unsigned long long start = 0;
        unsigned long long end = 0;
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long long inode = 0;
        int name_at = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx %*s %*s %x:%x %llu %n", &start, &end, &major, &minor, &inode,
                        &name_at) < 5 ||
            name_at == 0)
            continue;
        if (wanted < start || wanted >= end)
            continue;
        const std::string name = line.substr(static_cast<std::size_t>(name_at));
        if (!name.starts_with('/'))
            return {};
        // Unescaped, unless the name as written is the mapped file (it held "\012" itself).
        const std::string plain = newlines_unescaped(name);
        if (plain != name && !is_file(plain, makedev(major, minor), inode) && is_file(name, makedev(major, minor), inode))
            return name;
        return plain;
    }
    return {};
}

// Whether the name opens a file through a descriptor ("/proc/self/fd/3", "/dev/fd/3"), which
// leads to another file, or nowhere, once the descriptor is closed or given to another file.
bool names_a_descriptor(const std::filesystem::path& name)
{
    const std::string& text = name.native();
    for (const std::string_view folder : {"/proc/self/fd/", "/proc/thread-self/fd/", "/dev/fd/"})
        if (text.starts_with(folder))
            return true;
    // "/proc/<process>/fd/N"
    constexpr std::string_view proc = "/proc/";
    const std::size_t digits = text.starts_with(proc) ? text.find_first_not_of("0123456789", proc.size()) : 0;
    return digits > proc.size() && text.compare(digits, 4, "/fd/") == 0;
}

// A module the loader found by a relative name (dlopen of "./lib/x.so", a relative entry of the
// library path) is recorded by that name, which means something else once the process changes
// its folder; one loaded through a descriptor, by a name that means something else once the
// descriptor is closed. A relative name made absolute is kept while it still leads to the
// module's file (it keeps the links the name went through); otherwise the file the kernel mapped
// is named (where it is now, when it was moved since).
std::filesystem::path absolute_module_name(const std::filesystem::path& loaded_as, const void* address)
{
    std::error_code error;
    const bool descriptor = names_a_descriptor(loaded_as);
    const std::filesystem::path here = std::filesystem::absolute(loaded_as, error);
    const std::filesystem::path mapped = mapped_file(address);
    if (mapped.empty())
        return error ? loaded_as : here; // no /proc: what the loader's name means now
    if (!error && !descriptor)
    {
        // "./x.so" reads better as ".../x.so"; a name with ".." is checked as it was written.
        const std::filesystem::path normal = here.lexically_normal();
        if (same_file(normal, mapped))
            return normal;
        if (same_file(here, mapped))
            return here;
    }
    // A file removed since it was mapped keeps its last name, marked by the kernel.
    constexpr std::string_view removed = " (deleted)";
    const std::string& name = mapped.native();
    if (name.ends_with(removed) && !std::filesystem::exists(mapped, error))
        return name.substr(0, name.size() - removed.size());
    return mapped;
}

// How many modules the process has unloaded so far.
unsigned long long modules_unloaded()
{
    unsigned long long unloaded = 0;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t size, void* count) {
            if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof(info->dlpi_subs))
                *static_cast<unsigned long long*>(count) = info->dlpi_subs;
            return 1; // the first object tells
        },
        &unloaded);
    return unloaded;
}

// The absolute names of the modules loaded by relative names or through descriptors, each worked
// out when first asked for and kept: reading /proc/self/maps costs what the process's mappings
// make it (milliseconds with thousands of them), while a name kept costs no more than the
// loader's own. It is worked out again once modules were unloaded since (another may have the same
// entry of the loader's map now).
class worked_out_module_names
{
public:
    // Never destroyed: static destructors and exit handlers may still ask.
    static worked_out_module_names& names()
    {
        static auto* const instance = new worked_out_module_names;
        return *instance;
    }

    std::filesystem::path name_of(const link_map* map, const void* address)
    {
        const std::string_view loaded_as = map->l_name;
        const unsigned long long unloaded = modules_unloaded();
        {
            std::lock_guard lock(mutex_);
            for (const entry& e : entries_)
                if (e.map == map && e.unloaded == unloaded && e.loaded_as == loaded_as)
                    return e.name;
        }
        // Worked out without the lock: this thread may take a while, others ask meanwhile.
        entry made{map, std::string(loaded_as), unloaded, absolute_module_name(std::string(loaded_as), address)};
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const entry& e) { return e.map == map || e.unloaded != unloaded; });
        entries_.push_back(made);
        return made.name;
    }

private:
    worked_out_module_names()
    {
        // A child made by fork() while another thread held the lock would wait for it forever.
        ::pthread_atfork([] { names().mutex_.lock(); }, [] { names().mutex_.unlock(); },
                         [] { names().mutex_.unlock(); });
    }

    struct entry
    {
        const link_map* map;
        std::string loaded_as;
        unsigned long long unloaded;
        std::filesystem::path name;
    };

    std::mutex mutex_;
    std::vector<entry> entries_;
};

} // namespace

std::filesystem::path module_containing(const void* address)
{
    Dl_info info{};
    link_map* map = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map)
        return {};
    if (map->l_name && map->l_name[0] != '\0')
    {
        const std::filesystem::path name = map->l_name;
        return name.is_absolute() && !names_a_descriptor(name) ? name
                                                                 : worked_out_module_names::names().name_of(map, address);
    }
    // The main program has no name in the map (dladdr would give argv[0], which may be
    // relative or made up): ask the kernel for its file.
    std::error_code ec;
    auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : program;
}

} // namespace pembrix::platform
