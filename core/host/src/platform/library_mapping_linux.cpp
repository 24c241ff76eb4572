// Linux: the loader's own list of libraries, through dlinfo and dl_iterate_phdr.
#include "platform/library_mapping.h"

#include <dlfcn.h>

#include <functional>
#include <string_view>

namespace ostrana::platform {

std::optional<library_mapping> mapping_of(void* library)
{
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
    {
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
    return dl_iterate_phdr(found, const_cast<library_mapping*>(&library)) != 0;
}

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

} // namespace ostrana::platform
