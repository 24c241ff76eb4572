// Who holds the lock of a store file that HDF5 refused to open because of it.
#pragma once

#include <string>

namespace ostrana::details {

// When the file at the path is locked against an open for reading (or for writing, when writing),
// who holds the lock: "a dump of this process is replacing it", "this process has it open
// otherwise than through a store" (HDF5 opened by other code) or "another process holds it
// locked"; otherwise "". Asked after an open failed, by taking the lock the open would have taken
// and letting it go at once. (Stores of this process share their file's open and never meet its
// lock.)
std::string lock_holder(const std::string& path, bool writing);

} // namespace ostrana::details
