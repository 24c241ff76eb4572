// Checks of a library's file made before the platform's loader maps it: the kinds of file that
// the loader mishandles are refused here with a message instead.
#pragma once

#include "platform/file_stamp.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrana::platform {

// A library file as its checks found it.
struct checked_file
{
    file_stamp stamp;
    // The build identifier that the linker wrote into the file (its GNU build-id note); empty for a
    // file without one. Two files whose identifiers differ hold other bytes; equal ones prove
    // nothing (a linker option fixes it, an edit after linking keeps it).
    std::string build_id;
    // The dynamic symbols that it defines with the binding the loader keeps one definition of per
    // process, whichever library mapped it first (STB_GNU_UNIQUE: the static variables of inline
    // functions, static members of templates, as g++ makes them by default); empty for none, and
    // for a file whose section headers do not list its dynamic symbols.
    std::vector<std::string> unique_symbols;
    // A digest of its section headers, dynamic symbol tables (where each symbol lies, by name),
    // relocations and dynamic section, small parts mostly read for the checks anyway: two files
    // whose digests differ hold other bytes (a build of the same size and identifier with its
    // functions laid out otherwise); equal ones prove nothing (code edited where it lies).
    // None for a file whose section headers do not list its dynamic symbols.
    std::optional<std::uint64_t> layout_digest;
    // Whether the loader may keep it mapped after its last release, to hand it back, or give its
    // objects, to later loads: it defines unique symbols, registers destructors of thread_local
    // objects, or is linked never to be unloaded; and where its dynamic symbols cannot be read.
    bool may_stay_loaded = true;
};

// False, with why, for a path that leads (links followed) to anything but a regular file (a FIFO,
// which the loader would wait on for ever, a folder, a device, a socket), for a library built for
// another processor (which the loader reports as a missing file) or truncated (a segment ending
// beyond the file, which the loader touches while it relocates, dying of SIGBUS instead of
// failing). Nothing here waits. A file that cannot be read, or a regular file that is no library
// at all, passes: the loader reports those itself; but where checked is not null, a file that
// cannot be opened is refused as the loader refuses it ("<path>: cannot open shared object file:
// <reason>"), and checked receives what was found of the regular file read.
bool check_library_file(const std::string& path, std::string& why, std::optional<checked_file>* checked = nullptr);

// The same truncation check for every library that the loader would take, for the file at path,
// from folders that the file and its libraries name themselves: the closure of their needs
// (DT_NEEDED), each looked for in the RUNPATH of the library that needs it, or else in its RPATH
// followed by those of the libraries that brought it in, with $ORIGIN standing for the folder of
// the library that names it. False, with why naming the chain of libraries down to a truncated
// one, or to one whose path leads to anything but a regular file. Each file is walked once, so
// cycles end. Libraries already loaded or found in none of those folders (the system folders) are
// left to the loader, with their own needs.
bool check_needed_libraries(const std::string& path, std::string& why);

// Both, as a load makes them before the file's trial: the file checked; none, with why, when
// either refuses it.
std::optional<checked_file> check_library(const std::string& path, std::string& why);

} // namespace ostrana::platform
