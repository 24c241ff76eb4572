// The opens of store files in this process, by device and inode, and the mode of each store.
#include "store_binding.h"

#include "hdf5_scoped.h"
#include "library_lifetime.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <vector>

namespace ostrana::details {

struct shared_file
{
    shared_file(hid_t id, bool writable, std::optional<file_key> key)
        : writable(writable), key(key), opened_by(::getpid())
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
    // The process that opened the file. A child forked since holds a copy of what HDF5 held of it
    // at the fork, which the parent may have written over since.
    pid_t opened_by;
};

namespace {

struct open_files
{
    // Held wherever a share of an open is taken or let go, so that no open is ever found between
    // its last share going and its close. Recursive: the last share's release takes it again.
    std::recursive_mutex mutex;
    std::map<file_key, std::weak_ptr<shared_file>> files;
};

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

std::shared_ptr<shared_file> register_file(hid_t id, bool writable)
{
    const std::optional<file_key> key = key_of_open_file(id);
    auto file = std::make_shared<shared_file>(id, writable, key);
    if (key)
        registry().files[*key] = file;
    return file;
}

std::shared_ptr<const store_binding> bind(std::shared_ptr<shared_file> file, const std::string& path, bool read_only)
{
    return std::make_shared<const store_binding>(std::move(file), path, read_only);
}

// Writes out what HDF5 holds of the file: nothing once writing out failed (HDF5 1.10 crashes
// when it is asked to write out a file again), nor after the library was closed at the process's
// end (which wrote out every file).
void write_out(const shared_file& file, const std::string& path)
{
    const hid_t id = object_id(file.record);
    if (id == H5I_INVALID_HID || write_out_failed() || H5Iis_valid(id) <= 0)
        return;
    if (H5Fflush(id, H5F_SCOPE_LOCAL) < 0)
    {
        store_log()->error("Unable to write out, at the close of its store, what was written into the file \"{}\"",
                           path);
        note_failed_write_out();
    }
}

} // namespace

shared_file::~shared_file()
{
    // Closed under the lock: an open of the same file meanwhile waits for the close rather than
    // meet the file half closed.
    const std::lock_guard lock(registry().mutex);
    release_references(record);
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
    if (file && !read_only && file.use_count() > 1 && file->opened_by == ::getpid())
    {
        lock.unlock();
        write_out(*file, path);
        lock.lock();
    }
    file.reset();
}

hid_t file_id_of(const store_binding& binding)
{
    return binding.file ? object_id(binding.file->record) : H5I_INVALID_HID;
}

store_file_open open_store_file(const std::string& path, bool read_only, hid_t access)
{
    const std::lock_guard lock(registry().mutex);
    store_file_open result;
    std::shared_ptr<shared_file> file = live_file(key_of_path(path));
    if (!file)
    {
        const hid_t id = H5Fopen(path.c_str(), read_only ? H5F_ACC_RDONLY : H5F_ACC_RDWR, access);
        if (id < 0)
            return result;
        // The path may have led to a file of this process by the time HDF5 opened it.
        file = live_file(key_of_open_file(id));
        if (file)
            H5Fclose(id);
        else
            file = register_file(id, !read_only);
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
    if (live_file(key_of_path(path)))
    {
        result.refusal = "a store of this process has it open";
        return result;
    }
    const hid_t id = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, creation, access);
    if (id >= 0)
        result.binding = bind(register_file(id, true), path, false);
    return result;
}

std::optional<file_key> key_of_path(const std::string& path)
{
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return file_key{status.st_dev, status.st_ino};
}

std::optional<file_key> key_of_open_file(hid_t file)
{
    const silenced_errors quiet;
    const scoped_id access = scoped_plist(H5Fget_access_plist(file));
    void* handle = nullptr;
    if (!access || H5Pget_driver(access.get()) != H5FD_SEC2 || H5Fget_vfd_handle(file, access.get(), &handle) < 0 ||
        !handle)
        return std::nullopt;
    struct stat status = {};
    if (::fstat(*static_cast<int*>(handle), &status) != 0)
        return std::nullopt;
    return file_key{status.st_dev, status.st_ino};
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
    return record.binding && record.binding->read_only;
}

void log_refused_write(const hdf5_object& record)
{
    store_log()->error("Impossible to write into the file \"{}\": the store was opened read-only.",
                       record.binding ? record.binding->path : std::string());
}

} // namespace ostrana::details
