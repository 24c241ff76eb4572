// Where the loader holds a library, and whether it still does. Shared by the host's loader and
// the program that tries a plug-in in a separate process (probe/plugin_probe.cpp), which compiles
// library_mapping_linux.cpp into itself.
#pragma once

#include <link.h>

#include <cstdint>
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

// A digest of what the loader wrote into a library mapped so and then made read-only (its RELRO
// region, or its dynamic section where it has none): what nothing but the kernel changes once the
// load has returned, and the kernel only where the file is truncated meanwhile, which drops every
// page of the file from its mappings, those the loader wrote to included (cp onto the file, a
// shell's redirection), so that they show the file's bytes again, unrelocated. None when the loader
// does not hold such a library.
std::optional<std::uint64_t> relocated_digest(const library_mapping& library);

// Whether the loader mapped a library mapped so from the file open at descriptor (a regular file),
// as the kernel lists this process's mappings: the name a library was loaded by may have led the
// loader to another file than the one it leads to just before and after (a link on the way re-pointed
// and put back). The file at descriptor is mapped here for a moment and compared as the kernel lists
// it, which on some file systems (an overlay) names another device and inode than stat does. None
// where the list cannot be read (no /proc) or does not show either.
std::optional<bool> mapped_from(const library_mapping& library, int descriptor);

} // namespace ostrana::platform
