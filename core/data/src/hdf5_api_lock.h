// The lock HDF5 takes at the entry of each of its calls (a thread-safe build runs one call at a
// time), taken here too:
// - around a write-out whose room on disk was reserved first, so that no other thread's write
//   extends the file between the reservation and the giving back of what is left of it;
// - across fork(), so that the child never inherits it held by a thread it does not have (every
//   call of HDF5 in the child, its exit among them, would wait for ever).
// The lock is HDF5's own recursive mutex; where this build of HDF5 has none that we know of, the
// functions here do nothing.
#pragma once

#include <chrono>

namespace ostrana::details {

// Holds HDF5's lock while it lives (not at all where there is none).
class hdf5_api_lock
{
public:
    hdf5_api_lock();
    ~hdf5_api_lock();
    hdf5_api_lock(const hdf5_api_lock&) = delete;
    hdf5_api_lock& operator=(const hdf5_api_lock&) = delete;

private:
    bool held_ = false;
};

// Before fork(): takes HDF5's lock, waiting at most `patience` for the thread that holds it (a
// thread inside a long call, or one that waits on the forking thread: an interpreter's callback
// run by HDF5). Whether it was taken, or there is none to take.
bool take_hdf5_lock_for_fork(std::chrono::milliseconds patience);
// After fork(), in the parent: lets go of the lock taken before it.
void release_hdf5_lock_in_parent();
// After fork(), in the child, where the threads the lock knew of are gone: the lock is made anew,
// held only as the forking thread held it before the fork (a fork made in a callback of HDF5's).
void renew_hdf5_lock_in_child();

} // namespace ostrana::details
