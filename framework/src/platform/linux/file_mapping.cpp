// Linux file services behind io_file, over open/fstat/ftruncate/posix_fallocate/mmap.
#include "platform/linux/file_mapping.h"

#include "platform/linux/own_descriptors.h"
#include "platform/linux/view_guard.h"

#include <pembrix/io_device.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace pembrix::platform {

namespace {

// The open flags per mode, without the cut to length 0 that trunc asks for: that waits until
// the file is locked. The "temporary" attribute of the Windows build is only a caching hint and
// has no counterpart here.
int flags_for(int mode)
{
    constexpr int in = io_device::in;
    constexpr int out = io_device::out;
    constexpr int app = io_device::app;
    constexpr int trunc = io_device::trunc;
    switch (mode & ~io_device::ate)
    {
    case in: return O_RDONLY;                                   // open existing
    case out:
    case in | out:
    case out | app: return O_RDWR | O_CREAT;                    // open always
    case out | trunc: return O_RDWR | O_CREAT;                  // create always, cut once locked
    case in | out | trunc: return O_RDWR;                       // truncate existing, cut once locked
    default: return -1;
    }
}

// The Windows build opens a writable file sharing it for reading only, and cannot cut a file that
// another handle maps. Without the same guard a second writer's close zero-pads what the first
// wrote, and a writer cutting a file under a reader's view kills the reader (SIGBUS). Advisory
// locks give that guard between the devices of this library: a writable open holds the lock
// exclusively, a read-only one shares it, and an open that cannot get its lock at once fails.
bool lock_for_sharing(int file, bool writable)
{
    return try_lock(file, writable) == 0;
}

int allocate_blocks(int file, int64_t offset, int64_t length)
{
    return ::posix_fallocate(file, offset, length);
}

std::atomic<allocate_function> allocate {&allocate_blocks};

// The fallback where blocks cannot be allocated ahead: writing the range allocates them.
int write_zeros(int file, int64_t from, int64_t to)
{
    static const char zeros[65536] = {};
    for (; from < to; from += static_cast<int64_t>(sizeof zeros))
    {
        const auto count = static_cast<size_t>(std::min<int64_t>(to - from, sizeof zeros));
        if (const int error = write_at(file, zeros, count, from))
            return error;
    }
    return 0;
}

// Whether the file system cannot allocate blocks ahead (EOPNOTSUPP; EINVAL from older kernels
// and C libraries). EPERM too: where the file system cannot, the C library stands in by writing a
// byte into each block past the end, which some FUSE drivers refuse so while they take the same
// range written from the end on.
bool allocation_unsupported(int error)
{
    return error == EOPNOTSUPP || error == EINVAL || error == ENOSYS || error == EPERM;
}

// Whether the C library's stand-in for a file system that cannot allocate blocks ahead failed
// because it reads the range and the descriptor is open for writing only.
bool emulation_unreadable(int file, int error)
{
    return error == EBADF && (::fcntl(file, F_GETFL) & O_ACCMODE) == O_WRONLY;
}

int allocate_range(int file, int64_t offset, int64_t length)
{
    int error = 0;
    do
        error = allocate.load()(file, offset, length);
    while (error == EINTR);
    return error;
}

// The fallback of a reservation: zeros written into each hole below length, found with
// SEEK_HOLE and SEEK_DATA. A file system that cannot tell its holes reports the whole file as
// data, which then has its blocks.
int fill_holes(int file, int64_t length)
{
    int64_t from = 0;
    while (from < length)
    {
        const off_t hole = ::lseek(file, from, SEEK_HOLE);
        if (hole < 0)
            return errno == ENXIO ? 0 : errno;
        if (hole >= length)
            return 0;
        off_t data = ::lseek(file, hole, SEEK_DATA);
        if (data < 0 && errno != ENXIO)
            return errno;
        const int64_t end = data < 0 ? length : std::min<int64_t>(data, length);
        if (const int error = write_zeros(file, hole, end))
            return error;
        from = end;
    }
    return 0;
}

} // namespace

int open_file(const std::filesystem::path& path, int mode)
{
    const int flags = flags_for(mode);
    if (flags == -1)
        return invalid_file;
    // Non-blocking, so that a FIFO given by mistake cannot hang the open; it is refused below.
    const int file = open_own(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (file == -1)
        return invalid_file;
    struct stat info{};
    const bool writable = (mode & io_device::out) != 0;
    const bool truncate = (mode & io_device::trunc) != 0;
    // Cut only once the lock is held, so that an open refused for sharing leaves the file alone.
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || !lock_for_sharing(file, writable) ||
        (truncate && !set_file_length(file, 0)))
    {
        ::close(file);
        return invalid_file;
    }
    return file;
}

int try_lock(int file, bool exclusive)
{
    int result = 0;
    do
        result = ::flock(file, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    while (result != 0 && errno == EINTR);
    // A file system without such locks cannot tell who else has the file: the caller goes on.
    return result == 0 || errno != EWOULDBLOCK ? 0 : EWOULDBLOCK;
}

bool close_file(int file)
{
    return ::close(file) == 0;
}

bool file_length(int file, int64_t& length)
{
    struct stat info{};
    if (::fstat(file, &info) != 0)
        return false;
    length = info.st_size;
    return true;
}

bool set_file_length(int file, int64_t length)
{
    int result = 0;
    do
        result = ::ftruncate(file, length);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

int extend_file(int file, int64_t length, int64_t new_length)
{
    int error = allocate_range(file, length, new_length - length);
    if (allocation_unsupported(error))
        error = write_zeros(file, length, new_length);
    // A failure part-way may have added blocks or length: they go again.
    if (error != 0)
        set_file_length(file, length);
    return error;
}

int write_at(int file, const char* bytes, std::size_t size, int64_t offset)
{
    while (size > 0)
    {
        const ssize_t written = ::pwrite(file, bytes, size, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        bytes += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return 0;
}

int64_t read_at(int file, char* bytes, std::size_t size, int64_t offset)
{
    int64_t total = 0;
    while (size > 0)
    {
        const ssize_t read = ::pread(file, bytes, size, offset);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return -1;
        if (read == 0)
            break;
        bytes += read;
        size -= static_cast<std::size_t>(read);
        offset += read;
        total += read;
    }
    return total;
}

int reserve_file(int file, int64_t length)
{
    if (length <= 0)
        return 0;
    // Blocks allocated before a failure stay: the bytes are unchanged, and the file keeps its
    // length.
    const int error = allocate_range(file, 0, length);
    return allocation_unsupported(error) || emulation_unreadable(file, error) ? fill_holes(file, length) : error;
}

allocate_function replace_allocate_function(allocate_function replacement)
{
    return allocate.exchange(replacement);
}

char* map_view(int file, int64_t size, bool writable)
{
    if (size <= 0)
        return nullptr;
    guard_view_faults();
    const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
    void* view = ::mmap(nullptr, static_cast<size_t>(size), protection, MAP_SHARED, file, 0);
    return view == MAP_FAILED ? nullptr : static_cast<char*>(view);
}

char* remap_view(char* view, int64_t size, int64_t new_size)
{
    void* moved = ::mremap(view, static_cast<size_t>(size), static_cast<size_t>(new_size), MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : static_cast<char*>(moved);
}

bool unmap_view(char* view, int64_t size)
{
    return ::munmap(view, static_cast<size_t>(size)) == 0;
}

} // namespace pembrix::platform
