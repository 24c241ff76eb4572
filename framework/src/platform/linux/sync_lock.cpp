// The lock file of a sync: open with O_CREAT, then flock(LOCK_EX), waiting.
#include "platform/linux/sync_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pembrix::platform {

sync_lock::sync_lock(const std::filesystem::path& path)
{
    // What is not a regular file is never opened: opening may act on a device.
    struct stat status = {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    {
        failure_ = "not a regular file";
        return;
    }
    constexpr int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    file_ = ::open(path.c_str(), O_RDWR | O_CREAT | flags, 0666);
    // Another user's lock file this process may only read still locks (flock needs no access).
    if (file_ < 0 && errno == EACCES)
        file_ = ::open(path.c_str(), O_RDONLY | flags);
    if (file_ < 0)
    {
        failure_ = std::strerror(errno);
        return;
    }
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
