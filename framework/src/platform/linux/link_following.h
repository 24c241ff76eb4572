// Where a path leads once its symbolic links are followed, as a replacement of the file there
// finds it: the last link is followed even when the file it names does not exist yet.
#pragma once

#include <filesystem>

namespace pembrix::platform {

// The file the path names once its links are followed, the last one included when its file does
// not exist; 0 or the errno (ELOOP when the links loop). The parts are joined as they are, so that
// ".." in a link means what it means to the system.
int follow_links(std::filesystem::path path, std::filesystem::path& destination);

} // namespace pembrix::platform
