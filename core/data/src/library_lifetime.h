// The life of the HDF5 library in this process: when it is closed, and when it must not be.
//
// HDF5 1.10 cannot close a file again once its close failed (a close that met a full disk): the
// file is left half closed, and a flush of it, or the next close of the library, crashes inside
// HDF5. Such a file is noted here: it is never flushed again, and the library is then left open.
// (A file whose flush failed is not closed until a later flush succeeds: see store_binding.h.)
// The process's end closes the library (as HDF5's own exit handler would) after writing out every
// file still open, only when all of them were written out and none is half closed; in a forked
// child, the files it inherited are neither written out nor written into by that close.
#pragma once

#include <hdf5.h>

namespace ostrana::details {

// Notes that HDF5 failed to close the identifier (only files are kept: the others close again).
void note_failed_close(hid_t id);

enum class library_close
{
    closed,
    left_open, // a file could not be written out, or is half closed
    failed,    // H5close failed
};

// Closes the library when it can be closed: every open file written out first, and none half
// closed.
library_close close_library_if_safe();

// Once per process, before the first store file opens: HDF5 keeps more of the chunk buffers it
// frees for reuse (see library_lifetime.cpp).
void keep_freed_chunk_buffers();

} // namespace ostrana::details
