// Reading a whole file that must be a regular one, without ever waiting on what is not: a FIFO
// would wait for a writer, a device may never end.
#pragma once

#include <filesystem>
#include <string>

namespace pembrix::platform {

enum class regular_read
{
    read,        // bytes hold the whole file
    not_regular, // something else is at the path (links followed); it was not read
    not_opened,  // the file could not be opened (error tells why: ENOENT when it is absent)
    failed,      // it was opened, but reading failed (error tells why)
};

// Reads the file at path into bytes. A FIFO, a socket, a device or a folder is told from its
// status before it is opened, and an open never waits.
regular_read read_regular_file(const std::filesystem::path& path, std::string& bytes, int& error);

} // namespace pembrix::platform
