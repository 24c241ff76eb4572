// pembrix::file_replacement on Linux: the destination found by following the target's links, the
// target's lock held (held_locks.h), the leftovers of ended writers removed (writer_names.h), the
// new file made beside it (new_files.h), its owner, permissions and attributes carried over, or
// those of a plain create for a new target (file_carry_over.h), then the rename.
#include <pembrix/file_replacement.h>
#include <pembrix/log_stream.h>
#include <pembrix/logger_registry.h>

#include "platform/linux/file_carry_over.h"
#include "platform/linux/file_kinds.h"
#include "platform/linux/file_mapping.h"
#include "platform/linux/held_locks.h"
#include "platform/linux/link_following.h"
#include "platform/linux/new_files.h"
#include "platform/linux/own_descriptors.h"
#include "platform/linux/replacement_stages.h"
#include "platform/linux/writer_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

namespace pembrix {

namespace {

// How many times a commit looks again at a target that a file put there in the last instant
// changed, before it gives up.
constexpr int most_commit_attempts = 3;

// Every open of the target: never as a controlling terminal, never waiting.
constexpr int open_flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

std::atomic<platform::before_move_hook> before_move{nullptr};

std::optional<platform::file_key> key_of(const std::optional<struct stat>& status)
{
    if (!status)
        return std::nullopt;
    return platform::key_of(*status);
}

// A descriptor of the target on which to hold its lock: open for reading only, for writing only
// where this process may not read it. Nothing is written through it.
int open_for_lock(const std::filesystem::path& path)
{
    const int fd = platform::open_own(path.c_str(), O_RDONLY | open_flags);
    return fd < 0 && errno == EACCES ? platform::open_own(path.c_str(), O_WRONLY | open_flags) : fd;
}

// Whether renameat2 fails because the file system or the kernel lacks the flag asked.
bool rename_flag_unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

enum class move_outcome
{
    moved,
    // A file was put at the destination in the last instant: it is looked at again.
    changed,
};

} // namespace

struct file_replacement::state
{
    std::filesystem::path target;
    std::filesystem::path destination;
    std::filesystem::path path; // opens the new file again
    std::filesystem::path name; // the new file's own name, when it has one
    int file = -1;
    bool committed = false;
    // The descriptor whose lock keeps the target from other writers, the file it locks, and
    // whether this process lists it as held (held_locks.h).
    bool holding = false;
    int held = -1;
    platform::file_key held_key;
    bool held_listed = false;
    // The file create() (or a commit) checked and accepted at the destination; none when there was
    // none. Any other found there is checked before it is replaced.
    std::optional<platform::file_key> accepted;
    target_check check;
    bool refused_here = false;
    // The last refusal was of a path that led to another file than the one just looked at.
    bool path_moved = false;
    std::string failure;
    int error = 0;
    // What the new file could not take over of the identity of the file it replaced, told once it
    // has replaced it.
    std::string identity_lost;

    bool fail(int errno_value)
    {
        error = errno_value;
        failure = std::strerror(errno_value);
        refused_here = false;
        path_moved = false;
        return false;
    }

    bool in_use(bool held_here)
    {
        error = EWOULDBLOCK;
        failure = "in use: another open file holds its lock";
        refused_here = held_here;
        path_moved = false;
        return false;
    }

    bool refuse(std::string what)
    {
        error = 0;
        failure = std::move(what);
        refused_here = false;
        path_moved = false;
        return false;
    }

    // Another file was put at the destination while the one found there was being locked.
    bool moved_meanwhile()
    {
        refuse("the file at it changed meanwhile");
        path_moved = true;
        return false;
    }

    bool succeed()
    {
        error = 0;
        failure.clear();
        refused_here = false;
        path_moved = false;
        return true;
    }

    // The existing destination, when it is one: a regular file.
    bool check_destination(std::optional<struct stat>& existing)
    {
        existing.reset();
        struct stat status = {};
        if (::stat(destination.c_str(), &status) != 0)
        {
            if (errno == ENOENT)
                return true;
            return fail(errno);
        }
        if (!S_ISREG(status.st_mode))
            return refuse(platform::not_regular_text(status.st_mode));
        existing = status;
        return true;
    }

