// The log file's stream: a stream of the C library over functions of ours (fopencookie), which
// write through a descriptor checked to lead to the log file still.
#include "log_file_sink.h"

#include "platform/linux/own_descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

namespace pembrix {
namespace {

bool open_descriptor(log_file_target& file)
{
    const int descriptor = platform::open_own(file.path.c_str(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0)
    {
        ::close(descriptor);
        return false;
    }
    file.descriptor = descriptor;
    file.device = status.st_dev;
    file.inode = status.st_ino;
    return true;
}

bool leads_to_file(const log_file_target& file)
{
    struct stat status = {};
    return file.descriptor >= 0 && ::fstat(file.descriptor, &status) == 0 && status.st_dev == file.device &&
           status.st_ino == file.inode;
}

// What cannot be written (a full disk, a file that cannot be opened again) is dropped, as a log
// does, rather than fail the program: the stream is told it was written.
ssize_t write_records(void* cookie, const char* data, std::size_t size)
{
    log_file_target& file = *static_cast<log_file_target*>(cookie);
    if (!leads_to_file(file))
    {
        // The number may be the program's by now: it is never written or closed here.
        file.descriptor = -1;
        open_descriptor(file);
    }
    std::size_t left = size;
    while (file.descriptor >= 0 && left > 0)
    {
        const ssize_t written = ::write(file.descriptor, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return static_cast<ssize_t>(size);
}

int close_file(void* cookie)
{
    log_file_target& file = *static_cast<log_file_target*>(cookie);
    if (leads_to_file(file))
        ::close(file.descriptor);
    file.descriptor = -1;
    return 0;
}

[[noreturn]] void throw_open_failure(const std::string& path, int error)
{
    throw std::runtime_error("Failed opening file " + path + " for writing: " + std::strerror(error));
}

} // namespace

std::FILE* open_log_file(log_file_target& target, bool truncate)
{
    const std::string& path = target.path;
    spdlog::details::os::create_dir(spdlog::details::os::dir_name(path));
    if (truncate)
    {
        const int emptied = platform::open_own(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        if (emptied < 0)
            throw_open_failure(path, errno);
        ::close(emptied);
    }
    if (!open_descriptor(target))
        throw_open_failure(path, errno);
    std::FILE* stream = ::fopencookie(&target, "a", cookie_io_functions_t{nullptr, write_records, nullptr, close_file});
    if (!stream)
    {
        ::close(target.descriptor);
        target.descriptor = -1;
        throw std::bad_alloc();
    }
    return stream;
}

} // namespace pembrix
