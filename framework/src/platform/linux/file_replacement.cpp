// pembrix::file_replacement on Linux: the destination found by following the target's links, the
// new file made beside it (new_files.h), its owner, permissions and attributes carried over
// (file_carry_over.h), then the rename, and the leftovers of ended writers removed
// (writer_names.h).
#include <pembrix/file_replacement.h>

#include "platform/linux/file_carry_over.h"
#include "platform/linux/file_mapping.h"
#include "platform/linux/new_files.h"
#include "platform/linux/replacement_stages.h"
#include "platform/linux/writer_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

namespace pembrix {

namespace {

// As many links as the kernel follows in one path.
constexpr int most_links = 40;

std::atomic<platform::before_move_hook> before_move{nullptr};

const char* kind_of(mode_t mode)
{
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

// The file the path names once its links are followed, the last one included when its file
// does not exist; 0 or the errno (ELOOP when the links loop). The parts are joined as they are,
// so that ".." in a link means what it means to the system.
int follow_links(std::filesystem::path path, std::filesystem::path& destination)
{
    for (int followed = 0; followed <= most_links; ++followed)
    {
        struct stat status = {};
        if (::lstat(path.c_str(), &status) != 0)
        {
            if (errno != ENOENT)
                return errno;
            destination = path;
            return 0;
        }
        if (!S_ISLNK(status.st_mode))
        {
            destination = path;
            return 0;
        }
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error)
            return error.value();
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return ELOOP;
}

} // namespace

struct file_replacement::state
{
    std::filesystem::path target;
    std::filesystem::path destination;
    std::filesystem::path path; // opens the new file again
    std::filesystem::path name; // the new file's own name, when it has one
    int file = -1;
    bool committed = false;
    // The descriptor whose lock keeps the target from other writers, and the file it locks.
    bool holding = false;
    int held = -1;
    dev_t held_device = 0;
    ino_t held_inode = 0;
    std::string failure;
    int error = 0;

    bool fail(int errno_value)
    {
        error = errno_value;
        failure = std::strerror(errno_value);
        return false;
    }

    bool in_use()
    {
        error = EWOULDBLOCK;
        failure = "in use: another open file holds its lock";
        return false;
    }

    bool refuse(const char* what)
    {
        error = 0;
        failure = std::string(what) + ", not a regular file";
        return false;
    }

    bool succeed()
    {
        error = 0;
        failure.clear();
        return true;
    }

    // The existing destination, when it is one: a regular file this process may write.
    bool check_destination(std::optional<struct stat>& existing)
    {
        struct stat status = {};
        if (::stat(destination.c_str(), &status) != 0)
        {
            if (errno == ENOENT)
                return true;
            return fail(errno);
        }
        if (!S_ISREG(status.st_mode))
            return refuse(kind_of(status.st_mode));
        existing = status;
        return true;
    }

