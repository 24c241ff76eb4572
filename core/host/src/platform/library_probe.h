// Trying a library in a separate process before loading it: its static initialisers run there
// first, so that one that throws, crashes or ends its process refuses the file instead of leaving
// this process's loader locked for good, or ending this process.
#pragma once

#include <string>

namespace ostrana::platform {

// Loads the library once in the probe program beside the core library and waits for it, however
// long the initialisers take. True when the loader returned there (the file loaded, or the loader
// refused it, as it will here). False, with why naming the file, when an initialiser threw (why
// gives what), the probe ended by a signal (named) or otherwise before the loader returned, or the
// probe could not be started (the program missing beside the core library, among others).
bool probe_library(const std::string& path, std::string& why);

} // namespace ostrana::platform
