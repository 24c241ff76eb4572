// A small file system for tests of a full disk: a tmpfs mounted in a mount namespace of the
// process's own, so that nothing outside sees it and it goes away with the process. Only root
// may mount: call mount_small_disk in a child process (run_in_child) after checking
// small_disk_unavailable in the parent.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>

namespace ostrana_testing {

// Why no small disk can be mounted here ("" when it can be tried).
inline std::string small_disk_unavailable()
{
    return ::geteuid() == 0 ? std::string() : "mounting a small tmpfs needs root";
}

// Mounts a tmpfs of kib KiB over folder (which must exist) in a mount namespace of this process
// alone; false when the system refuses.
inline bool mount_small_disk(const std::filesystem::path& folder, int kib)
{
    const std::string options = "size=" + std::to_string(kib) + "k";
    return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Writes a file of zeros at path until it holds bytes or, with bytes < 0, until the disk is
// full; the number of bytes written.
inline int64_t fill_disk(const std::filesystem::path& path, int64_t bytes = -1)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    static const char zeros[4096] = {};
    int64_t written = 0;
    while (file >= 0 && (bytes < 0 || written < bytes))
    {
        const auto count = static_cast<size_t>(bytes < 0 ? sizeof zeros : std::min<int64_t>(bytes - written, sizeof zeros));
        const ssize_t n = ::write(file, zeros, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    if (file >= 0)
        ::close(file);
    return written;
}

} // namespace ostrana_testing
