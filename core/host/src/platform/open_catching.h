// Opening a library whose static initialisers may throw, catching what they throw. Shared by the
// host's loader and the program that tries a plug-in in a separate process before the host loads
// it (probe/plugin_probe.cpp), which compiles this file into itself.
#pragma once

#include <optional>
#include <string>

namespace ostrana::platform {

// The name to give the loader for the file at path: the loader looks a name without a slash up in
// its folders, so such a path, a file of the working folder, is given as "./" and the path.
std::string loader_path(const std::string& path);

// dlopen of path (as loader_path gives it) with every symbol bound at once and none offered to
// libraries loaded later.
// Null with thrown holding the exception's text when an initialiser threw: the loader then keeps
// the library half-initialised and its own lock held by this thread, so only a process that ends
// at once may go on after that.
void* open_catching(const std::string& path, std::optional<std::string>& thrown);

// The text of the exception being handled (call inside a handler, or from a terminate handler
// with an exception pending).
std::string thrown_text();

} // namespace ostrana::platform
