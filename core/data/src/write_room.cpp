// Room past a store file's end, taken where the disk is short of it.
#include "write_room.h"

#include "hdf5_scoped.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

namespace ostrana::details {

namespace {

// Besides what is known: the index nodes and object headers a write-out may add, a part of what
// it writes.
constexpr std::uint64_t slack = std::uint64_t{64} << 10;

off_t file_size(int descriptor)
{
    struct stat status = {};
    return ::fstat(descriptor, &status) == 0 ? status.st_size : -1;
}

// A limit on the size of the process's files leaves a file of the size only so much room to grow
// (which a reservation past the file's end does not meet: only the writes do).
std::uint64_t room_below_size_limit(off_t size)
{
    rlimit limit = {};
    if (size < 0 || ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<std::uint64_t>::max();
    const auto end = static_cast<rlim_t>(size);
    return limit.rlim_cur > end ? static_cast<std::uint64_t>(limit.rlim_cur - end) : 0;
}

} // namespace

write_room::~write_room()
{
    if (taken_end_ == 0 || descriptor_ < 0)
        return;
    const off_t size = file_size(descriptor_);
    if (size >= 0 && size < taken_end_)
        ::fallocate(descriptor_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, size, taken_end_ - size);
}

std::uint64_t free_room(int descriptor)
{
    struct statvfs disk = {};
    std::uint64_t room = std::numeric_limits<std::uint64_t>::max();
    if (::fstatvfs(descriptor, &disk) == 0)
        room = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    return std::min(room, room_below_size_limit(file_size(descriptor)));
}

bool disk_short_of_room(int descriptor)
{
    return free_room(descriptor) < write_out_room_threshold;
}

void write_room::reserve(hid_t file, std::uint64_t adding)
{
    const off_t size = file_size(descriptor_);
    haddr_t allocated = 0;
    if (size < 0 || H5Fget_eoa(file, &allocated) < 0)
        return;
    const std::uint64_t end_of_file = static_cast<std::uint64_t>(size);
    const std::uint64_t given_out = allocated > end_of_file ? allocated - end_of_file : 0;
    const std::uint64_t length = given_out + adding + slack + (given_out + adding) / 8;
    if (length > room_below_size_limit(size))
    {
        error_ = EFBIG;
        return;
    }
    if (::fallocate(descriptor_, FALLOC_FL_KEEP_SIZE, size, static_cast<off_t>(length)) == 0)
    {
        taken_end_ = size + static_cast<off_t>(length);
        return;
    }
    const int error = errno;
    // A file system that cannot reserve room (or refuses to here) leaves the write-out to tell.
    if (error != ENOSPC && error != EDQUOT && error != EFBIG)
        return;
    error_ = error;
    // What a failed reservation took, some file systems keep.
    ::fallocate(descriptor_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, size, static_cast<off_t>(length));
}

std::size_t chunk_cache_bytes(hid_t file)
{
    const scoped_id access = scoped_plist(H5Fget_access_plist(file));
    int metadata_elements = 0;
    std::size_t slots = 0;
    std::size_t bytes = 0;
    double policy = 0;
    if (!access || H5Pget_cache(access.get(), &metadata_elements, &slots, &bytes, &policy) < 0)
        return std::size_t{1} << 20;
    return bytes;
}

std::uint64_t cached_chunk_bytes_of_set(hid_t set, std::size_t cache_bytes)
{
    // A set holds no more than itself in its cache; a filter may add a little.
    const scoped_id type = scoped_type(H5Dget_type(set));
    const scoped_id space = scoped_space(H5Dget_space(set));
    const hssize_t count = space ? H5Sget_simple_extent_npoints(space.get()) : -1;
    const std::size_t element = type ? H5Tget_size(type.get()) : 0;
    const std::uint64_t own_size = count >= 0 && element > 0 ? static_cast<std::uint64_t>(count) * element
                                                             : std::numeric_limits<std::uint64_t>::max();
    std::uint64_t bytes = std::min<std::uint64_t>(own_size, cache_bytes);
    if (own_size > cache_bytes)
    {
        // A set larger than the file's cache may have been opened with a larger cache of its own.
        const scoped_id access = scoped_plist(H5Dget_access_plist(set));
        std::size_t slots = 0;
        std::size_t own_cache = 0;
        double policy = 0;
        if (access && H5Pget_chunk_cache(access.get(), &slots, &own_cache, &policy) >= 0)
            bytes = std::min<std::uint64_t>(own_size, std::max<std::uint64_t>(cache_bytes, own_cache));
    }
    return bytes + bytes / 64 + 64;
}

std::uint64_t cached_chunk_bytes(hid_t file, std::size_t cache_bytes)
{
    const unsigned kinds = H5F_OBJ_DATASET | H5F_OBJ_LOCAL;
    const ssize_t count = H5Fget_obj_count(file, kinds);
    if (count <= 0)
        return 0;
    std::vector<hid_t> sets(static_cast<std::size_t>(count));
    const ssize_t listed = H5Fget_obj_ids(file, kinds, sets.size(), sets.data());
    std::uint64_t bytes = 0;
    for (ssize_t i = 0; i < listed; ++i)
        bytes += cached_chunk_bytes_of_set(sets[static_cast<std::size_t>(i)], cache_bytes);
    return bytes;
}

} // namespace ostrana::details
