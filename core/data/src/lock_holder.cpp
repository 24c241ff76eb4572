// The lock of a store file asked of the system with flock, as HDF5 takes it, the dumps of this
// process asked through the replacements that hold their files, and the files HDF5 has open here.
#include "lock_holder.h"

#include "store_binding.h"

#include <pembrix/file_replacement.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ostrana::details {

std::string lock_holder(const std::string& path, bool writing)
{
    struct stat status = {};
    // What is not a regular file is never opened (opening a FIFO or a device may act on it).
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    const int file = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return {};
    int result = 0;
    do
        result = ::flock(file, (writing ? LOCK_EX : LOCK_SH) | LOCK_NB);
    while (result != 0 && errno == EINTR);
    const bool locked = result != 0 && errno == EWOULDBLOCK;
    ::close(file);
    if (!locked)
        return {};
    if (pembrix::file_replacement::held_in_this_process(path))
        return "a dump of this process is replacing it";
    // HDF5 locks the files it opens: other code of this process may hold this one.
    if (open_in_this_process(path))
        return "this process has it open otherwise than through a store";
    return "another process holds it locked";
}

} // namespace ostrana::details
