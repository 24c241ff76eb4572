// Reading a whole file that must be a regular one, without ever waiting on what is not: a FIFO
// would wait for a writer, a device may never end.
#pragma once

#include <pembrix/regular_file.h>

#include <filesystem>
#include <string>

namespace pembrix::platform {

using pembrix::regular_read;

// What the path leads to (links followed) when that exists and is not a regular file: "a FIFO",
// "a socket", "a character device", "a block device", "a folder"; null for a regular file and for
// a path with nothing at it. Asks the file's status only, so it never waits.
const char* irregular_kind(const std::filesystem::path& path);

// The same for a file mode.
const char* irregular_kind(unsigned mode);

// Reads the file at path into bytes. A FIFO, a socket, a device or a folder is told from its
// status before it is opened, and an open never waits.
regular_read read_regular_file(const std::filesystem::path& path, std::string& bytes, int& error);

} // namespace pembrix::platform
