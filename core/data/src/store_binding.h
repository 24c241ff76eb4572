// One HDF5 file identifier per store file for the whole process, shared by every store of that
// file, each store keeping its own mode.
//
// HDF5 1.10 keeps, in an open object's datatype conversion state, a pointer to the file handle
// it was opened through (the first opener's for a set, the last one's for an attribute, whatever
// handle the object is used through afterwards). Two opens of one file are two such handles:
// once the store of one of them closes, variable-length data moved through the other reads
// freed memory. So a file is opened once, and every store of it, and every handle made from those
// stores, holds a share of that one open; the file closes when the last of them goes.
//
// A file open for writing in the process is written by any of its handles as far as HDF5 is
// concerned, so a store opened read-only refuses writes itself (may_write), whatever else of the
// process holds the file. A file open for reading only cannot be written through a later open:
// a store asking to write it is refused, and so is one that would create it anew.
#pragma once

#include "hdf5_object.h"
#include "store_log.h"

#include <hdf5.h>

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ostrana::details {

// The one open of a store file in this process.
struct shared_file;

// What every handle of a store shares with the store: the open of its file (none for an
// in-memory store), the path the store was opened by, and its mode. It goes with the store's last
// handle: the store's close.
struct store_binding
{
    store_binding(std::shared_ptr<shared_file> file, std::string path, bool read_only);
    store_binding(const store_binding&) = delete;
    store_binding& operator=(const store_binding&) = delete;
    // A writing store's close writes out what the file's open holds when other stores keep the
    // open (the last store's close writes it out as the file closes), so that what it wrote is on
    // disk whatever they do afterwards; not in a child forked since the open, whose copy of a store
    // writes nothing at its close. Its share is let go under the lock of the process's opens: an
    // open of the file meanwhile meets it open or closed, never half closed.
    ~store_binding();

    std::shared_ptr<shared_file> file;
    std::string path;
    bool read_only = false;
};

// The file identifier of the shared open.
hid_t file_id_of(const store_binding& binding);

// A store file opened, or made: its binding (sharing the open a store of this process holds
// already), or why it could not be, as a reason to append to the caller's message (refusal), or
// neither when HDF5 failed to open it.
struct store_file_open
{
    std::shared_ptr<const store_binding> binding;
    std::string refusal;
};

store_file_open open_store_file(const std::string& path, bool read_only, hid_t access);
// Creates (empties) the file; refused while a store of this process has it open.
store_file_open create_store_file(const std::string& path, hid_t creation, hid_t access);

// The device and inode of a file on disk, by path or by an open HDF5 file of the sec2 driver.
using file_key = std::pair<dev_t, ino_t>;
std::optional<file_key> key_of_path(const std::string& path);
std::optional<file_key> key_of_open_file(hid_t file);

// Whether HDF5 in this process has the file at the path open (a store of it, or other code):
// found among the files HDF5 has open, without opening it again (such a look would count, in the
// check of a dump holding the file, as a store of this process having it open).
bool open_in_this_process(const std::string& path);

// Whether the record's store was opened read-only.
bool is_read_only(const hdf5_object& record);
void log_refused_write(const hdf5_object& record);

// True when the record's store may write. A store opened read-only refuses: why is logged, then
// the operation's own failure message.
template <typename... Args>
bool may_write(const hdf5_object* record, fmt::format_string<Args...> failure, Args&&... args)
{
    if (!record || !is_read_only(*record))
        return true;
    log_refused_write(*record);
    store_log()->error(failure, std::forward<Args>(args)...);
    return false;
}

} // namespace ostrana::details
