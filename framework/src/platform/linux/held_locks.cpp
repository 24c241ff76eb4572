// The list of the locks replacements of this process hold, kept under one mutex with the taking
// and the releasing of the locks themselves.
#include "platform/linux/held_locks.h"

#include "platform/linux/file_mapping.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

namespace pembrix::platform {

namespace {

struct held_list
{
    std::mutex mutex;
    // A multiset because try_lock also returns 0 where the file system has no locks: two
    // replacements may then list the same key, and each release must take away only its own entry.
    std::multiset<file_key> keys;
};

held_list& held()
{
    static held_list list;
    return list;
}

int key_of_open_file(int file, file_key& key)
{
    struct stat status = {};
    if (::fstat(file, &status) != 0)
        return errno;
    key = key_of(status);
    return 0;
}

void unlist(held_list& list, const file_key& key)
{
    // Erasing through the iterator removes one entry; erasing by key would drop every equal one.
    const auto found = list.keys.find(key);
    if (found != list.keys.end())
        list.keys.erase(found);
}

} // namespace

// On failure the descriptor stays open and the caller closes it; on success release_listed_lock
// does.
int take_listed_lock(int file, file_key& key, bool& held_here)
{
    held_here = false;
    if (const int error = key_of_open_file(file, key))
        return error;
    held_list& list = held();
    // Held from the attempt to the insert, so no thread here meets a taken lock that is not yet
    // listed.
    const std::lock_guard<std::mutex> guard(list.mutex);
    if (try_lock(file, true) != 0)
    {
        held_here = list.keys.count(key) > 0;
        return EWOULDBLOCK;
    }
    list.keys.insert(key);
    return 0;
}

void release_listed_lock(int file, const file_key& key)
{
    held_list& list = held();
    // Covers both the close, which gives up the lock, and the unlisting, so take_listed_lock never
    // sees one without the other.
    const std::lock_guard<std::mutex> guard(list.mutex);
    ::close(file);
    unlist(list, key);
}

bool lock_listed(const file_key& key)
{
    held_list& list = held();
    const std::lock_guard<std::mutex> guard(list.mutex);
    return list.keys.count(key) > 0;
}

} // namespace pembrix::platform
