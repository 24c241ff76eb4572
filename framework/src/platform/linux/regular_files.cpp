// Whole regular files read with open/fstat/read, the open non-blocking.
#include "platform/linux/regular_files.h"

#include "platform/linux/own_descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace pembrix::platform {

const char* irregular_kind(unsigned mode)
{
    if (S_ISREG(mode))
        return nullptr;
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

const char* irregular_kind(const std::filesystem::path& path)
{
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0)
        return nullptr;
    return irregular_kind(status.st_mode);
}

regular_read read_regular_file(const std::filesystem::path& path, std::string& bytes, int& error)
{
    bytes.clear();
    error = 0;
    // Told before the open, which may act on a device or a FIFO's writer.
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0)
    {
        error = errno;
        return regular_read::not_opened;
    }
    if (!S_ISREG(status.st_mode))
        return regular_read::not_regular;
    const int file = open_own(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
    {
        error = errno;
        return regular_read::not_opened;
    }
    // Something else may have been put at the path since it was looked at.
    regular_read outcome = regular_read::read;
    if (::fstat(file, &status) != 0)
    {
        error = errno;
        outcome = regular_read::failed;
    }
    else if (!S_ISREG(status.st_mode))
    {
        outcome = regular_read::not_regular;
    }
    std::array<char, 1 << 16> buffer{};
    while (outcome == regular_read::read)
    {
        const ssize_t count = ::read(file, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
        {
            error = errno;
            outcome = regular_read::failed;
        }
        else if (count == 0)
        {
            break;
        }
        else
        {
            bytes.append(buffer.data(), static_cast<std::size_t>(count));
        }
    }
    ::close(file);
    if (outcome != regular_read::read)
        bytes.clear();
    return outcome;
}

} // namespace pembrix::platform
