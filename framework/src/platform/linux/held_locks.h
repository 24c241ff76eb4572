// The files whose exclusive lock the replacements of this process hold. A lock that is refused
// does not tell who holds it; this list tells when it is another replacement of this process, so
// that a refusal can say so (two dumps of one path in two threads, say) rather than blame another
// process.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <compare>

namespace pembrix::platform {

// A file as the system tells it apart: its device and inode.
struct file_key
{
    dev_t device = 0;
    ino_t inode = 0;

    friend auto operator<=>(const file_key&, const file_key&) = default;
};

// The key of the file a status describes.
inline file_key key_of(const struct stat& status)
{
    return {status.st_dev, status.st_ino};
}

// Takes the exclusive lock of the open file without waiting and lists the file as held: 0 with
// key set; EWOULDBLOCK when another open file holds the lock (held_here then tells whether a
// listed lock of this process is that one); or the errno of the failing call. Refused and listed
// are decided together, so that a refusal never misses a lock being taken or released meanwhile.
int take_listed_lock(int file, file_key& key, bool& held_here);

// Closes the descriptor, which releases its lock, and takes its file off the list.
void release_listed_lock(int file, const file_key& key);

// Whether a replacement of this process holds the lock of the file.
bool lock_listed(const file_key& key);

} // namespace pembrix::platform
