// The store files a forked child inherits from its parent: HDF5's state of each file as it was at
// the fork, and descriptors that share the parent's open of it (and its lock). Whatever of it the
// child would write (a flush, a close, an eviction from HDF5's cache, the close of the library at
// its end) is older than what the parent has written since, and would damage the parent's file;
// the close of such a descriptor would let go of the parent's lock. So as fork() returns in the
// child, each inherited descriptor is replaced by one of the same file opened for reading only:
// the child reads what it inherited, and nothing it does writes into the file or touches the
// parent's lock.
#pragma once

#include "store_binding.h"

#include <hdf5.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ostrana::details {

// Which process this is, among those forked from the one that loaded the library: one more in each
// child, counted as fork() returns there (a process id may come back: the first process of a new
// PID namespace has the id 1, as its parent may have). Cheap enough to ask at every write.
std::uint64_t this_process();

// fork() takes HDF5's lock across the fork (see hdf5_api_lock.h), so that the child finds the
// library free: the library's own set-up of its lock ran when this library was loaded (the call
// that keeps HDF5's exit handler away).
// False in a child forked while another thread of the parent held HDF5's lock past the fork's
// patience (50 ms): the library's state may be half changed there. Such a child makes no store,
// and touches nothing of the library: its handles from before the fork refer to nothing, and its
// end leaves the library as it is.
bool hdf5_usable_in_this_process();

// Notes the descriptor of a store file this process opened (its owner being the file's one open
// in the process, whose HDF5 identifier is file_id), so that a child forked while it is open
// takes it for inherited.
void watch_descriptor(const void* owner, hid_t file_id, int descriptor, const file_key& key, const std::string& path,
                      bool writable);
// Forgets the owner's descriptor, before the file's close gives it back to the system.
void forget_descriptor(const void* owner);
// Forgets every descriptor, inherited ones too, once the close of the library has closed them.
void forget_closed_descriptors();

// In a forked child whose last store of an inherited file went: prepares the close of the file in
// HDF5, with whatever the close writes taken into memory (a file open for writing). False when it
// cannot be closed (the library's state is unknown here, or the descriptor could not be replaced):
// it then stays open, unwritten, and its path keeps being refused in this process.
bool prepare_close_of_inherited(const void* owner);
// Once the file is closed: an open of it by path in the child meets it as another process's open
// would (refused only while a process holds its lock).
void forget_inherited_descriptor(const void* owner);

// Whether the file is one this process inherited from the process it was forked from: nothing
// when it is not, otherwise whether that open is for writing.
std::optional<bool> inherited_open(const file_key& key);
// Whether the HDF5 file (its identifier, and the descriptor HDF5 holds it by) is one this process
// inherited: its identifier is that of an inherited open, or its descriptor is one of an inherited
// file that still leads there. A file of the child's own at a number an inherited file had (a
// daemon that closed every descriptor and opened its own) is not.
bool inherited_file(hid_t file_id, std::optional<int> descriptor);

// Before the library is closed in a child: each inherited descriptor of a file open for writing
// is replaced by one that takes writes into memory, so that the close of those files (ours, or
// HDF5's own exit handler when other code started the library first) writes nothing into them.
// False when one could not be replaced.
bool discard_inherited_writes();

} // namespace ostrana::details
