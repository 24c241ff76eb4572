// Loading plug-in libraries: open by path, resolve a symbol, close. The platform's loader
// stands behind these three calls; on Linux that is dlopen (dynamic_library_linux.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace ostrana::platform {

// Why the loader refused: a number for the logs and the loader's own text.
struct library_error
{
    std::uint32_t code = 0;
    std::string text;
};

// Loads the library by its path, as any library is loaded, with every symbol bound at once and
// none of its symbols offered to libraries loaded later, once it has been tried in a separate
// process (library_probe.h) and only when the file at the path is still the file tried. Null
// and the error on failure, a refusal of the trial included; warning tells, naming the file, how
// the trial's clean-up went wrong when it did (the file loads all the same), and is empty
// otherwise. Throws only when memory runs out.
void* open_library(const std::string& path, library_error& error, std::string& warning);

// The address of an exported symbol, or null.
void* find_symbol(void* library, const char* name);

// Releases one load of the library; false and the error on failure.
bool close_library(void* library, library_error& error);

} // namespace ostrana::platform
