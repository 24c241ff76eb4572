// Checks of a library's file made before the platform's loader maps it: the kinds of file that
// the loader mishandles are refused here with a message instead.
#pragma once

#include <string>

namespace ostrana::platform {

// False, with why, for a library built for another processor (which the loader reports as a
// missing file) or truncated (a segment ending beyond the file, which the loader touches while it
// relocates, dying of SIGBUS instead of failing). A file that cannot be read, or that is no
// library at all, passes: the loader reports those itself.
bool check_library_file(const std::string& path, std::string& why);

// The same truncation check for each library that the file at path needs and that the loader
// would take from the file's own search folders (its RUNPATH, or else its RPATH, with $ORIGIN
// expanded); false, with why naming that library, for a truncated one. Libraries already loaded
// or found elsewhere (the system folders) are left to the loader.
bool check_needed_libraries(const std::string& path, std::string& why);

} // namespace ostrana::platform
