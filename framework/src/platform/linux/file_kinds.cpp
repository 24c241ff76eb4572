// File types told from stat's mode.
#include "platform/linux/file_kinds.h"

#include "platform/linux/regular_files.h"

#include <pembrix/file_kind.h>

namespace pembrix {

namespace platform {

std::string not_regular_text(mode_t mode)
{
    return std::string(irregular_kind(static_cast<unsigned>(mode))) + ", not a regular file";
}

} // namespace platform

std::string not_a_regular_file(const std::filesystem::path& path)
{
    const char* kind = platform::irregular_kind(path);
    return kind ? std::string(kind) + ", not a regular file" : std::string();
}

} // namespace pembrix
