// The log file's stream: a stream of the C library over functions of ours (fopencookie), which
// write through a descriptor checked to lead to the log file still.
#include "log_file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

namespace pembrix {
namespace {

struct log_file
{
    std::string path;
    int descriptor = -1;
    dev_t device = 0;
    ino_t inode = 0;
};

bool open_descriptor(log_file& file)
{
    const int descriptor = ::open(file.path.c_str(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0644);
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

bool leads_to_file(const log_file& file)
{
    struct stat status = {};
    return file.descriptor >= 0 && ::fstat(file.descriptor, &status) == 0 && status.st_dev == file.device &&
           status.st_ino == file.inode;
}

// What cannot be written (a full disk, a file that cannot be opened again) is dropped, as a log
// does, rather than fail the program: the stream is told it was written.
ssize_t write_records(void* cookie, const char* data, std::size_t size)
{
    log_file& file = *static_cast<log_file*>(cookie);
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
    const log_file* file = static_cast<log_file*>(cookie);
    if (leads_to_file(*file))
        ::close(file->descriptor);
    delete file;
    return 0;
}

[[noreturn]] void throw_open_failure(const std::string& path, int error)
{
    throw std::runtime_error("Failed opening file " + path + " for writing: " + std::strerror(error));
}

} // namespace

std::FILE* open_log_file(const std::string& path, bool truncate)
{
    spdlog::details::os::create_dir(spdlog::details::os::dir_name(path));
    if (truncate)
    {
        const int emptied = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        if (emptied < 0)
            throw_open_failure(path, errno);
        ::close(emptied);
    }
    auto* file = new log_file{path};
    if (!open_descriptor(*file))
    {
        const int error = errno;
        delete file;
        throw_open_failure(path, error);
    }
    std::FILE* stream = ::fopencookie(file, "a", cookie_io_functions_t{nullptr, write_records, nullptr, close_file});
    if (!stream)
    {
        ::close(file->descriptor);
        delete file;
        throw std::bad_alloc();
    }
    return stream;
}

} // namespace pembrix
