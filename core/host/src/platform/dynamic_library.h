// Loading plug-in libraries: open by path, resolve a symbol, close. The platform's loader
// stands behind these three calls; on Linux that is dlopen (dynamic_library_linux.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrana::platform {

// Why the loader refused: a number for the logs and the loader's own text.
struct library_error
{
    std::uint32_t code = 0;
    std::string text;
};

// Loads the library by its path, as any library is loaded, with every symbol bound at once and
// none of its symbols offered to libraries loaded later, once it has been tried in a separate
// process (library_probe.h) and only when the file at the path is still the file tried. A
// relative path names the file in the working folder current at the call. A copy of that very
// file, or of its bytes (the same build), that the process holds already is handed back as it is;
// where the loader holds copies of earlier files that were at the path (ones it could not unload),
// found by where the path leads however it is spelled, the file is loaded beside them, or refused
// when it could only share their objects or be handed one of them. Null and the error on failure,
// a refusal of the trial included; warnings tell, naming the file, what the caller should know of
// a load that succeeded (how the trial's clean-up went wrong, an earlier copy kept beside it).
// Throws only when memory runs out.
void* open_library(const std::string& path, library_error& error, std::vector<std::string>& warnings);

// The address of an exported symbol, or null.
void* find_symbol(void* library, const char* name);

// Releases one load of the library; false and the error on failure.
bool close_library(void* library, library_error& error);

} // namespace ostrana::platform
