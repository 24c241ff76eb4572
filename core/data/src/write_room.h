// Room on the disk for what a write-out of a store file adds past the file's end, taken before
// HDF5 writes any of it.
//
// HDF5 writes a file out entry by entry: metadata and chunks at addresses it gave out earlier
// (up to its end of allocation, past the file's end until written) and at new ones. A full disk
// that cuts a write-out short leaves the file referring to blocks it never wrote: a store closed
// so by its one writer no longer opens, and a set's close that fails loses its values. Where the
// disk is short of room, the room is taken first (fallocate past the file's end, keeping its
// size): the write-out then happens whole, or, the room missing, not at all and the file stays as
// its last write-out left it. Only the room past the file's end is taken, never a hole inside
// it (another program's sparse set), and what the write-out left of it is given back.
//
// HDF5's lock is held from the reservation to the giving back, so that no other thread's write
// extends the file meanwhile; where nothing is reserved, it is not taken.
#pragma once

#include "hdf5_api_lock.h"

#include <hdf5.h>

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ostrana::details {

// The free room on the disk of the file open at descriptor (the largest value when unknown).
std::uint64_t free_room(int descriptor);
// Under this much free room a write-out of a store file takes its room first; above it, none comes
// near filling the disk. A set's close, which writes at most its cache's chunks, takes it under
// the smaller threshold.
constexpr std::uint64_t write_out_room_threshold = std::uint64_t{1} << 30;
constexpr std::uint64_t set_close_room_threshold = std::uint64_t{256} << 20;
// free_room(descriptor) < write_out_room_threshold.
bool disk_short_of_room(int descriptor);

class write_room
{
public:
    // For a write-out of the file open at descriptor that adds up to `adding` bytes besides the
    // room HDF5 has given out past the file's end, where the disk is short of room (otherwise
    // nothing is taken, nor HDF5's lock). `adding` is asked only then.
    template <typename Adding>
    write_room(bool short_of_room, int descriptor, hid_t file, Adding&& adding) : descriptor_(descriptor)
    {
        if (short_of_room && descriptor_ >= 0)
        {
            lock_.emplace();
            reserve(file, adding());
        }
    }
    // Gives back what is left of the room past the file's end.
    ~write_room();
    write_room(const write_room&) = delete;
    write_room& operator=(const write_room&) = delete;

    // Whether the write-out may go ahead: the room was taken, or needs none (plenty of room, a
    // file not on disk, a file system that cannot reserve room). Otherwise nothing may be written.
    bool available() const { return error_ == 0; }
    // Why the room could not be taken (errno; 0 when it was).
    int error() const { return error_; }
    // Leaves the room taken for the writes that follow the reservation's end (given back by the
    // write-out after them).
    void keep() { taken_end_ = 0; }

private:
    void reserve(hid_t file, std::uint64_t adding);

    std::optional<hdf5_api_lock> lock_;
    int descriptor_ = -1;
    off_t taken_end_ = 0;
    int error_ = 0;
};

// The size of the chunk cache the file's sets get (HDF5's 1 MiB unless the file was opened with
// another).
std::size_t chunk_cache_bytes(hid_t file);
// What a write-out of the file adds for its open sets: the chunks each keeps in its cache (at
// most the file's cache size, or a larger cache the set was opened with, and the set's own size).
std::uint64_t cached_chunk_bytes(hid_t file, std::size_t cache_bytes);
// The same for one set.
std::uint64_t cached_chunk_bytes_of_set(hid_t set, std::size_t cache_bytes);

} // namespace ostrana::details
