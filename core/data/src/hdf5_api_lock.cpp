// HDF5 1.10's recursive API mutex, reached through the library's own exported lock functions and
// global state (H5TS_mutex_lock, H5_g), in a thread-safe build of the 1.10 series only.
#include "hdf5_api_lock.h"

#include <hdf5.h>

#include <pthread.h>
#include <time.h>

#include <cerrno>

namespace {

// The layout of H5TS_mutex_t in thread-safe builds of HDF5 1.10 (pthreads): the owning thread, a
// mutex guarding the record, a condition waiters sleep on, and the depth of the owner's holds.
struct hdf5_recursive_mutex
{
    pthread_t owner_thread;
    pthread_mutex_t atomic_lock;
    pthread_cond_t cond_var;
    unsigned lock_count;
};

} // namespace

extern "C" {
// HDF5's global state begins with its API mutex in thread-safe builds.
extern char H5_g[];
herr_t H5TS_mutex_lock(hdf5_recursive_mutex* mutex);
herr_t H5TS_mutex_unlock(hdf5_recursive_mutex* mutex);
}

namespace ostrana::details {

namespace {

#if H5_VERS_MAJOR == 1 && H5_VERS_MINOR == 10 && defined(H5_HAVE_THREADSAFE)
hdf5_recursive_mutex* api_mutex()
{
    return reinterpret_cast<hdf5_recursive_mutex*>(H5_g);
}
#else
hdf5_recursive_mutex* api_mutex()
{
    return nullptr;
}
#endif

bool taken_for_fork = false;

timespec deadline_after(std::chrono::milliseconds patience)
{
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(patience).count();
    now.tv_sec += static_cast<time_t>(nanoseconds / 1'000'000'000);
    now.tv_nsec += static_cast<long>(nanoseconds % 1'000'000'000);
    if (now.tv_nsec >= 1'000'000'000)
    {
        ++now.tv_sec;
        now.tv_nsec -= 1'000'000'000;
    }
    return now;
}

// H5TS_mutex_lock with a deadline: the same steps, the wait bounded.
bool lock_before(hdf5_recursive_mutex& mutex, const timespec& deadline)
{
    if (::pthread_mutex_timedlock(&mutex.atomic_lock, &deadline) != 0)
        return false;
    const pthread_t self = ::pthread_self();
    bool taken = false;
    for (;;)
    {
        if (mutex.lock_count == 0 || ::pthread_equal(mutex.owner_thread, self))
        {
            if (mutex.lock_count == 0)
                mutex.owner_thread = self;
            ++mutex.lock_count;
            taken = true;
            break;
        }
        if (::pthread_cond_timedwait(&mutex.cond_var, &mutex.atomic_lock, &deadline) == ETIMEDOUT)
            break;
    }
    ::pthread_mutex_unlock(&mutex.atomic_lock);
    return taken;
}

} // namespace

hdf5_api_lock::hdf5_api_lock()
{
    if (hdf5_recursive_mutex* mutex = api_mutex())
        held_ = H5TS_mutex_lock(mutex) >= 0;
}

hdf5_api_lock::~hdf5_api_lock()
{
    if (held_)
        H5TS_mutex_unlock(api_mutex());
}

bool take_hdf5_lock_for_fork(std::chrono::milliseconds patience)
{
    hdf5_recursive_mutex* mutex = api_mutex();
    taken_for_fork = mutex && lock_before(*mutex, deadline_after(patience));
    return !mutex || taken_for_fork;
}

void release_hdf5_lock_in_parent()
{
    if (taken_for_fork)
        H5TS_mutex_unlock(api_mutex());
    taken_for_fork = false;
}

void renew_hdf5_lock_in_child()
{
    hdf5_recursive_mutex* mutex = api_mutex();
    if (!mutex)
        return;
    // Whatever threads of the parent waited on the condition or held the guard do not exist here.
    ::pthread_mutex_init(&mutex->atomic_lock, nullptr);
    ::pthread_cond_init(&mutex->cond_var, nullptr);
    // The forking thread keeps what it held before taking the lock for the fork (a fork made in a
    // callback that HDF5 runs); a lock another thread held is free.
    if (taken_for_fork && mutex->lock_count > 0)
        --mutex->lock_count;
    else
        mutex->lock_count = 0;
    if (mutex->lock_count == 0)
        mutex->owner_thread = pthread_t{};
    taken_for_fork = false;
}

} // namespace ostrana::details
