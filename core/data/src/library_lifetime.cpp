// When the HDF5 library is closed: by shutdown_storage, and at the end of the process in place of
// HDF5's own exit handler.
#include "library_lifetime.h"

#include "hdf5_object.h"
#include "store_log.h"
#include "type_mapping.h"

#include <ostrana/data_store.h>

#include <hdf5.h>

#include <atomic>
#include <cstdlib>
#include <vector>

namespace ostrana::details {

namespace {

std::atomic<bool> failed_write_out{false};

// Flushes every file the library has open; false when one fails (and then notes it).
bool flush_open_files()
{
    const ssize_t count = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE);
    if (count <= 0)
        return count == 0;
    std::vector<hid_t> files(static_cast<std::size_t>(count));
    const ssize_t listed = H5Fget_obj_ids(H5F_OBJ_ALL, H5F_OBJ_FILE, files.size(), files.data());
    bool flushed = listed >= 0;
    for (ssize_t i = 0; i < listed; ++i)
        if (H5Fflush(files[static_cast<std::size_t>(i)], H5F_SCOPE_LOCAL) < 0)
            flushed = false;
    if (!flushed)
        note_failed_write_out();
    return flushed;
}

void close_at_exit()
{
    // The loggers the error handler writes to may be gone by now.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    close_library_if_safe();
}

// Runs when this library is loaded, before any code calls HDF5 through it: HDF5 would otherwise
// register its own exit handler at its first call, which closes every file whatever happened
// to them.
__attribute__((constructor)) void take_over_the_end_of_the_library()
{
    H5dont_atexit();
    std::atexit(close_at_exit);
}

} // namespace

void note_failed_write_out()
{
    failed_write_out.store(true);
}

bool write_out_failed()
{
    return failed_write_out.load();
}

bool close_library_if_safe()
{
    // After a failure even a flush of the file that failed may crash: the library is left alone.
    if (write_out_failed() || !flush_open_files())
        return false;
    return H5close() >= 0;
}

} // namespace ostrana::details

namespace ostrana {

void shutdown_storage()
{
    // Closing the library closes the cached datatypes and every identifier handed out; the
    // records that still hold some must leave them alone from now on. A library that cannot be
    // closed keeps them: they are given up all the same.
    details::forget_cached_datatypes();
    details::end_library_generation();
    if (!details::close_library_if_safe())
        details::store_log()->error(details::write_out_failed()
                                        ? "The HDF5 context is left open: a file of it could not be written out"
                                        : "Impossible to close the HDF5 context");
}

} // namespace ostrana