    // A path that opens the file the checks are about: the locked file itself, through the
    // descriptor that holds its lock, whatever has been put at the destination since; the
    // destination when nothing is held.
    std::filesystem::path checked_path() const
    {
        return held >= 0 ? platform::reopening_path(held) : destination;
    }

    // Asked of the system rather than found by opening the file for writing, which others see (a
    // read lease broken, a watcher told of a write).
    bool writable(const std::filesystem::path& file)
    {
        return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0 || fail(errno);
    }

    bool passes_caller_check()
    {
        if (!check)
            return true;
        std::string reason;
        try
        {
            reason = check(checked_path());
        }
        catch (...)
        {
            // A check that cannot tell does not let the file be replaced.
            return refuse("the check of the file failed");
        }
        return reason.empty() || refuse(std::move(reason));
    }

    // A rename cannot replace another user's file in a folder whose sticky bit keeps it to its
    // owner; the file is never written in place instead, which a process killed part-way would
    // leave half old and half new.
    bool replaceable(const struct stat& existing)
    {
        struct stat folder = {};
        if (::stat(destination.parent_path().c_str(), &folder) != 0)
            return fail(errno);
        return platform::replaceable_in_folder(folder, existing) ||
               refuse("it belongs to another user, and the sticky bit of its folder lets only its owner replace it");
    }

    // The checks a file at the destination passes before it may be replaced, its lock taken first
    // when the target is held; the file is then the accepted one. A held file is checked through
    // the descriptor that holds its lock, never by the path again, so that what is checked is what
    // is locked and, at the commit, replaced.
    bool accept(const std::optional<struct stat>& existing)
    {
        if (existing && !holding && !writable(destination))
            return false;
        if (existing && !replaceable(*existing))
            return false;
        if (holding && !hold(existing))
            return false;
        if (existing && holding && !writable(checked_path()))
            return false;
        if (existing && !passes_caller_check())
            return false;
        accepted = key_of(existing);
        return true;
    }

    // Takes the lock of the file now at the destination, which must be the existing one found
    // there (or none).
    bool hold(const std::optional<struct stat>& existing)
    {
        if (!lock_destination())
            return false;
        if (existing && (held < 0 || held_key != *key_of(existing)))
            return moved_meanwhile();
        return true;
    }

    // Takes the lock of the file now at the destination, unless it is the one held already; true
    // when there is no file there.
    bool lock_destination()
    {
        struct stat status = {};
        if (::stat(destination.c_str(), &status) != 0)
            return errno == ENOENT || fail(errno);
        // What is not a regular file is refused, never opened (opening a device may act on it).
        const platform::file_key key = platform::key_of(status);
        if (!S_ISREG(status.st_mode) || (held >= 0 && key == held_key))
            return true;
        const int fd = open_for_lock(destination);
        if (fd < 0)
            return fail(errno);
        // What the open found must be what was looked at: another file (the held one among them,
        // whose lock would seem taken by another replacement of this process) is not locked.
        struct stat opened = {};
        if (::fstat(fd, &opened) != 0 || platform::key_of(opened) != key)
        {
            ::close(fd);
            return moved_meanwhile();
        }
        platform::file_key locked;
        bool held_here = false;
        if (const int error_value = platform::take_listed_lock(fd, locked, held_here))
        {
            ::close(fd);
            return error_value == EWOULDBLOCK ? in_use(held_here) : fail(error_value);
        }
        release_hold();
        held = fd;
        held_key = locked;
        held_listed = true;
        return true;
    }

    void release_hold()
    {
        if (held >= 0 && held_listed)
            platform::release_listed_lock(held, held_key);
        else if (held >= 0)
            ::close(held);
        held = -1;
        held_listed = false;
    }

