// Blocks of a one-dimensional history set, shared by the two storages that write into a store.
// Writes go after what the set holds when they run, never after what a storage last saw: other
// storages (copies, or storages on another handle of the same file) may have grown it meanwhile.
#pragma once

#include "hdf5_scoped.h"

#include <ostrana/data_store.h>

#include <hdf5.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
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

// Takes room on the disk of the set's file for an append of count elements, after length, holding
// about text_bytes of texts, before anything of it is written. HDF5 keeps texts in blocks that it
// grows in place as later writes add to them, and writes the file's end last: a writing out that
// a full disk cuts short in between leaves the texts of earlier flushes past the file's end,
// unreadable. A disk without the room refuses the append (false, logged, naming the set) before
// HDF5 holds any of it. Only where the disk is short of room, and only past the file's end (never
// the holes of a sparse set inside it); the write-out after the append gives back what it left.
// Files of other drivers (in memory), and file systems that cannot reserve room, are written as
// they come.
bool reserve_history_room(hid_t set, const char* name, std::uint64_t length, std::uint64_t count,
                          std::uint64_t text_bytes);

// How an append went: the offset written at (-1 when it failed), whether the set was grown, and
// whether the disk had no room for it (nothing written).
struct history_append
{
    std::int64_t offset = -1;
    bool grown = false;
    bool no_room = false;
};

// Appends count elements after the set's current end: takes room on disk for them (text_bytes
// of texts, reserve_history_room), grows the set, lets write(offset) fill the new block, and
// shrinks the set back when that fails, since elements never written would read back empty. The
// whole append holds the history lock, so the set is shrunk back only to what it held before,
// never below what another storage wrote.
template <typename Write>
history_append append_history_block(hid_t set, const char* name, std::uint64_t count, std::uint64_t text_bytes,
                                    Write&& write)
{
    history_append outcome;
    const auto lock = lock_history_sets();
    const std::int64_t length = history_set_length(set);
    if (length < 0)
        return outcome;
    if (!reserve_history_room(set, name, static_cast<std::uint64_t>(length), count, text_bytes))
    {
        outcome.no_room = true;
        return outcome;
    }
    const hsize_t previous = static_cast<hsize_t>(length);
    const hsize_t extent = previous + count;
    if (H5Dset_extent(set, &extent) < 0)
        return outcome;
    outcome.grown = true;
    if (write(static_cast<std::uint64_t>(length)))
    {
        outcome.offset = length;
        return outcome;
    }
    H5Dset_extent(set, &previous);
    return outcome;
}

// Writes out the store's file once a flush wrote its operations into the set: until then they may
// be held in HDF5's caches only, where a full disk or a kill loses them although the flush said
// it had written them. false, logged with the set's name, when the store's flush fails.
bool write_out_history(const data_store& store, const char* name);

// The set's file dataspace with [offset, offset + count) selected, and a memory dataspace of count
// elements; invalid ones on failure, which is not logged.
struct history_block
{
    history_block(hid_t set, std::uint64_t offset, std::uint64_t count);
    bool valid() const { return file && memory; }

    scoped_id file;
    scoped_id memory;
};

// A transfer list whose conversion buffers fit a transfer of count elements: HDF5 otherwise
// zeroes a megabyte of them for every transfer, whatever its size, which costs a flush of one
// operation more than all the rest of it. Invalid when it cannot be made (H5P_DEFAULT serves then).
scoped_id history_transfer(std::uint64_t count);

// Texts of a set of variable-length strings, through a memory type of the set's own character
// set (HDF5 converts no text between ASCII and UTF-8). Both log nothing themselves. A read, with a
// transfer list of history_read_memory, hands each element's text to visit with its index, null
// for an element never written (the fill value of a text set), and only once the whole block was
// read; the texts live until the memory is recycled.
bool write_history_texts(hid_t set, H5T_cset_t cset, std::uint64_t offset, const std::vector<std::string>& texts);
bool read_history_texts(hid_t set, H5T_cset_t cset, std::uint64_t offset, std::uint64_t count, hid_t transfer,
                        const std::function<void(std::uint64_t index, const char* text)>& visit);

// Memory for the variable-length texts of the reads of one retrieval, given to HDF5 through a
// transfer list. A read that meets an element HDF5 cannot read fails without handing back the
// texts HDF5 had made for the others, which its own release would lose: here every text of a read
// is let go at once, failed or not, and its memory serves the next read.
class history_read_memory
{
public:
    history_read_memory();
    history_read_memory(const history_read_memory&) = delete;
    history_read_memory& operator=(const history_read_memory&) = delete;

    // The transfer list of the reads; invalid when it could not be made.
    hid_t transfer() const { return transfer_.get(); }
    // Sizes HDF5's conversion buffers for a read of count elements: a read of a few elements,
    // as when a damaged block is read again piece by piece, then costs no more than they do.
    void fit(std::uint64_t count);
    // Lets go of the texts of the reads so far.
    void recycle();

private:
    static void* allocate(std::size_t size, void* self);
    static void keep(void* memory, void* self);

    // Blocks of texts, reused from one read to the next; texts too large for them stand alone.
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t block_ = 0;
    std::size_t used_ = 0;
    std::vector<std::unique_ptr<char[]>> large_;
    scoped_id transfer_;
};

// Elements [first, end) of a set.
struct element_span
{
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

// What a storage made of one block of elements: whether HDF5 read it, and how many of its
// elements hold the fill value (never written: they are no operations and are left out).
struct block_read
{
    bool read = false;
    std::uint64_t unwritten = 0;
};

// Reads the elements [offset, offset + count) through the transfer list and keeps the operations
// they hold: the texts it read are let go after it returns.
using block_reader = std::function<block_read(std::uint64_t offset, std::uint64_t count, hid_t transfer)>;

// What reading the elements of a set left out.
struct history_read
{
    // Never written: fill values, and elements of chunks the file holds no storage for.
    std::uint64_t unwritten = 0;
    // Refused by HDF5 (a damaged file: a full disk or a kill while it was written out), in order.
    std::vector<element_span> unreadable;
    // Nothing was read: the reads could not be set up.
    bool failed = false;
};

// Reads the elements [from, to) of a history set in order, in blocks of a bounded number of
// elements, so that neither memory nor time follows an extent that another program set beyond
// what it wrote: after a block that was never written, the reading goes on at the next chunk the
// file holds storage for. A block HDF5 cannot read is read again in halves, down to single
// elements, so that an unreadable element costs only itself.
history_read read_history_elements(hid_t set, std::uint64_t from, std::uint64_t to, const block_reader& read);

// Warns of the elements the reading left out, naming the set (name).
void warn_left_out(const history_read& outcome, const char* name);

} // namespace ostrana::details
