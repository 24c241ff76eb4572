// File types told from stat's mode.
#include "platform/linux/file_kinds.h"

#include <pembrix/file_kind.h>

#include <sys/stat.h>

namespace pembrix {

namespace platform {

namespace {

const char* kind_of(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

} // namespace

std::string not_regular_text(mode_t mode)
{
    return std::string(kind_of(mode)) + ", not a regular file";
}

} // namespace platform

std::string not_a_regular_file(const std::filesystem::path& path)
{
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return {};
    return platform::not_regular_text(status.st_mode);
}

} // namespace pembrix
