// The instant of a replacement between its last look at the target and the rename, at which a test
// puts another file at the target to see that it is not replaced unchecked.
#pragma once

#include <pembrix/export.h>

#include <filesystem>

namespace pembrix::platform {

// Called with the destination (the target's links followed) on the committing thread.
using before_move_hook = void (*)(const std::filesystem::path& destination);

// Sets the function called before each rename of a commit (none by default); returns the one it
// replaces.
PEMBRIX_API before_move_hook set_before_move_hook(before_move_hook hook);

} // namespace pembrix::platform
