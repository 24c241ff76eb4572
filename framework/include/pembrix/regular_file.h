// Reading a whole file that must be a regular one, for callers that take a file by path: what is
// not (a FIFO, a socket, a device, a folder) is told from its status and never opened or waited on.
#pragma once

#include <pembrix/export.h>

#include <filesystem>
#include <string>

namespace pembrix {

enum class regular_read
{
    read,        // bytes hold the whole file
    not_regular, // something else is at the path (links followed); it was not read
    not_opened,  // the file could not be opened (error tells why: ENOENT when it is absent)
    failed,      // it was opened, but reading failed (error tells why)
};

// Reads the file at path into bytes (emptied unless the whole file was read); error is the
// system's error number for not_opened and failed, 0 otherwise.
PEMBRIX_API regular_read read_regular_file(const std::filesystem::path& path, std::string& bytes, int& error);

// What the path leads to (links followed) when that exists and is not a regular file: "a FIFO",
// "a socket", "a character device", "a block device", "a folder"; null for a regular file and for
// a path with nothing at it.
PEMBRIX_API const char* irregular_file_kind(const std::filesystem::path& path);

// The same for a file mode (stat's st_mode), for callers that already hold the file's status.
PEMBRIX_API const char* irregular_file_kind(unsigned mode);

} // namespace pembrix
