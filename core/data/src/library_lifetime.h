// The life of the HDF5 library in this process: when it is closed, and when it must not be.
//
// HDF5 1.10 cannot close a file again once writing it out failed (a flush or a close that met a
// full disk): the next close of the library, or a flush of that file, crashes inside HDF5. Such a
// failure is noted here, and the library is then left alone: never closed, nothing flushed. The
// process's end closes it (as HDF5's own exit handler would) only while nothing failed, after
// flushing every file still open.
#pragma once

namespace ostrana::details {

// Notes that HDF5 failed to write out, or to close, part of a file of this process.
void note_failed_write_out();
bool write_out_failed();

// Closes the library when it can be closed: every open file flushed first, none failing, and no
// failure noted before. False when it was left open.
bool close_library_if_safe();

} // namespace ostrana::details