    bool writable_destination()
    {
        // Opening without truncating changes nothing.
        const int fd = ::open(destination.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return fail(errno);
        ::close(fd);
        return true;
    }

    // Takes the lock of the file now at the destination, unless it is the one held already; true
    // when there is no file there. Opened for writing where allowed, so that an in-place copy can
    // go through the locked descriptor.
    bool lock_destination()
    {
        struct stat status = {};
        if (::stat(destination.c_str(), &status) != 0)
            return errno == ENOENT || fail(errno);
        // What is not a regular file is refused, never opened (opening a device may act on it).
        if (!S_ISREG(status.st_mode) || (held >= 0 && status.st_dev == held_device && status.st_ino == held_inode))
            return true;
        constexpr int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        int fd = ::open(destination.c_str(), O_RDWR | flags);
        for (const int access : {O_WRONLY, O_RDONLY})
            if (fd < 0 && errno == EACCES)
                fd = ::open(destination.c_str(), access | flags);
        if (fd < 0)
            return fail(errno);
        struct stat locked = {};
        const bool taken = platform::try_lock(fd, true) == 0;
        const int error_value = taken && ::fstat(fd, &locked) != 0 ? errno : 0;
        if (!taken || error_value != 0)
        {
            ::close(fd);
            return taken ? fail(error_value) : in_use();
        }
        release_hold();
        held = fd;
        held_device = locked.st_dev;
        held_inode = locked.st_ino;
        return true;
    }

    void release_hold()
    {
        if (held >= 0)
            ::close(held);
        held = -1;
    }

    bool take_over_identity(const std::optional<struct stat>& existing, bool& copied)
    {
        copied = false;
        if (!existing)
            return ::fchmod(file, platform::new_file_mode()) == 0 || fail(errno);
        const platform::file_identity identity{existing->st_uid, existing->st_gid, existing->st_mode & 07777U};
        if (const int error_value = platform::give_identity(file, identity))
        {
            if (error_value != EPERM)
                return fail(error_value);
            // Another user's file this process may write: the bytes go into it instead.
            copied = true;
            const int copy_error = platform::copy_into(file, destination, held);
            return copy_error == 0 || fail(copy_error);
        }
        platform::copy_extended_attributes(destination, file);
        return true;
    }

    bool move_onto_destination()
    {
        if (name.empty())
        {
            if (const int error_value = platform::name_unnamed_file(file, destination, name))
                return fail(error_value);
        }
        if (const auto hook = before_move.load())
            hook(destination);
        if (::rename(name.c_str(), destination.c_str()) != 0)
            return fail(errno);
        name.clear();
        // The rename reaches the disk with the folder's entries; failures are ignored: it is made
        // either way.
        const int folder = ::open(destination.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0)
        {
            ::fsync(folder);
            ::close(folder);
        }
        return true;
    }
};

file_replacement::file_replacement(const std::filesystem::path& target) : self_(std::make_unique<state>())
{
    std::error_code error;
    self_->target = std::filesystem::absolute(target, error);
    if (error)
        self_->target = target;
}

file_replacement::~file_replacement()
{
    if (!self_->name.empty())
        ::unlink(self_->name.c_str());
    if (self_->file >= 0)
        ::close(self_->file);
    self_->release_hold();
}

bool file_replacement::create()
{
    state& s = *self_;
    if (s.file >= 0)
        return s.fail(EBUSY);
    if (const int error = follow_links(s.target, s.destination))
        return s.fail(error);
    std::optional<struct stat> existing;
    // The rename would replace a file the user protected against writing.
    if (!s.check_destination(existing) || (existing && !s.writable_destination()))
        return false;
    s.file = platform::make_unnamed_file(s.destination.parent_path());
    if (s.file >= 0)
    {
        s.path = platform::reopening_path(s.file);
        // Without /proc the unnamed file cannot be opened again: a named one is made instead.
        struct stat status = {};
        if (::stat(s.path.c_str(), &status) == 0)
            return s.succeed();
        ::close(s.file);
        s.file = -1;
    }
    else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    {
        return s.fail(errno);
    }
    s.file = platform::make_named_file(s.destination, s.name);
    if (s.file < 0)
    {
        s.name.clear();
        return s.fail(errno);
    }
    s.path = s.name;
    return s.succeed();
}

bool file_replacement::hold_target()
{
    state& s = *self_;
    if (s.committed)
        return s.fail(EBADF);
    if (s.destination.empty())
    {
        if (const int error = follow_links(s.target, s.destination))
            return s.fail(error);
    }
    s.holding = true;
    return s.lock_destination() && s.succeed();
}

const std::filesystem::path& file_replacement::path() const
{
    return self_->path;
}

int file_replacement::descriptor() const
{
    return self_->file;
}

bool file_replacement::write(const char* bytes, std::int64_t size)
{
    state& s = *self_;
    if (s.file < 0 || s.committed || size <= 0)
        return s.fail(EINVAL);
    if (const int error = platform::extend_file(s.file, 0, size))
        return s.fail(error);
    if (const int error = platform::write_at(s.file, bytes, static_cast<std::size_t>(size), 0))
        return s.fail(error);
    return s.succeed();
}

bool file_replacement::commit()
{
    state& s = *self_;
    if (s.file < 0 || s.committed)
        return s.fail(EBADF);
    if (::fsync(s.file) != 0)
        return s.fail(errno);
    // Looked at again: the target may have changed since the new file was made.
    std::optional<struct stat> existing;
    bool copied = false;
    if (!s.check_destination(existing) || (s.holding && !s.lock_destination()) ||
        !s.take_over_identity(existing, copied))
        return false;
    if (!copied && !s.move_onto_destination())
        return false;
    // Whoever opens the path from now on finds the new file.
    s.release_hold();
    s.committed = true;
    platform::remove_leftovers(s.destination);
    return s.succeed();
}

const std::string& file_replacement::failure() const
{
    return self_->failure;
}

int file_replacement::error() const
{
    return self_->error;
}

namespace platform {

before_move_hook set_before_move_hook(before_move_hook hook)
{
    return before_move.exchange(hook);
}

} // namespace platform

} // namespace pembrix
