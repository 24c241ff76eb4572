// Descriptors moved above the standard streams with fcntl(F_DUPFD_CLOEXEC, 3).
#include "platform/linux/own_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pembrix::platform {

int above_standard_streams(int descriptor) noexcept
{
    if (descriptor < 0 || descriptor > STDERR_FILENO)
        return descriptor;
    const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return moved;
}

int open_own(const char* path, int flags, mode_t mode) noexcept
{
    return above_standard_streams(::open(path, flags, mode));
}

} // namespace pembrix::platform
