// New files of a replacement, over open(O_TMPFILE), open(O_EXCL) and linkat through /proc.
#include "platform/linux/new_files.h"

#include "platform/linux/writer_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>

namespace pembrix::platform {

namespace {

std::atomic<bool> unnamed_allowed{true};

// Readable and writable by the owner alone. Made so, the file needs no change of mode (which a
// file system that keeps none would refuse); made with less (a umask of 0277, a folder's default
// ACL), it is given them, as a file without its owner's write permission could not be opened again
// for writing, unless the file system refuses. A file made under a name (not empty) is removed
// again when this fails.
int private_file(int file, const std::filesystem::path& name = {})
{
    if (file < 0)
        return -1;
    struct stat status = {};
    int error = 0;
    if (::fstat(file, &status) != 0)
        error = errno;
    else if ((status.st_mode & 07777U) != 0600U && ::fchmod(file, 0600) != 0 && !change_refused(errno))
        error = errno;
    if (error == 0)
        return file;
    if (!name.empty())
        ::unlink(name.c_str());
    ::close(file);
    errno = error;
    return -1;
}

std::filesystem::path fresh_path(const std::filesystem::path& target, const std::optional<writer_identity>& writer)
{
    static thread_local std::mt19937 random{std::random_device{}()};
    return target.parent_path() / fresh_replacement_name(target, writer, static_cast<uint32_t>(random()));
}

} // namespace

int make_unnamed_file(const std::filesystem::path& folder)
{
    if (!unnamed_allowed.load())
    {
        errno = EOPNOTSUPP;
        return -1;
    }
    return private_file(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
}

int make_named_file(const std::filesystem::path& target, std::filesystem::path& name)
{
    const auto writer = current_writer();
    for (;;)
    {
        name = fresh_path(target, writer);
        const int file = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (file >= 0 || errno != EEXIST)
            return private_file(file, name);
    }
}

int created_permissions_beside(const std::filesystem::path& target, created_permissions& permissions)
{
    const auto writer = current_writer();
    for (;;)
    {
        const std::filesystem::path name = fresh_path(target, writer);
        const int file = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
        if (file < 0 && errno == EEXIST)
            continue;
        if (file < 0)
            return errno;
        const int error = permissions_of(file, permissions);
        ::unlink(name.c_str());
        ::close(file);
        return error;
    }
}

int name_unnamed_file(int file, const std::filesystem::path& target, std::filesystem::path& name)
{
    const auto writer = current_writer();
    const std::filesystem::path self = reopening_path(file);
    for (;;)
    {
        name = fresh_path(target, writer);
        // Through /proc, which any process may do (the file was made unnamed only where that path
        // opens it).
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
}

std::filesystem::path reopening_path(int file)
{
    return "/proc/self/fd/" + std::to_string(file);
}

bool allow_unnamed_files(bool allowed)
{
    return unnamed_allowed.exchange(allowed);
}

} // namespace pembrix::platform
