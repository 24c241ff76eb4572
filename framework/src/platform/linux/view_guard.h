// Copies to and from a shared file view that survive the file being cut under the view. The
// kernel raises SIGBUS for an access to a page of a view that lies wholly past its file's end;
// another process can cut the file at any time (truncate does not heed advisory locks), so a
// copy may meet such a page even right after the file's length was checked.
#pragma once

#include <cstddef>

namespace pembrix::platform {

// The view whose faults a copy may meet.
struct view_range
{
    const char* begin = nullptr;
    std::size_t size = 0;
};

// Installs, once per process, the SIGBUS handler that copy_within_view needs. A fault outside a
// guarded copy goes on to the handler that was there before (the default one ends the process as
// it did without this one). Later handlers installed by others replace it, and guarded copies
// then end the process as unguarded ones do.
void guard_view_faults();

// Copies size bytes from `from` to `to`, one of which lies in the view; when probe is not null,
// the byte there (in the view) is read first. False when an access to the view raised SIGBUS:
// part of it lies past the end of its file, and what the copy wrote is then undefined. Safe on
// any number of threads, each with its own copies; costs no system call.
bool copy_within_view(char* to, const char* from, std::size_t size, const char* probe, view_range view);

// The size of a page of memory: a view faults page by page.
std::size_t page_size();

} // namespace pembrix::platform
