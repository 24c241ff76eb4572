// The opens of store files in this process, by device and inode, and the mode of each store.
#include "store_binding.h"

#include "hdf5_scoped.h"
#include "inherited_files.h"
#include "library_lifetime.h"
#include "write_room.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <chrono>
#include <limits>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace ostrana::details {

struct shared_file
{
    shared_file(hid_t id, bool writable, std::optional<file_key> key, std::optional<int> descriptor, std::string path)
        : writable(writable), key(key), descriptor(descriptor.value_or(-1)), path(std::move(path)),
          opened_by(this_process())
    {
        record.ids[object_key] = id;
    }
    shared_file(const shared_file&) = delete;
    shared_file& operator=(const shared_file&) = delete;
    ~shared_file();

    // The file identifier under "object", with one reference of its own.
    hdf5_object record;
    bool writable;
    std::optional<file_key> key;
    // The descriptor HDF5 holds the file by (-1: a file of another driver).
    int descriptor;
    // The path of the first store's open, for messages about the file rather than a store.
    std::string path;
    // The process that opened the file (this_process()). A child forked since holds a copy of what
    // HDF5 held of it at the fork, which the parent may have written over since.
    std::uint64_t opened_by;
    // Whether the last write-out of the file failed; the file is then held open by the registry.
    // Changed under the registry's lock.
    std::atomic<bool> write_out_failed{false};
    // Sets whose last handle went while the disk had no room for what their close writes: HDF5
    // keeps their values in their caches, open, until a write-out of the file finds the room.
    // Changed under the registry's lock.
    std::vector<hid_t> sets_awaiting_room;
    // Values were lost: a set's close failed to write them out. Every later write-out of the file
    // fails, so that no flush answers for them.
    std::atomic<bool> values_lost{false};

    // The size of the chunk cache of the file's sets.
    std::size_t chunk_cache = 0;

    // The room a write-out of the file takes for its open sets' caches (cached_chunk_bytes), worked
    // out set by set, kept while the number of open sets stays the same, for a second at most:
    // write-outs follow each other (a history flush for each operation), and a file may hold
    // thousands of sets open.
    std::uint64_t room_for_open_sets(hid_t id)
    {
        const ssize_t count = H5Fget_obj_count(id, H5F_OBJ_DATASET | H5F_OBJ_LOCAL);
        const auto now = std::chrono::steady_clock::now();
        const std::lock_guard lock(open_sets_room.mutex);
        auto& known = open_sets_room;
        if (count != known.count || now - known.at > std::chrono::seconds(1))
        {
            known.bytes = cached_chunk_bytes(id, chunk_cache);
            known.count = count;
            known.at = now;
        }
        return known.bytes;
    }
    struct
    {
        std::mutex mutex;
        ssize_t count = -1;
        std::uint64_t bytes = 0;
        std::chrono::steady_clock::time_point at;
    } open_sets_room;

    // The free room on the file's disk (free_room), asked of the system at most every 10 ms: every
    // set's close asks, and no disk goes from hundreds of megabytes free to full faster.
    std::uint64_t free_room() const
    {
        if (descriptor < 0)
            return std::numeric_limits<std::uint64_t>::max();
        const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
        constexpr std::int64_t interval = 10'000'000;
        if (now - room_checked_at.load(std::memory_order_relaxed) < interval)
            return room_free.load(std::memory_order_relaxed);
        const std::uint64_t room = details::free_room(descriptor);
        room_free.store(room, std::memory_order_relaxed);
        room_checked_at.store(now, std::memory_order_relaxed);
        return room;
    }
    bool short_of_room_for(std::uint64_t threshold) const { return descriptor >= 0 && free_room() < threshold; }
    mutable std::atomic<std::int64_t> room_checked_at{std::numeric_limits<std::int64_t>::min() / 2};
    mutable std::atomic<std::uint64_t> room_free{0};
};