    // The bits the new file is to end with, should the file system not let them be changed once it
    // is made: the existing file's, held to what it let others do while the new one is written
    // (its access ACL is looked at only then), or a plain create's.
    platform::lasting_mode lasting_mode_of(const std::optional<struct stat>& existing) const
    {
        platform::lasting_mode mode;
        if (!existing)
            return mode;
        const platform::file_identity replaced = platform::identity_of(*existing);
        mode.bits = replaced.mode & 0777U;
        mode.limit = [replaced, acl_of = checked_path()](unsigned owner, unsigned group) {
            return platform::exposure_limit(replaced, platform::may_have_access_acl(acl_of), owner, group);
        };
        return mode;
    }

    // The new file takes the owner, group, permissions and attributes of the file it replaces, as
    // far as this process and the file system let it: what they refuse it goes without, and the
    // replacement says so once made (another user's file this process may write, and its
    // attributes this process may not read; a file system that refuses chmod). The file is never
    // written in place instead: a process killed part-way would leave it half old and half new.
    bool take_over_identity(const std::optional<struct stat>& existing)
    {
        identity_lost.clear();
        if (!existing)
            return take_created_permissions();
        const platform::file_identity identity = platform::identity_of(*existing);
        if (const int error_value = platform::give_identity(file, identity))
            return fail(error_value);
        const auto attributes_lost = platform::copy_extended_attributes(checked_path(), file);
        const auto given = platform::identity_of(file);
        if (!given)
            return fail(errno);
        identity_lost = platform::identity_changes(identity, *given, attributes_lost);
        return true;
    }

    // A new target gets what a plain create gives in its folder (the folder's default ACL, or the
    // umask), asked of the kernel rather than worked out here; given only now, so that the file
    // stays private while it is written.
    bool take_created_permissions()
    {
        platform::created_permissions permissions;
        if (const int error_value = platform::created_permissions_beside(destination, permissions))
            return fail(error_value);
        const int error_value = platform::give_permissions(file, permissions);
        return error_value == 0 || fail(error_value);
    }

    // One look at the target and, when what is there passes, the new file put in its place.
    bool commit_attempt(move_outcome& outcome)
    {
        std::filesystem::path now;
        if (const int error_value = platform::follow_links(target, now))
            return fail(error_value);
        // The new file was made beside the file the links led to, and goes nowhere else.
        if (now != destination)
            return refuse("its symbolic links changed meanwhile");
        std::optional<struct stat> existing;
        if (!check_destination(existing))
            return false;
        if (key_of(existing) != accepted ? !accept(existing) : holding && !hold(existing))
        {
            // Another file was put there while it was being locked: looked at again.
            if (!path_moved)
                return false;
            outcome = move_outcome::changed;
            return true;
        }
        if (!take_over_identity(existing))
            return false;
        return move_onto_destination(outcome);
    }

    // Renames the new file onto the destination: where the file system allows, only onto nothing
    // when nothing was accepted there, and otherwise in exchange for the accepted file, so that a
    // file put there in the last instant is never replaced unchecked.
    bool move_onto_destination(move_outcome& outcome)
    {
        if (name.empty())
        {
            if (const int error_value = platform::name_unnamed_file(file, destination, name))
                return fail(error_value);
        }
        if (const auto hook = before_move.load())
            hook(destination);
        const unsigned flags = accepted ? RENAME_EXCHANGE : RENAME_NOREPLACE;
        if (::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, destination.c_str(), flags) == 0)
            return accepted ? settle_exchange(outcome) : moved(outcome);
        if ((accepted && errno == ENOENT) || (!accepted && errno == EEXIST))
        {
            outcome = move_outcome::changed;
            return true;
        }
        if (!rename_flag_unsupported(errno))
            return fail(errno);
        if (::rename(name.c_str(), destination.c_str()) != 0)
            return fail(errno);
        return moved(outcome);
    }

    // Whether the name holds the new file.
    bool new_file_at(const std::filesystem::path& at) const
    {
        struct stat own = {};
        struct stat found = {};
        return ::fstat(file, &own) == 0 && ::lstat(at.c_str(), &found) == 0 &&
               platform::key_of(own) == platform::key_of(found);
    }

