// New files of a replacement, over open(O_TMPFILE), open(O_EXCL) and linkat through /proc.
#include "platform/linux/new_files.h"

#include "platform/linux/own_descriptors.h"
#include "platform/linux/writer_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <random>
#include <string>

namespace pembrix::platform {

namespace {

std::atomic<bool> unnamed_allowed{true};

// Closes a file, and removes it where it was made under a name (not empty); errno is kept.
void discard(int file, const std::filesystem::path& name)
{
    const int error = errno;
    if (!name.empty())
        ::unlink(name.c_str());
    ::close(file);
    errno = error;
}

// A new file that make(mode, name) opens (name: the path it made it at, empty for an unnamed one;
// -1 with errno set). Made readable and writable by its owner alone, it is given that mode again:
// the change gives a file made with less (a umask of 0277, a folder's default ACL) its owner's
// permissions, without which it could not be opened again for writing, and tells whether the file
// system lets its mode be changed. Where it does not, the file is made again with the bits it is to
// end with, within the limit; should the file system give it more than that (a folder's default
// ACL naming others), it is made private once more.
template <typename Make>
int new_file(Make make, std::filesystem::path& name, const lasting_mode& lasting)
{
    const int file = make(0600U, name);
    if (file < 0)
        return -1;
    struct stat status = {};
    if (::fstat(file, &status) != 0)
    {
        discard(file, name);
        return -1;
    }
    if (::fchmod(file, 0600) == 0)
        return file;
    if (!change_refused(errno))
    {
        discard(file, name);
        return -1;
    }
    const unsigned limit = lasting.limit ? lasting.limit(status.st_uid, status.st_gid) : 0777U;
    const unsigned bits = (lasting.bits | 0600U) & limit & 0777U;
    if (bits == 0600U)
        return file;
    discard(file, name);
    const int lasting_file = make(bits, name);
    if (lasting_file < 0)
        return -1;
    struct stat made = {};
    created_permissions permissions;
    if (::fstat(lasting_file, &made) == 0 && made.st_uid == status.st_uid && made.st_gid == status.st_gid &&
        permissions_of(lasting_file, permissions) == 0 &&
        within_exposure_limit(made.st_mode & 0777U, permissions.access_acl.has_value(), limit))
        return lasting_file;
    discard(lasting_file, name);
    return make(0600U, name);
}

std::filesystem::path fresh_path(const std::filesystem::path& target, const std::optional<writer_identity>& writer)
{
    static thread_local std::mt19937 random{std::random_device{}()};
    return target.parent_path() / fresh_replacement_name(target, writer, static_cast<uint32_t>(random()));
}

} // namespace

int make_unnamed_file(const std::filesystem::path& folder, const lasting_mode& mode)
{
    if (!unnamed_allowed.load())
    {
        errno = EOPNOTSUPP;
        return -1;
    }
    std::filesystem::path none;
    return new_file([&folder](unsigned bits, std::filesystem::path&) {
        return open_own(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, bits);
    }, none, mode);
}

int make_named_file(const std::filesystem::path& target, std::filesystem::path& name, const lasting_mode& mode)
{
    const auto writer = current_writer();
    return new_file([&](unsigned bits, std::filesystem::path& made) {
        for (;;)
        {
            made = fresh_path(target, writer);
            const int file = open_own(made.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, bits);
            if (file >= 0 || errno != EEXIST)
                return file;
        }
    }, name, mode);
}

int created_permissions_beside(const std::filesystem::path& target, created_permissions& permissions)
{
    const auto writer = current_writer();
    for (;;)
    {
        const std::filesystem::path name = fresh_path(target, writer);
        const int file = open_own(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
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
