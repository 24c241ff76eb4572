// The lock file of a sync: opened, or made with O_EXCL when absent, then flock(LOCK_EX), waiting.
#include "platform/linux/sync_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pembrix::platform {

namespace {

constexpr int open_flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// How many times an absent lock file is made, when another process makes it in between.
constexpr int most_attempts = 3;

// The existing lock file; another user's that this process may only read still locks (flock needs
// no access).
int open_existing(const std::filesystem::path& path)
{
    const int file = ::open(path.c_str(), O_RDWR | open_flags);
    return file < 0 && errno == EACCES ? ::open(path.c_str(), O_RDONLY | open_flags) : file;
}

// Opens the lock file, making it when absent, or -1 with the reason. It is only ever made with
// O_EXCL, which makes nothing through a symbolic link: a link whose file does not exist is refused
// rather than followed to make the file it names.
int open_lock_file(const std::filesystem::path& path, std::string& failure)
{
    for (int attempt = 0; attempt < most_attempts; ++attempt)
    {
        int file = open_existing(path);
        if (file >= 0)
            return file;
        if (errno != ENOENT)
            break;
        file = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | open_flags, 0666);
        if (file >= 0)
            return file;
        if (errno != EEXIST)
            break;
        struct stat status = {};
        if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
        {
            failure = "a symbolic link to a file that does not exist";
            return -1;
        }
        // Made by another process in between: opened again.
    }
    failure = std::strerror(errno);
    return -1;
}

} // namespace

sync_lock::sync_lock(const std::filesystem::path& path)
{
    // What is not a regular file is never opened: opening may act on a device.
    struct stat status = {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    {
        failure_ = "not a regular file";
        return;
    }
    file_ = open_lock_file(path, failure_);
    if (file_ < 0)
        return;
    if (::fstat(file_, &status) != 0 || !S_ISREG(status.st_mode))
    {
        failure_ = "not a regular file";
        ::close(file_);
        file_ = -1;
        return;
    }
    int result = 0;
    do
        result = ::flock(file_, LOCK_EX);
    while (result != 0 && errno == EINTR);
    // Any other failure means a file system without such locks (or one that keeps them only for
    // files open for writing): nothing then tells who else syncs, and the sync goes on, as the
    // file devices of this library do.
}

sync_lock::~sync_lock()
{
    // Closing the only descriptor of the lock file releases its lock.
    if (file_ >= 0)
        ::close(file_);
}

} // namespace pembrix::platform
