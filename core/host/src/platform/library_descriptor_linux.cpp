// Linux: a library file opened once and reached through /proc/<pid>/fd/<n>. The process id is
// written rather than "self", so that the name means the same file to another process reading
// this one's libraries (a symbolizer run for a sanitizer report).
#include "platform/library_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ostrana::platform {

namespace {

file_id identity(const struct stat& status)
{
    return {status.st_dev, status.st_ino};
}

} // namespace

std::string descriptor_name(int fd)
{
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
}

library_descriptor::library_descriptor(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY))
{
    if (fd_ < 0)
    {
        open_error_ = errno;
        return;
    }
    struct stat opened {};
    if (::fstat(fd_, &opened) != 0)
        return;
    stamp_ = file_stamp {identity(opened), opened.st_size, {opened.st_mtim.tv_sec, opened.st_mtim.tv_nsec},
                         {opened.st_ctim.tv_sec, opened.st_ctim.tv_nsec}};
    struct stat named {};
    named_ = ::stat(descriptor_name(fd_).c_str(), &named) == 0 && identity(named) == stamp_->id;
}

library_descriptor::~library_descriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace ostrana::platform
