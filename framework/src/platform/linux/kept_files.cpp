// Second names by link(2), which never replaces what is at the new name.
#include "platform/linux/kept_files.h"

#include "platform/linux/held_locks.h"
#include "platform/linux/link_following.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pembrix::platform {

namespace {

constexpr int most_names = 1000;

} // namespace

int keep_beside(const std::filesystem::path& path, const std::string& suffix, std::filesystem::path& kept)
{
    std::filesystem::path file;
    if (const int error = follow_links(path, file))
    {
        kept = path;
        kept += suffix;
        return error;
    }
    for (int number = 1; number <= most_names; ++number)
    {
        kept = file;
        kept += number == 1 ? suffix : suffix + "-" + std::to_string(number);
        if (::linkat(AT_FDCWD, file.c_str(), AT_FDCWD, kept.c_str(), 0) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
        // Already kept under that name (by a replacement killed before it could take its place).
        struct stat original = {};
        struct stat found = {};
        if (::stat(file.c_str(), &original) == 0 && ::lstat(kept.c_str(), &found) == 0 &&
            key_of(original) == key_of(found))
            return 0;
    }
    return EEXIST;
}

void forget_kept(const std::filesystem::path& kept)
{
    ::unlink(kept.c_str());
}

} // namespace pembrix::platform