namespace {

struct open_files
{
    // Held wherever a share of an open is taken or let go, so that no open is ever found between
    // its last share going and its close. Recursive: the last share's release takes it again.
    std::recursive_mutex mutex;
    std::map<file_key, std::weak_ptr<shared_file>> files;
    // The files whose last write-out failed, held open until one succeeds: HDF5 1.10 cannot
    // close them (the close fails and leaves the file half closed, and the next call on it, or
    // the close of the library, crashes), and a later store of the file shares them.
    std::vector<std::shared_ptr<shared_file>> held;
};

// Refusals of an open that another process's open of the file rules out.
const char* const held_by_another_process = "another process holds it locked";

// Never destroyed: a store may be released after the static objects are gone.
open_files& registry()
{
    static auto* files = new open_files();
    return *files;
}

// The open of the file shared by stores of this process, if any is still in use in this life of
// the library. Called with the registry locked.
std::shared_ptr<shared_file> live_file(const std::optional<file_key>& key)
{
    if (!key)
        return {};
    auto& files = registry().files;
    const auto found = files.find(*key);
    if (found == files.end())
        return {};
    std::shared_ptr<shared_file> file = found->second.lock();
    if (!file || object_id(file->record) == H5I_INVALID_HID || H5Iis_valid(object_id(file->record)) <= 0)
    {
        files.erase(found);
        return {};
    }
    return file;
}

std::optional<file_key> key_of_descriptor(const std::optional<int>& descriptor)
{
    struct stat status = {};
    if (!descriptor || ::fstat(*descriptor, &status) != 0)
        return std::nullopt;
    return file_key{status.st_dev, status.st_ino};
}

std::shared_ptr<shared_file> register_file(hid_t id, bool writable, const std::string& path)
{
    keep_freed_chunk_buffers();
    const std::optional<int> descriptor = descriptor_of_open_file(id);
    const std::optional<file_key> key = key_of_descriptor(descriptor);
    auto file = std::make_shared<shared_file>(id, writable, key, descriptor, path);
    file->chunk_cache = chunk_cache_bytes(id);
    if (key)
    {
        registry().files[*key] = file;
        if (descriptor)
            watch_descriptor(file.get(), id, *descriptor, *key, path, writable);
    }
    return file;
}

bool inherited(const shared_file& file)
{
    return file.opened_by != this_process();
}

// Whether an open in this process, a forked child, is ruled out by the open of the file it
// inherited, as another process's would be: unless both only read.
bool ruled_out_by_parent(const std::optional<file_key>& key, bool read_only)
{
    if (!key)
        return false;
    const std::optional<bool> parent_writes = inherited_open(*key);
    return parent_writes && (*parent_writes || !read_only);
}

std::shared_ptr<const store_binding> bind(std::shared_ptr<shared_file> file, const std::string& path, bool read_only)
{
    return std::make_shared<const store_binding>(std::move(file), path, read_only);
}

void log_write_in_child(const std::string& path)
{
    store_log()->error(
        "Impossible to write into the file \"{}\": the store was opened by the process this one was forked from.",
        path);
}

// H5Fflush, made once more when it fails: after a write-out that failed, HDF5 1.10 refuses the
// next flush of the file at once (its cache's list of dirty entries is left in use), which puts
// that right for the flush after it. On a disk that is still full, the second fails as the first.
bool flush_file(hid_t id)
{
    return H5Fflush(id, H5F_SCOPE_LOCAL) >= 0 || H5Fflush(id, H5F_SCOPE_LOCAL) >= 0;
}

// A file whose write-out failed is held open until one succeeds.
void note_write_out(const std::shared_ptr<shared_file>& file, bool written)
{
    const std::lock_guard lock(registry().mutex);
    if (file->write_out_failed.load() == !written)
        return;
    file->write_out_failed.store(!written);
    auto& held = registry().held;
    if (!written)
        held.push_back(file);
    else if (const auto found = std::find(held.begin(), held.end(), file); found != held.end())
        held.erase(found);
}

void log_no_room(const std::string& path, int error)
{
    store_log()->error("No room on disk to write out the file \"{}\": {} (errno {}). Nothing was written: the file "
                       "stays as its last write-out left it.",
                       path, std::strerror(error), error);
}

// Takes out the sets of the file whose close waits for room, to be closed by the caller once the
// file is written out, or put back.
std::vector<hid_t> take_sets_awaiting_room(shared_file& file)
{
    const std::lock_guard lock(registry().mutex);
    return std::exchange(file.sets_awaiting_room, {});
}

void put_back_sets_awaiting_room(shared_file& file, const std::vector<hid_t>& sets)
{
    const std::lock_guard lock(registry().mutex);
    file.sets_awaiting_room.insert(file.sets_awaiting_room.end(), sets.begin(), sets.end());
}

void note_values_lost(shared_file& file)
{
    if (!file.values_lost.exchange(true))
        store_log()->error("Values written into the file \"{}\" were lost: the close of a set could not write them "
                           "out. No flush of the file succeeds from now on.",
                           file.path);
}

// Writes out what HDF5 holds of the file, once the room for it on disk is taken, then closes the
// sets that waited for it; true when there is nothing to write (the library was closed, which
// wrote out every file). Never in a child forked since the open: a file open for writing is
// refused there, with why logged.
bool write_out(const std::shared_ptr<shared_file>& file, bool last_close = false)
{
    if (inherited(*file))
    {
        if (!file->writable)
            return true;
        log_write_in_child(file->path);
        return false;
    }
    const hid_t id = object_id(file->record);
    if (id == H5I_INVALID_HID || H5Iis_valid(id) <= 0)
        return true;
    std::vector<hid_t> waiting = take_sets_awaiting_room(*file);
    // The room is taken where the disk is short of it; and, wherever the disk is, for the close
    // of the file and once a write-out of it failed (a quota, or a limit on the size of files,
    // refuses a reservation as it refuses a write, though the disk has room).
    const bool take_room = last_close || !waiting.empty() || file->write_out_failed.load() ||
                           file->short_of_room_for(write_out_room_threshold);
    bool written = false;
    int no_room = 0;
    bool close_failed = false;
    {
        const write_room room(take_room, file->descriptor, id,
                              [&] { return file->room_for_open_sets(id); });
        no_room = room.error();
        written = room.available() && flush_file(id);
        if (written)
        {
            // Written out with the file: their close writes nothing more.
            for (const hid_t set : waiting)
                close_failed = H5Dclose(set) < 0 || close_failed;
            waiting.clear();
        }
    }
    if (!waiting.empty())
        put_back_sets_awaiting_room(*file, waiting);
    if (no_room != 0)
        log_no_room(file->path, no_room);
    if (close_failed)
        note_values_lost(*file);
    written = written && !file->values_lost.load();
    note_write_out(file, written);
    return written;
}

} // namespace

