// File-system steps of replacing a file, over the POSIX calls.
#include "file_replacement.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace qvt {
namespace {

// A descriptor closed on every path.
class descriptor
{
public:
    explicit descriptor(int fd) : fd_(fd) {}
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now, reporting a failure (a write the disk refused may only show here).
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

descriptor open_file(const std::filesystem::path& file, int flags)
{
    int fd = -1;
    do
        fd = ::open(file.c_str(), flags | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return descriptor(fd);
}

bool write_all(int fd, const char* bytes, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

bool writable_or_absent(const std::filesystem::path& file)
{
    // Opening without truncating changes nothing; non-blocking, so that a pipe does not wait for
    // a reader.
    descriptor fd = open_file(file, O_WRONLY | O_NONBLOCK);
    return fd || errno == ENOENT;
}

bool sync_file(const std::filesystem::path& file)
{
    descriptor fd = open_file(file, O_WRONLY);
    return fd && ::fsync(fd.get()) == 0 && fd.close();
}

void sync_folder(const std::filesystem::path& folder)
{
    descriptor fd = open_file(folder.empty() ? std::filesystem::path(".") : folder, O_RDONLY | O_DIRECTORY);
    if (fd)
        ::fsync(fd.get());
}

std::optional<file_identity> identity_of(const std::filesystem::path& file)
{
    struct stat status = {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return file_identity{status.st_uid, status.st_gid, status.st_mode & 07777U};
}

bool give_identity(const std::filesystem::path& file, const file_identity& identity)
{
    struct stat status = {};
    if (::stat(file.c_str(), &status) != 0)
        return false;
    // Changing the owner may clear set-id bits: the mode comes after it.
    if ((status.st_uid != identity.owner || status.st_gid != identity.group) &&
        ::chown(file.c_str(), identity.owner, identity.group) != 0)
        return false;
    return ::chmod(file.c_str(), identity.mode) == 0;
}

bool copy_into(const std::filesystem::path& source, const std::filesystem::path& target)
{
    descriptor in = open_file(source, O_RDONLY);
    // Not emptied yet: the old bytes stay until the disk has room for the new ones.
    descriptor out = open_file(target, O_WRONLY);
    struct stat status = {};
    if (!in || !out || ::fstat(in.get(), &status) != 0)
        return false;
    if (status.st_size > 0 && ::posix_fallocate(out.get(), 0, status.st_size) != 0)
        return false;
    std::array<char, 1 << 16> buffer{};
    for (;;)
    {
        const ssize_t count = ::read(in.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            break;
        if (!write_all(out.get(), buffer.data(), static_cast<std::size_t>(count)))
            return false;
    }
    return ::ftruncate(out.get(), status.st_size) == 0 && ::fsync(out.get()) == 0 && out.close();
}

} // namespace qvt
