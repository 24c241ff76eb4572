// When the HDF5 library is closed: by shutdown_storage, and at the end of the process in place of
// HDF5's own exit handler.
#include "library_lifetime.h"

#include "hdf5_object.h"
#include "inherited_files.h"
#include "store_binding.h"
#include "store_log.h"
#include "type_mapping.h"

#include <ostrana/data_store.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace ostrana::details {

namespace {

struct half_closed_files
{
    std::mutex mutex;
    std::vector<hid_t> ids;
};

// Never destroyed: a store may be released after the static objects are gone.
half_closed_files& half_closed()
{
    static auto* files = new half_closed_files();
    return *files;
}

bool is_half_closed(hid_t id)
{
    const std::lock_guard lock(half_closed().mutex);
    const auto& ids = half_closed().ids;
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool any_half_closed()
{
    const std::lock_guard lock(half_closed().mutex);
    return !half_closed().ids.empty();
}

bool is_inherited(hid_t file)
{
    return inherited_file(file, descriptor_of_open_file(file));
}

// Writes out every file the library has open, but those a forked child inherited and those half
// closed; false when one of the others fails, or one is half closed.
bool flush_open_files()
{
    const ssize_t count = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE);
    if (count <= 0)
        return count == 0;
    std::vector<hid_t> files(static_cast<std::size_t>(count));
    const ssize_t listed = H5Fget_obj_ids(H5F_OBJ_ALL, H5F_OBJ_FILE, files.size(), files.data());
    bool flushed = listed >= 0;
    for (ssize_t i = 0; i < listed; ++i)
    {
        const hid_t file = files[static_cast<std::size_t>(i)];
        if (is_half_closed(file))
            flushed = false;
        else if (!is_inherited(file) && !write_out_file(file))
            flushed = false;
    }
    return flushed;
}

void close_at_exit()
{
    // A child forked while another thread was inside the library leaves it as it is.
    if (!hdf5_usable_in_this_process())
        return;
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

// HDF5 gives the chunk buffers it frees back to the allocator once more than 1 MiB of blocks of
// one size wait for reuse: a run that closes each set once done, in chunks of 768 KiB, freed them
// at each close and took them afresh for the next set, and glibc gave the memory back to the
// system and faulted it in again (a fifth of the run's time, or more, where the process's earlier
// frees had raised glibc's thresholds). Blocks of one size may now wait up to 8 MiB; the bound on
// all blocks waiting stays HDF5's 16 MiB, and the other lists keep HDF5's limits.
void keep_freed_chunk_buffers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr int kib = 1024;
        constexpr int mib = 1024 * kib;
        H5set_free_list_limits(1 * mib, 64 * kib, 4 * mib, 256 * kib, 16 * mib, 8 * mib);
    });
}

void note_failed_close(hid_t id)
{
    const H5I_type_t type = H5Iget_type(id);
    if (type != H5I_FILE && type != H5I_BADID)
        return;
    const std::lock_guard lock(half_closed().mutex);
    half_closed().ids.push_back(id);
}

library_close close_library_if_safe()
{
    // In a forked child, the close of the library closes the files it inherited: what it would
    // write of them goes nowhere.
    const bool discarded = discard_inherited_writes();
    if (!flush_open_files() || !discarded || any_half_closed())
        return library_close::left_open;
    if (H5close() < 0)
        return library_close::failed;
    forget_closed_descriptors();
    return library_close::closed;
}

} // namespace ostrana::details

namespace ostrana {

void shutdown_storage()
{
    if (!details::hdf5_usable_in_this_process())
    {
        details::store_log()->error("The HDF5 context is left open: this process was forked while another thread "
                                    "was inside the library");
        return;
    }
    // Closing the library closes the cached datatypes and every identifier handed out; the
    // records that still hold some must leave them alone from now on. A library that cannot be
    // closed keeps them: they are given up all the same.
    details::forget_cached_datatypes();
    details::end_library_generation();
    switch (details::close_library_if_safe())
    {
    case details::library_close::closed:
        details::release_held_files();
        break;
    case details::library_close::left_open:
        details::store_log()->error("The HDF5 context is left open: a file of it could not be written out");
        break;
    case details::library_close::failed:
        details::store_log()->error("Impossible to close the HDF5 context");
        break;
    }
}

} // namespace ostrana
