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
//
// Each open records the process that made it. A child forked since holds HDF5's state of the
// file as it was at the fork (see inherited_files.h): its stores of the file refuse writes, their
// flushes and closes write nothing, and an open of the file by path in the child is refused as
// another process's would be (or, both opens being read-only, shares the inherited one).
//
// A write-out that failed (a full disk) leaves the file to be written out again: HDF5 1.10 cannot
// close a file whose last write-out failed (the close fails and leaves it half closed), so the
// file is held open until a later write-out, by any store of it or at the end of the process,
// succeeds. The failure of one file changes nothing for the others.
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

// Gives back one reference of the set identifier of a set's or a selection's record. The last
// reference of a set of a file on a disk short of room closes it only once the room for what its
// close writes is taken: without the room, the set stays open, held by the file, until a
// write-out of the file finds it (the file's flushes fail until then). A close that fails all the
// same loses the set's values: no flush of the file answers true after it. False when the close
// failed.
bool release_set_reference(const store_binding& binding, hid_t id);

// The file identifier of the shared open.
hid_t file_id_of(const store_binding& binding);

// Whether the store's file was opened by a process this one was forked from.
bool inherited(const store_binding& binding);

// Writes out what HDF5 holds of the record's store file, as its flush: an in-memory store's file,
// a file store that may write, or a read-only store's file whose last write-out failed (a closed
// writer's writes wait on it); a read-only store has nothing of its own to write out otherwise.
// A store inherited from the process this one was forked from writes nothing: false with why
// logged, unless it is read-only.
bool write_out_store(const hdf5_object& record);
// The same for a file identifier: the file of a store of this process, or another one HDF5 has
// open (an in-memory file, a file of other code).
bool write_out_file(hid_t file);
// Lets go of the files held open for a failed write-out once the library was closed.
void release_held_files();

// The registry of opens, locked across fork() (before it, and let go after it on both sides), so
// that a child never inherits it locked by a thread it does not have: its exit writes out through
// the registry.
void lock_open_files_for_fork();
void unlock_open_files_after_fork();
// In the child, whose one thread is not the one that locked it (a recursive lock knows its owner
// by its thread's id, which differs there), the lock is made anew instead.
void renew_open_files_lock_in_child();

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
// The descriptor of an open HDF5 file of the sec2 driver.
std::optional<int> descriptor_of_open_file(hid_t file);

// Whether HDF5 in this process has the file at the path open (a store of it, or other code):
// found among the files HDF5 has open, without opening it again (such a look would count, in the
// check of a dump holding the file, as a store of this process having it open).
bool open_in_this_process(const std::string& path);

// Whether the record's store takes no writes: opened read-only, or inherited from the process
// this one was forked from.
bool is_read_only(const hdf5_object& record);
void log_refused_write(const hdf5_object& record);

// True when the record's store may write. A store opened read-only, or inherited by a forked
// child, refuses: why is logged, then the operation's own failure message.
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
