// The exclusive advisory lock (flock) that processes rewriting one file take around their read,
// merge and write of it, so that none writes a merge made from a file another has replaced since.
//
// It is held on a lock file of its own beside that file, never on the file itself: the file is
// replaced by a rename at each write, and a process that waited for the lock of the replaced file
// would get it on a file nobody reads any more, while the next one locks the new file at the
// same time. The lock file is made when needed and stays (removing it would open the same gap
// between a process that opened it and one that makes it anew).
//
// The lock belongs to the process that took it. An flock belongs to the open file, which a child
// made by fork() shares through its copy of the descriptor: a child that kept that copy would
// hold the lock for as long as it lives, and every later sync of the parent and of every other
// process would wait for it. So a forked child closes its copies at once, a descriptor a child
// forked between its open and its listing holds a copy of is opened anew, and the holder releases
// the lock explicitly rather than by closing its descriptor. fork() never waits for the open or the
// close of a lock file. The kernel drops the lock of a process that ends, however it ends, so no
// lock outlives its holder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace pembrix::platform {

class sync_lock
{
public:
    // Opens the lock file at path (made, empty, when absent; never through a symbolic link whose
    // file does not exist) and waits for its exclusive lock, which other processes hold only while
    // they sync. Where the file system keeps no such locks it goes on without one.
    explicit sync_lock(const std::filesystem::path& path);
    sync_lock(const sync_lock&) = delete;
    sync_lock& operator=(const sync_lock&) = delete;
    // Releases the lock.
    ~sync_lock();

    // Why the lock file could not be opened ("" when it was): the lock is not held then.
    const std::string& failure() const { return failure_; }

private:
    // Opens the lock file and lists its descriptor; false, with the reason, when it cannot be opened.
    bool open_listed(const std::filesystem::path& path);
    void release();

    int file_ = -1;
    // The process that opened file_: a child forked since has closed its copy.
    std::uint64_t generation_ = 0;
    std::string failure_;
};

} // namespace pembrix::platform
