// The descriptors of the store files open in this process, and what a forked child does with the
// ones it inherited: replaced as fork() returns in the child (by the atfork handler, with calls
// that are safe there only), and again before the library is closed in it.
#include "inherited_files.h"

#include "hdf5_api_lock.h"
#include "hdf5_object.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <utility>

namespace ostrana::details {

namespace {

struct watched
{
    hid_t file_id;
    int descriptor;
    file_key key;
    std::string path;
    bool writable;
    std::uint64_t opened_by;
    // The memory file put at the descriptor before the library was closed in a child.
    std::optional<file_key> discarded_into;
};

struct descriptor_list
{
    // Also held across fork() (the atfork handlers), so that the child finds the list whole.
    std::mutex mutex;
    // By owner and the process that opened the file: a child's own open may come at the address
    // of an inherited one that went.
    std::map<std::pair<const void*, std::uint64_t>, watched> entries;
};

// Never destroyed: a store may be released after the static objects are gone.
descriptor_list& descriptors()
{
    static auto* list = new descriptor_list();
    return *list;
}

std::atomic<std::uint64_t> current_process{0};

// Whether the fork handlers took HDF5's lock before the fork (read in the child).
bool hdf5_lock_taken_for_fork = false;
std::atomic<bool> hdf5_usable{true};

// The patience of fork() with a thread inside HDF5.
constexpr std::chrono::milliseconds fork_patience{50};

bool inherited(const watched& entry)
{
    return entry.opened_by != this_process();
}

bool is_file(int descriptor, const file_key& key)
{
    struct stat status = {};
    return ::fstat(descriptor, &status) == 0 && status.st_dev == key.first && status.st_ino == key.second;
}

// "/proc/self/fd/<descriptor>", written without the allocations and locale of the formatting
// functions, which a child of a process with threads may not call.
void descriptor_link(int descriptor, char (&name)[32])
{
    static constexpr char prefix[] = "/proc/self/fd/";
    char digits[12] = {};
    int count = 0;
    do
    {
        digits[count++] = static_cast<char>('0' + descriptor % 10);
        descriptor /= 10;
    } while (descriptor > 0 && count < 11);
    std::size_t at = 0;
    for (; prefix[at] != '\0'; ++at)
        name[at] = prefix[at];
    while (count > 0)
        name[at++] = digits[--count];
    name[at] = '\0';
}

// Puts replacement at the descriptor's number, keeping whether it closes on exec; closes
// replacement.
void put_in_place(int replacement, int descriptor, int descriptor_flags)
{
    ::dup3(replacement, descriptor, (descriptor_flags & FD_CLOEXEC) != 0 ? O_CLOEXEC : 0);
    ::close(replacement);
}

// The entry's descriptor made one of the same file opened for reading only: through the link of
// the descriptor itself, or the path it was opened by while that still leads to the file. Where
// neither opens, /dev/null: the child then reads nothing of the file, and still writes nothing.
// A number that no longer leads to the file (the program closed it, and may have opened another
// file there) is left alone.
void reopen_for_reading(const watched& entry)
{
    const int flags = ::fcntl(entry.descriptor, F_GETFD);
    if (flags < 0 || !is_file(entry.descriptor, entry.key))
        return;
    char link[32];
    descriptor_link(entry.descriptor, link);
    int replacement = ::open(link, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (replacement < 0)
    {
        replacement = ::open(entry.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (replacement >= 0 && !is_file(replacement, entry.key))
        {
            ::close(replacement);
            replacement = -1;
        }
    }
    if (replacement < 0)
        replacement = ::open("/dev/null", O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (replacement >= 0)
        put_in_place(replacement, entry.descriptor, flags);
}

// Puts at the entry's descriptor a memory file that takes what HDF5 writes there. False when
// the number no longer leads to the file (the program closed it, and may have opened another file
// there) or no memory file could be made.
bool discard_writes(watched& entry)
{
    const int flags = ::fcntl(entry.descriptor, F_GETFD);
    if (flags >= 0 && entry.discarded_into && is_file(entry.descriptor, *entry.discarded_into))
        return true;
    const int memory =
        flags >= 0 && is_file(entry.descriptor, entry.key) ? ::memfd_create("discarded", MFD_CLOEXEC) : -1;
    struct stat status = {};
    if (memory < 0 || ::fstat(memory, &status) != 0)
    {
        if (memory >= 0)
            ::close(memory);
        return false;
    }
    entry.discarded_into = file_key{status.st_dev, status.st_ino};
    put_in_place(memory, entry.descriptor, flags);
    return true;
}

// The registry of opens first, as everywhere else, then the descriptors, then HDF5's lock (held
// by a thread inside a call of the library, or in a call of ours under the registry's lock).
void before_fork()
{
    lock_open_files_for_fork();
    descriptors().mutex.lock();
    hdf5_lock_taken_for_fork = take_hdf5_lock_for_fork(fork_patience);
}

void after_fork_in_parent()
{
    release_hdf5_lock_in_parent();
    descriptors().mutex.unlock();
    unlock_open_files_after_fork();
}

void after_fork_in_child()
{
    ++current_process;
    // Never held here by a thread this process has: free, whoever held it in the parent.
    renew_hdf5_lock_in_child();
    if (!hdf5_lock_taken_for_fork)
    {
        // A thread of the parent was inside the library: what it was changing is half changed
        // here. Nothing made before the fork is used again.
        hdf5_usable.store(false);
        end_library_generation();
    }
    for (const auto& [owner, entry] : descriptors().entries)
        reopen_for_reading(entry);
    descriptors().mutex.unlock();
    renew_open_files_lock_in_child();
}

__attribute__((constructor)) void follow_forks()
{
    descriptors();
    ::pthread_atfork(&before_fork, &after_fork_in_parent, &after_fork_in_child);
}

} // namespace

bool hdf5_usable_in_this_process()
{
    return hdf5_usable.load();
}

bool prepare_close_of_inherited(const void* owner)
{
    if (!hdf5_usable_in_this_process())
        return false;
    const std::lock_guard lock(descriptors().mutex);
    for (auto& [key, entry] : descriptors().entries)
        if (key.first == owner && inherited(entry))
            return !entry.writable || discard_writes(entry);
    return false;
}

void forget_inherited_descriptor(const void* owner)
{
    const std::lock_guard lock(descriptors().mutex);
    std::erase_if(descriptors().entries, [&](const auto& item) { return item.first.first == owner && inherited(item.second); });
}

std::uint64_t this_process()
{
    return current_process.load(std::memory_order_relaxed);
}

void watch_descriptor(const void* owner, hid_t file_id, int descriptor, const file_key& key, const std::string& path,
                      bool writable)
{
    const std::lock_guard lock(descriptors().mutex);
    descriptors().entries.insert_or_assign(
        {owner, this_process()}, watched{file_id, descriptor, key, path, writable, this_process(), std::nullopt});
}

void forget_descriptor(const void* owner)
{
    const std::lock_guard lock(descriptors().mutex);
    descriptors().entries.erase({owner, this_process()});
}

void forget_closed_descriptors()
{
    const std::lock_guard lock(descriptors().mutex);
    descriptors().entries.clear();
}

std::optional<bool> inherited_open(const file_key& key)
{
    // The process that loaded the library inherited nothing.
    if (this_process() == 0)
        return std::nullopt;
    const std::lock_guard lock(descriptors().mutex);
    for (const auto& [owner, entry] : descriptors().entries)
        if (entry.key == key && inherited(entry))
            return entry.writable;
    return std::nullopt;
}

bool inherited_file(hid_t file_id, std::optional<int> descriptor)
{
    if (this_process() == 0)
        return false;
    const std::lock_guard lock(descriptors().mutex);
    for (const auto& [owner, entry] : descriptors().entries)
    {
        if (!inherited(entry))
            continue;
        // The child never closes what it inherited, so no file of its own takes that identifier.
        if (entry.file_id == file_id)
            return true;
        if (descriptor && entry.descriptor == *descriptor &&
            (is_file(*descriptor, entry.key) || (entry.discarded_into && is_file(*descriptor, *entry.discarded_into))))
            return true;
    }
    return false;
}

bool discard_inherited_writes()
{
    const std::lock_guard lock(descriptors().mutex);
    bool discarded = true;
    for (auto& [owner, entry] : descriptors().entries)
        // A number the program closed, or gave to another file of its own, is not HDF5's to write
        // any more: the library must then stay open, its files unwritten.
        if (inherited(entry) && entry.writable && !discard_writes(entry))
            discarded = false;
    return discarded;
}

} // namespace ostrana::details