    // The file the new one took the place of now has the new file's name: the accepted file goes,
    // any other (put there in the last instant) goes back to be looked at. Only the accepted file
    // is ever removed, and only the new file is ever renamed over another.
    bool settle_exchange(move_outcome& outcome)
    {
        struct stat swapped = {};
        if (::lstat(name.c_str(), &swapped) == 0 && platform::key_of(swapped) == *accepted)
        {
            // Should this fail, the old file stays under the writer's name, a leftover that goes
            // with a later replacement once this process has ended.
            ::unlink(name.c_str());
            return moved(outcome);
        }
        if (::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE) != 0)
        {
            // The other file goes back over the new one, which keeps only this object's descriptor
            // (a commit fails from then on: it cannot be named again). Should that fail too, the
            // other file keeps the writer's name: either way that name is not the new file's any
            // more, and this object must not remove it.
            const int exchange_error = errno;
            const bool back = new_file_at(destination) && ::rename(name.c_str(), destination.c_str()) == 0;
            name.clear();
            if (!back)
                return fail(exchange_error);
        }
        else if (!new_file_at(name))
        {
            // The destination was given another file between the two exchanges: that file has the
            // writer's name now, and is not this object's to remove.
            name.clear();
            return moved_meanwhile();
        }
        outcome = move_outcome::changed;
        return true;
    }

    bool moved(move_outcome& outcome)
    {
        name.clear();
        // The rename reaches the disk with the folder's entries; failures are ignored: it is made
        // either way.
        const int folder =
            platform::open_own(destination.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0)
        {
            ::fsync(folder);
            ::close(folder);
        }
        outcome = move_outcome::moved;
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
    if (const int error = platform::follow_links(s.target, s.destination))
        return s.fail(error);
    std::optional<struct stat> existing;
    // The rename would replace a file the user protected against writing.
    if (!s.check_destination(existing) || !s.accept(existing))
        return false;
    // Before this writer takes its disk space: a leftover of a writer killed part-way may fill the
    // disk.
    platform::remove_leftovers(s.destination);
    const platform::lasting_mode mode = s.lasting_mode_of(existing);
    s.file = platform::make_unnamed_file(s.destination.parent_path(), mode);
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
    s.file = platform::make_named_file(s.destination, s.name, mode);
    if (s.file < 0)
    {
        s.name.clear();
        return s.fail(errno);
    }
    s.path = s.name;
    return s.succeed();
}

void file_replacement::check_targets_with(target_check check)
{
    self_->check = std::move(check);
}

bool file_replacement::hold_target()
{
    state& s = *self_;
    if (s.committed)
        return s.fail(EBADF);
    if (s.destination.empty())
    {
        if (const int error = platform::follow_links(s.target, s.destination))
            return s.fail(error);
    }
    s.holding = true;
    return s.lock_destination() && s.succeed();
}

bool file_replacement::refused_by_this_process() const
{
    return self_->refused_here;
}

bool file_replacement::held_in_this_process(const std::filesystem::path& file)
{
    // stat follows the links as the replacement did to find the file it holds.
    struct stat status = {};
    return ::stat(file.c_str(), &status) == 0 &&
           platform::lock_listed(platform::key_of(status));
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
    for (int attempt = 0; attempt < most_commit_attempts; ++attempt)
    {
        move_outcome outcome = move_outcome::changed;
        if (!s.commit_attempt(outcome))
            return false;
        if (outcome == move_outcome::moved)
        {
            // Whoever opens the path from now on finds the new file.
            s.release_hold();
            s.committed = true;
            platform::remove_leftovers(s.destination);
            if (!s.identity_lost.empty())
                get_pembrix_logger()->warn("The file '{}' was replaced by a new file with {}: this process or the "
                                           "file system could not give it those of the file it replaced",
                                           s.destination.string(), s.identity_lost);
            return s.succeed();
        }
    }
    return s.refuse("other files kept being put at it while it was being replaced");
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
