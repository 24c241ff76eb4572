// Points of a store dump at which a test can stop the dumping thread, so that races between
// dumps, and with files put at the path, run in a fixed order rather than by chance.
#pragma once

#include <ostrana/export.h>

#include <string>

namespace ostrana::details {

enum class dump_stage
{
    // The dump holds the lock of the file at the path and is about to check it (it has not looked
    // at it yet).
    checking_target,
    // The dump has the file at the path open through HDF5 to check it (before it counts what is
    // open in it).
    looked_at_target,
    // The new file is written, not yet put in the place of the file at the path.
    written_out,
};

// Called on the dumping thread at each stage, with the path given to the dump.
using dump_stage_hook = void (*)(dump_stage stage, const std::string& path);

// Sets the function called at each stage (none by default); returns the one it replaces.
OSTRANA_API dump_stage_hook set_dump_stage_hook(dump_stage_hook hook);

void reach_dump_stage(dump_stage stage, const std::string& path);

} // namespace ostrana::details
