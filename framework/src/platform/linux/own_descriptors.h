// The descriptors the library opens for itself are kept clear of 0, 1 and 2. A program started
// with one of those closed gets its next open file there, and what it or a log sink then writes to
// standard input, output or error would go into the library's file (a settings file, a data file
// being replaced, a lock file) instead.
#pragma once

#include <sys/types.h>

namespace pembrix::platform {

// The descriptor itself when it is above 2 (or -1); otherwise a copy of it above 2, close-on-exec,
// the low one closed (-1 with errno set, and the low one closed too, when no copy can be made).
int above_standard_streams(int descriptor) noexcept;

// open(2), its descriptor above the standard streams.
int open_own(const char* path, int flags, mode_t mode = 0) noexcept;

} // namespace pembrix::platform
