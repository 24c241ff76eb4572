// Module lookup through the dynamic linker's map of loaded objects.
#include "platform/linux/module_lookup.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace pembrix::platform {

namespace {

// The file mapped at an address as the kernel names it: absolute, whatever folder the process
// was in when it was mapped. Empty when /proc cannot tell or nothing named is mapped there.
std::filesystem::path mapped_file(const void* address)
{
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
    {
        // "start-end permissions offset device inode", then the name, if any.
        unsigned long long start = 0;
        unsigned long long end = 0;
        int name_at = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx %*s %*s %*s %*s %n", &start, &end, &name_at) < 2 || name_at == 0)
            continue;
        if (wanted < start || wanted >= end)
            continue;
        const std::string name = line.substr(static_cast<std::size_t>(name_at));
        return name.starts_with('/') ? std::filesystem::path(name) : std::filesystem::path();
    }
    return {};
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

// A module the loader found by a relative name (dlopen of "./lib/x.so", a relative entry of the
// library path) is recorded by that name, which means something else once the process changes
// its folder. Its name made absolute is kept while it still leads to the module's file (it keeps
// the links the name went through); otherwise the file the kernel mapped is named (where it is
// now, when it was moved since).
std::filesystem::path absolute_module_name(const std::filesystem::path& relative, const void* address)
{
    std::error_code error;
    const std::filesystem::path here = std::filesystem::absolute(relative, error);
    const std::filesystem::path mapped = mapped_file(address);
    if (mapped.empty())
        return error ? relative : here; // no /proc: what the loader's name means now
    if (!error)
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
        return name.is_absolute() ? name : absolute_module_name(name, address);
    }
    // The main program has no name in the map (dladdr would give argv[0], which may be
    // relative or made up): ask the kernel for its file.
    std::error_code ec;
    auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : program;
}

} // namespace pembrix::platform