shared_file::~shared_file()
{
    // Closed under the lock: an open of the same file meanwhile waits for the close rather than
    // meet the file half closed.
    const std::lock_guard lock(registry().mutex);
    if (!inherited(*this))
    {
        forget_descriptor(this);
        release_references(record);
    }
    // A child's copy of its parent's open is closed with what the close writes taken into memory,
    // so that the child may open the file anew as any process may; or, where that cannot be, never.
    else if (prepare_close_of_inherited(this))
    {
        const hid_t id = object_id(record);
        release_references(record);
        if (id == H5I_INVALID_HID || H5Iis_valid(id) <= 0)
            forget_inherited_descriptor(this);
    }
    record.ids[object_key] = H5I_INVALID_HID;
    if (key)
    {
        const auto found = registry().files.find(*key);
        if (found != registry().files.end() && found->second.expired())
            registry().files.erase(found);
    }
}

store_binding::store_binding(std::shared_ptr<shared_file> file, std::string path, bool read_only)
    : file(std::move(file)), path(std::move(path)), read_only(read_only)
{
}

store_binding::~store_binding()
{
    std::unique_lock lock(registry().mutex);
    // Counted under the lock, where alone shares are taken and let go: a count of one is the
    // last share, whose release closes the file. Written out without the lock, which opens and
    // closes of other files would otherwise wait for.
    if (file && !read_only && !inherited(*file))
    {
        // The last share's close writes the file out first, with its room taken: without it the
        // file is held open rather than closed half written.
        const bool last = file.use_count() == 1;
        lock.unlock();
        if (!write_out(file, last))
            store_log()->error(
                "Unable to write out, at the close of its store, what was written into the file \"{}\"", path);
        lock.lock();
    }
    file.reset();
}

