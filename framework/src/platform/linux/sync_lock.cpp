// The lock file of a sync: opened, or made with O_EXCL when absent, then flock(LOCK_EX), waiting;
// released with flock(LOCK_UN). The descriptors open are listed, for forked children to close.
#include "platform/linux/sync_lock.h"

#include "platform/linux/own_descriptors.h"
#include "platform/linux/process_generation.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace pembrix::platform {

namespace {

// The descriptors of lock files that syncs of this process have open, for a forked child to close
// its copies of before it runs anything else. Files are opened and closed outside the guard (an
// open of a lock file on a network or FUSE folder may take as long as the server does, and fork()
// waits for the guard), and only listed and taken off the list under it: a fork that came between
// the open of a descriptor and its listing is told by the count of forks, and the descriptor, of
// which that child holds an unlisted copy, is opened anew. Never destroyed, so that a sync run by a
// static destructor still finds it.
pthread_mutex_t listed_guard = PTHREAD_MUTEX_INITIALIZER;
std::vector<int>* const listed = new std::vector<int>;
// The forks of this process so far, counted under the guard.
std::uint64_t forks = 0;

class guarded
{
public:
    guarded() { ::pthread_mutex_lock(&listed_guard); }
    guarded(const guarded&) = delete;
    guarded& operator=(const guarded&) = delete;
    ~guarded() { ::pthread_mutex_unlock(&listed_guard); }
};

void before_fork()
{
    ::pthread_mutex_lock(&listed_guard);
    ++forks;
}

void after_fork_in_parent()
{
    ::pthread_mutex_unlock(&listed_guard);
}

// Closing the child's copy leaves the lock to the parent; unlocking it would release it for both.
// The child's one thread is the one that took the guard before the fork.
void after_fork_in_child()
{
    for (const int file : *listed)
        ::close(file);
    listed->clear();
    ::pthread_mutex_unlock(&listed_guard);
}

std::uint64_t forks_so_far()
{
    const guarded held;
    return forks;
}

[[maybe_unused]] const int registered = ::pthread_atfork(&before_fork, &after_fork_in_parent, &after_fork_in_child);

constexpr int open_flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// How many times an absent lock file is made, when another process makes it in between.
constexpr int most_attempts = 3;

// How many times a lock file is opened anew because forks keep coming between its open and its
// listing. The last one is kept even so: a child holding a copy of it shares the lock only until
// the explicit release, unless this process is killed mid-sync.
constexpr int most_openings = 8;

// The existing lock file; another user's that this process may only read still locks (flock needs
// no access).
int open_existing(const std::filesystem::path& path)
{
    const int file = open_own(path.c_str(), O_RDWR | open_flags);
    return file < 0 && errno == EACCES ? open_own(path.c_str(), O_RDONLY | open_flags) : file;
}

// Opens the lock file, making it when absent, or -1 with the reason. It is only ever made with
// O_EXCL, which makes nothing through a symbolic link: a link whose file does not exist is refused
// rather than followed to make the file it names.
int open_lock_file(const std::filesystem::path& path, std::string& failure)
{
    for (int attempt = 0; attempt < most_attempts; ++attempt)
    {
        int file = open_existing(path);
        if (file >= 0)
            return file;
        if (errno != ENOENT)
            break;
        file = open_own(path.c_str(), O_RDWR | O_CREAT | O_EXCL | open_flags, 0666);
        if (file >= 0)
            return file;
        if (errno != EEXIST)
            break;
        struct stat status = {};
        if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
        {
            failure = "a symbolic link to a file that does not exist";
            return -1;
        }
        // Made by another process in between: opened again.
    }
    failure = std::strerror(errno);
    return -1;
}

} // namespace

sync_lock::sync_lock(const std::filesystem::path& path)
{
    // What is not a regular file is never opened: opening may act on a device.
    struct stat status = {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    {
        failure_ = "not a regular file";
        return;
    }
    if (!open_listed(path))
        return;
    if (::fstat(file_, &status) != 0 || !S_ISREG(status.st_mode))
    {
        failure_ = "not a regular file";
        release();
        return;
    }
    int result = 0;
    do
        result = ::flock(file_, LOCK_EX);
    while (result != 0 && errno == EINTR);
    // Any other failure means a file system without such locks (or one that keeps them only for
    // files open for writing): nothing then tells who else syncs, and the sync goes on, as the
    // file devices of this library do.
}

bool sync_lock::open_listed(const std::filesystem::path& path)
{
    for (int opening = 1;; ++opening)
    {
        const std::uint64_t forks_before = forks_so_far();
        const int file = open_lock_file(path, failure_);
        if (file < 0)
            return false;
        bool kept = false;
        try
        {
            const guarded held;
            if (forks == forks_before || opening == most_openings)
            {
                listed->push_back(file);
                kept = true;
            }
        }
        catch (...)
        {
            ::close(file);
            throw;
        }
        if (kept)
        {
            file_ = file;
            generation_ = process_generation();
            return true;
        }
        // A child forked meanwhile holds a copy of this one, which it would share the lock through.
        ::close(file);
    }
}

sync_lock::~sync_lock()
{
    release();
}

void sync_lock::release()
{
    // In a child forked since (from within the sync), the descriptor was closed at the fork and its
    // number may be another file's now.
    if (file_ < 0 || generation_ != process_generation())
        return;
    // Released for every copy of the descriptor, even one a child made without the fork handlers
    // (a raw clone) still has.
    ::flock(file_, LOCK_UN);
    {
        const guarded held;
        listed->erase(std::find(listed->begin(), listed->end(), file_));
    }
    // A child forked from here on holds an unlisted copy of an unlocked file, which locks nothing.
    ::close(file_);
    file_ = -1;
}

} // namespace pembrix::platform
