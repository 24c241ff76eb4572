// The words that name what is at a path when it is not a regular file.
#pragma once

#include <sys/types.h>

#include <string>

namespace pembrix::platform {

// "a FIFO, not a regular file" and the like for the file type of the mode.
std::string not_regular_text(mode_t mode);

} // namespace pembrix::platform