namespace {

// A set's close by H5Dclose, which lets go of the identifier even where the close fails (writing
// out the chunks of its cache): H5Idec_ref would keep it, leading to the set it freed, which the
// library's next walk over its identifiers, or its own close, meets. One reference of several is
// given back as by H5Idec_ref.
bool close_set_reference(hid_t id)
{
    if (H5Dclose(id) >= 0)
        return true;
    // Not a set's identifier after all (a failed close of a set's has let go of it).
    return H5Iis_valid(id) > 0 && H5Iget_type(id) != H5I_DATASET && H5Idec_ref(id) >= 0;
}

} // namespace

bool release_set_reference(const store_binding& binding, hid_t id)
{
    const std::shared_ptr<shared_file>& file = binding.file;
    // A forked child's sets write nothing into the file it inherited: their closes fail there.
    if (!file || !file->writable || inherited(*file) || !file->short_of_room_for(set_close_room_threshold) ||
        H5Iget_ref(id) != 1 || H5Iget_type(id) != H5I_DATASET)
        return close_set_reference(id);
    // The set's close writes out the chunks its cache holds: with the room for them taken first,
    // or not at all.
    bool closed = false;
    int no_room = 0;
    {
        const write_room room(true, file->descriptor, object_id(file->record),
                              [&] { return cached_chunk_bytes_of_set(id, file->chunk_cache); });
        no_room = room.error();
        if (room.available())
            closed = H5Dclose(id) >= 0;
    }
    if (no_room != 0)
    {
        store_log()->error("No room on disk to write out, at its close, the values of a set of the file \"{}\": {} "
                           "(errno {}). The set stays open until a flush of the store writes them out.",
                           file->path, std::strerror(no_room), no_room);
        {
            const std::lock_guard lock(registry().mutex);
            file->sets_awaiting_room.push_back(id);
        }
        note_write_out(file, false);
        return true;
    }
    if (!closed)
        note_values_lost(*file);
    return closed;
}

hid_t file_id_of(const store_binding& binding)
{
    return binding.file ? object_id(binding.file->record) : H5I_INVALID_HID;
}

bool inherited(const store_binding& binding)
{
    return binding.file && inherited(*binding.file);
}

bool write_out_store(const hdf5_object& record)
{
    const store_binding* binding = record.binding.get();
    if (!binding || !binding->file)
        return flush_file(object_id(record));
    if (binding->read_only && (inherited(*binding) || !binding->file->write_out_failed.load()))
        return true;
    return write_out(binding->file);
}

bool write_out_file(hid_t id)
{
    std::shared_ptr<shared_file> file;
    {
        const std::lock_guard lock(registry().mutex);
        file = live_file(key_of_open_file(id));
    }
    if (file && object_id(file->record) == id)
        return write_out(file);
    return flush_file(id);
}

void release_held_files()
{
    std::vector<std::shared_ptr<shared_file>> held;
    const std::lock_guard lock(registry().mutex);
    held.swap(registry().held);
}

void lock_open_files_for_fork()
{
    registry().mutex.lock();
}

void unlock_open_files_after_fork()
{
    registry().mutex.unlock();
}

void renew_open_files_lock_in_child()
{
    new (&registry().mutex) std::recursive_mutex();
}

