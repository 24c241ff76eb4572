// Checks of a library's file made before the platform's loader maps it: the kinds of file that
// the loader mishandles are refused here with a message instead.
#pragma once

#include <string>
#include <vector>

namespace ostrana::platform {

// False, with why, for a path that leads (links followed) to anything but a regular file (a FIFO,
// which the loader would wait on for ever, a folder, a device, a socket), for a library built for
// another processor (which the loader reports as a missing file) or truncated (a segment ending
// beyond the file, which the loader touches while it relocates, dying of SIGBUS instead of
// failing). Nothing here waits. A file that cannot be read, or a regular file that is no library
// at all, passes: the loader reports those itself.
bool check_library_file(const std::string& path, std::string& why);
// The same, reading the file from read_from (the /proc name of the file opened from path).
bool check_library_file(const std::string& path, std::string& why, const std::string& read_from);

// The same truncation check for every library that the loader would take, for the file at path,
// from folders that the file and its libraries name themselves: the closure of their needs
// (DT_NEEDED), each looked for in the RUNPATH of the library that needs it, or else in its RPATH
// followed by those of the libraries that brought it in, with $ORIGIN standing for the folder of
// the library that names it. False, with why naming the chain of libraries down to a truncated
// one, or to one whose path leads to anything but a regular file. Each file is walked once, so
// cycles end. Libraries already loaded or found in none of those folders (the system folders) are
// left to the loader, with their own needs.
//
// The file at path is read from read_from. Where the file names its own folder in its search
// folders ($ORIGIN), load_first (when not null) receives every library found there and below, in
// an order in which each finds what it needs loaded already: loaded so before the file, they
// serve it however it is named.
bool check_needed_libraries(const std::string& path, std::string& why, const std::string& read_from,
                            std::vector<std::string>* load_first);

} // namespace ostrana::platform
