// Following symbolic links one by one with lstat and readlink, up to the kernel's count.
#include "platform/linux/link_following.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace pembrix::platform {

namespace {

// As many links as the kernel follows in one path.
constexpr int most_links = 40;

} // namespace

int follow_links(std::filesystem::path path, std::filesystem::path& destination)
{
    for (int followed = 0; followed <= most_links; ++followed)
    {
        struct stat status = {};
        if (::lstat(path.c_str(), &status) != 0)
        {
            if (errno != ENOENT)
                return errno;
            destination = path;
            return 0;
        }
        if (!S_ISLNK(status.st_mode))
        {
            destination = path;
            return 0;
        }
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error)
            return error.value();
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return ELOOP;
}

} // namespace pembrix::platform
