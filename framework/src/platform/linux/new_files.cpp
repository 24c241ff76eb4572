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

// Readable and writable by the owner alone, whatever the umask: a file created 0600 under a
// umask of 0277 could not be opened again for writing.
int private_file(int file)
{
    if (file >= 0 && ::fchmod(file, 0600) != 0)
    {
        const int error = errno;
        ::close(file);
        errno = error;
        return -1;
    }
    return file;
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
            return private_file(file);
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
