// Linux: the loader's own list of libraries, through dlinfo and dl_iterate_phdr.
#include "platform/library_mapping.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

namespace ostrana::platform {

namespace {

// The address of the first segment the loader mapped of a library mapped so; none when it holds no
// such library.
std::optional<ElfW(Addr)> first_segment(const library_mapping& library)
{
    struct search
    {
        const library_mapping& wanted;
        std::optional<ElfW(Addr)> address;
    } found {library, std::nullopt};
    // The base and the name must both match, and a null name is passed over before it is compared.
    // Returning 0 lets dl_iterate_phdr go on to the next library; returning 1 ends the walk.
    auto first_of = [](dl_phdr_info* info, std::size_t, void* data) {
        auto& found = *static_cast<search*>(data);
        if (info->dlpi_addr != found.wanted.base || !info->dlpi_name || found.wanted.name != info->dlpi_name)
            return 0;
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
            if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_memsz > 0)
            {
                // Program headers hold addresses relative to the load base: with a base of
                // 0x7f0000000000 and a p_vaddr of 0x1000, the segment is at 0x7f0000001000.
                found.address = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
                break;
            }
        return 1;
    };
    dl_iterate_phdr(first_of, &found);
    return found.address;
}

// This process's mappings as the kernel lists them; empty when the list cannot be read.
std::string mappings_listed()
{
    const int descriptor = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    std::string text;
    char block[16 * 1024];
    ssize_t got = 0;
    while ((got = ::read(descriptor, block, sizeof block)) > 0)
        text.append(block, static_cast<std::size_t>(got));
    ::close(descriptor);
    // Only a read of 0 bytes means the end of the list. After a failed read the part already
    // gathered is dropped, so that a cut list is never searched as if it were whole.
    return got == 0 ? text : std::string();
}

// The file (its device and inode as listed) mapped at address, among the lines of listed
// ("start-end perms offset major:minor inode path"); empty for none.
std::string file_mapped_at(std::string_view listed, ElfW(Addr) address)
{
    while (!listed.empty())
    {
        const std::size_t end = listed.find('\n');
        // strtoul needs text that ends in a null character, which a view into the list does not
        // have, hence the copy of the line.
        const std::string line(listed.substr(0, end));
        listed.remove_prefix(end == std::string_view::npos ? listed.size() : end + 1);
        char* rest = nullptr;
        const unsigned long start = std::strtoul(line.c_str(), &rest, 16);
        if (*rest != '-')
            continue;
        const unsigned long stop = std::strtoul(rest + 1, &rest, 16);
        // The end address is exclusive: for 1000-3000 (hexadecimal), 2fff matches and 3000 belongs
        // to a later line, if to any.
        if (address < start || address >= stop)
            continue;
        // Past the permissions and the offset: the device and the inode.
        std::string_view fields(rest);
        // For " r--p 00000000 08:01 1234 /x" the two rounds drop "r--p" and "00000000", and the
        // result is "08:01 1234". The min turns a find without result into the end of the text.
        for (int skipped = 0; skipped < 2; ++skipped)
        {
            fields.remove_prefix(std::min(fields.find_first_not_of(' '), fields.size()));
            fields.remove_prefix(std::min(fields.find(' '), fields.size()));
        }
        fields.remove_prefix(std::min(fields.find_first_not_of(' '), fields.size()));
        const std::size_t device_end = fields.find(' ');
        if (device_end == std::string_view::npos)
            return {};
        const std::size_t inode_start = fields.find_first_not_of(' ', device_end);
        const std::size_t inode_end = fields.find(' ', inode_start);
        const std::string_view inode = fields.substr(inode_start, inode_end - inode_start);
        // Inode 0 marks memory with no file behind it, which gives the same empty answer as an
        // address in no mapping.
        return inode == "0" ? std::string() : std::string(fields.substr(0, device_end)) + " " + std::string(inode);
    }
    return {};
}

} // namespace

std::optional<library_mapping> mapping_of(void* library)
{
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
    {
        // Takes the loader's pending error text, so that a later dlerror does not report this
        // failure as its own.
        dlerror();
        return std::nullopt;
    }
    return library_mapping {map->l_name, map->l_addr};
}

bool still_mapped(const library_mapping& library)
{
    auto found = [](dl_phdr_info* info, std::size_t, void* data) {
        const auto& wanted = *static_cast<const library_mapping*>(data);
        return info->dlpi_addr == wanted.base && info->dlpi_name && wanted.name == info->dlpi_name ? 1 : 0;
    };
    // The cast only fits the callback's void* parameter; the callback reads the library and never
    // writes to it.
    return dl_iterate_phdr(found, const_cast<library_mapping*>(&library)) != 0;
}

// Hashes the library's memory as it stands after relocation, not its file. None means that the
// library is not mapped, while 0 is given for one that has neither of the regions looked for.
// std::hash promises equal results only within one run of the program, so digests are to be
// compared in this process alone.
std::optional<std::uint64_t> relocated_digest(const library_mapping& library)
{
    struct search
    {
        const library_mapping& wanted;
        std::optional<std::uint64_t> digest;
    } found {library, std::nullopt};
    auto digest_of = [](dl_phdr_info* info, std::size_t, void* data) {
        auto& found = *static_cast<search*>(data);
        if (info->dlpi_addr != found.wanted.base || !info->dlpi_name || found.wanted.name != info->dlpi_name)
            return 0;
        const ElfW(Phdr)* region = nullptr;
        // The RELRO region wins wherever it stands among the headers: it replaces a dynamic
        // section found earlier, and a dynamic section found later does not replace it.
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
            if (info->dlpi_phdr[i].p_type == PT_GNU_RELRO ||
                (info->dlpi_phdr[i].p_type == PT_DYNAMIC && !region))
                region = &info->dlpi_phdr[i];
        const auto* start = reinterpret_cast<const char*>(info->dlpi_addr + (region ? region->p_vaddr : 0));
        found.digest = region ? std::hash<std::string_view> {}(std::string_view(start, region->p_memsz)) : 0;
        return 1;
    };
    dl_iterate_phdr(digest_of, &found);
    return found.digest;
}

// Maps a page of the descriptor's file and looks up both mappings in one kernel listing, so that
// both identities come in the same form. For example, "08:01 1234" against "08:01 1240" gives
// false, as when a new file has taken the old one's path.
std::optional<bool> mapped_from(const library_mapping& library, int descriptor)
{
    const std::optional<ElfW(Addr)> address = first_segment(library);
    if (!address)
        return std::nullopt;
    const long page = ::sysconf(_SC_PAGESIZE);
    void* reference = ::mmap(nullptr, static_cast<std::size_t>(page), PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (reference == MAP_FAILED)
        return std::nullopt;
    // The list has to be read while the reference page is still mapped, or it would hold no line
    // for the descriptor's file.
    const std::string listed = mappings_listed();
    const std::string mapped = file_mapped_at(listed, *address);
    const std::string opened = file_mapped_at(listed, reinterpret_cast<ElfW(Addr)>(reference));
    ::munmap(reference, static_cast<std::size_t>(page));
    // A side that cannot be identified makes the answer unknown; two empty texts would otherwise
    // compare equal and pass for the same file.
    if (mapped.empty() || opened.empty())
        return std::nullopt;
    return mapped == opened;
}

} // namespace ostrana::platform
