// Linux: the loader's own list of libraries, through dlinfo and dl_iterate_phdr.
#include "platform/library_mapping.h"

#include <dlfcn.h>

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

} // namespace ostrana::platform