namespace {

// Any open in a child forked while another thread was inside HDF5.
store_file_open refused_for_the_library_state()
{
    store_file_open refused;
    refused.refusal =
        "this process was forked while another thread was inside the HDF5 library, whose state is unknown here";
    return refused;
}

} // namespace

store_file_open open_store_file(const std::string& path, bool read_only, hid_t access)
{
    const std::lock_guard lock(registry().mutex);
    store_file_open result;
    if (!hdf5_usable_in_this_process())
        return refused_for_the_library_state();
    const std::optional<file_key> key = key_of_path(path);
    if (ruled_out_by_parent(key, read_only))
    {
        result.refusal = held_by_another_process;
        return result;
    }
    std::shared_ptr<shared_file> file = live_file(key);
    if (!file)
    {
        const hid_t id = H5Fopen(path.c_str(), read_only ? H5F_ACC_RDONLY : H5F_ACC_RDWR, access);
        if (id < 0)
            return result;
        // The path may have led to a file of this process by the time HDF5 opened it.
        const std::optional<file_key> opened = key_of_open_file(id);
        if (ruled_out_by_parent(opened, read_only))
        {
            H5Fclose(id);
            result.refusal = held_by_another_process;
            return result;
        }
        file = live_file(opened);
        if (file)
            H5Fclose(id);
        else
            file = register_file(id, !read_only, path);
    }
    if (!read_only && !file->writable)
    {
        result.refusal = "a store of this process has it open read-only";
        return result;
    }
    result.binding = bind(std::move(file), path, read_only);
    return result;
}

store_file_open create_store_file(const std::string& path, hid_t creation, hid_t access)
{
    const std::lock_guard lock(registry().mutex);
    store_file_open result;
    if (!hdf5_usable_in_this_process())
        return refused_for_the_library_state();
    const std::optional<file_key> key = key_of_path(path);
    if (ruled_out_by_parent(key, false))
    {
        result.refusal = held_by_another_process;
        return result;
    }
    if (live_file(key))
    {
        result.refusal = "a store of this process has it open";
        return result;
    }
    const hid_t id = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, creation, access);
    if (id >= 0)
        result.binding = bind(register_file(id, true, path), path, false);
    return result;
}

std::optional<file_key> key_of_path(const std::string& path)
{
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return file_key{status.st_dev, status.st_ino};
}

std::optional<int> descriptor_of_open_file(hid_t file)
{
    const silenced_errors quiet;
    const scoped_id access = scoped_plist(H5Fget_access_plist(file));
    void* handle = nullptr;
    if (!access || H5Pget_driver(access.get()) != H5FD_SEC2 || H5Fget_vfd_handle(file, access.get(), &handle) < 0 ||
        !handle)
        return std::nullopt;
    return *static_cast<int*>(handle);
}

std::optional<file_key> key_of_open_file(hid_t file)
{
    return key_of_descriptor(descriptor_of_open_file(file));
}

bool open_in_this_process(const std::string& path)
{
    const std::optional<file_key> key = key_of_path(path);
    const ssize_t count = key ? H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE) : 0;
    if (count <= 0)
        return false;
    std::vector<hid_t> files(static_cast<std::size_t>(count));
    const ssize_t listed = H5Fget_obj_ids(H5F_OBJ_ALL, H5F_OBJ_FILE, files.size(), files.data());
    for (ssize_t i = 0; i < listed && i < count; ++i)
        if (key_of_open_file(files[static_cast<std::size_t>(i)]) == key)
            return true;
    return false;
}

bool is_read_only(const hdf5_object& record)
{
    return record.binding && (record.binding->read_only || inherited(*record.binding));
}

void log_refused_write(const hdf5_object& record)
{
    const std::string path = record.binding ? record.binding->path : std::string();
    if (record.binding && !record.binding->read_only)
        log_write_in_child(path);
    else
        store_log()->error("Impossible to write into the file \"{}\": the store was opened read-only.", path);
}

} // namespace ostrana::details
