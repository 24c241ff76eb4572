// Where the loader holds a library, and whether it still does. Shared by the host's loader and
// the program that tries a plug-in in a separate process (probe/plugin_probe.cpp), which compiles
// library_mapping_linux.cpp into itself.
#pragma once

#include <link.h>

#include <optional>
#include <string>

namespace ostrana::platform {

// A loaded library as the loader lists it: the name it holds it by and where it is mapped.
struct library_mapping
{
    std::string name;
    ElfW(Addr) base = 0;

    bool operator==(const library_mapping&) const = default;
};

// The mapping of a library the loader handed out; none when the loader cannot tell.
std::optional<library_mapping> mapping_of(void* library);

// Whether the loader still holds a library mapped so, without loading or opening anything: after
// its release, whether it could unload it.
bool still_mapped(const library_mapping& library);

} // namespace ostrana::platform
