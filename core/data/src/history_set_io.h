// Blocks of a one-dimensional history set, shared by the two storages that write into a store.
// Writes go after what the set holds when they run, never after what a storage last saw: other
// storages (copies, or storages on another handle of the same file) may have grown it meanwhile.
#pragma once

#include "hdf5_scoped.h"

#include <hdf5.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ostrana::details {

// The number of elements the set holds now; -1 when it cannot be read.
std::int64_t history_set_length(hid_t set);

// The file dataspace of the set with [offset, offset + count) selected; logs "Failed to select
// region in set '<name>'." and gives an invalid identifier on failure.
scoped_id select_history_block(hid_t set, const char* name, std::uint64_t offset, std::uint64_t count);

// Held while a history set is made, grown and written, or its length and elements are read.
// Storages on one set may be used on separate threads (copies of a storage, storages on copies of
// a store, or on stores of the same file): each of those steps reads the set's length and acts on
// it, so two of them at once would write over each other, cut off what the other wrote, or read
// elements grown but not yet written. One lock for every history set of the process: HDF5 runs
// one call at a time anyway, so a lock per set would let nothing more run at once.
[[nodiscard]] std::unique_lock<std::mutex> lock_history_sets();

// Appends count elements after the set's current end: grows the set, lets write(offset) fill
// the new block, and shrinks the set back when that fails, since elements never written would
// read back empty. The whole append holds the history lock, so the set is shrunk back only to
// what it held before, never below what another storage wrote. Gives the offset written at, or -1.
template <typename Write> std::int64_t append_history_block(hid_t set, std::uint64_t count, Write&& write)
{
    const auto lock = lock_history_sets();
    const std::int64_t length = history_set_length(set);
    if (length < 0)
        return -1;
    const hsize_t previous = static_cast<hsize_t>(length);
    const hsize_t extent = previous + count;
    if (H5Dset_extent(set, &extent) < 0)
        return -1;
    if (write(static_cast<std::uint64_t>(length)))
        return length;
    H5Dset_extent(set, &previous);
    return -1;
}

// Texts of a set of variable-length strings, through a memory type of the set's own character
// set (HDF5 converts no text between ASCII and UTF-8). Both log nothing themselves.
bool write_history_texts(hid_t set, H5T_cset_t cset, std::uint64_t offset, const std::vector<std::string>& texts);
bool read_history_texts(hid_t set, H5T_cset_t cset, std::uint64_t offset, std::uint64_t count,
                        std::vector<std::string>& texts);

} // namespace ostrana::details
