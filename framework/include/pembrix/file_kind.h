// What lies at a path that is not a regular file, told from its status without opening it: an open
// of a FIFO waits for a writer, and an open of a device may act on it.
#pragma once

#include <pembrix/export.h>

#include <filesystem>
#include <string>

namespace pembrix {

// Why what the path leads to (its links followed) is not a regular file: "a FIFO, not a regular
// file", likewise "a folder", "a character device", "a block device", "a socket"; "" for a regular
// file and where nothing can be found (a missing file, a link whose file does not exist).
PEMBRIX_API std::string not_a_regular_file(const std::filesystem::path& path);

} // namespace pembrix
