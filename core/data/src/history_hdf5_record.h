// The stored form of a history operation in an HDF5 history: one 88-byte compound record. Other
// readers of these files depend on the member names, offsets and types, so they never change.
#pragma once

#include <ostrana/history_operation.h>

#include <hdf5.h>

#include <cstddef>
#include <cstdint>

namespace ostrana::details {

// Texts are pointers: to the operation's own characters when writing, to strings the library
// allocated when reading (released by reclaiming the read buffer). The three numbers are kept in
// signed members, their 64 bits unchanged, so a hash of 2^63 or more reads as negative in other
// readers and comes back unchanged here. A record never written (the set's fill value) has null
// texts and zero bytes elsewhere.
struct stored_operation
{
    std::uint8_t id[16];
    const char* name;
    std::int64_t time;
    std::uint8_t parent_id[16];
    std::int64_t source;
    std::int64_t destination;
    const char* options;
    const char* status;
    const char* environment;
};

static_assert(sizeof(stored_operation) == 88);
static_assert(offsetof(stored_operation, name) == 16 && offsetof(stored_operation, time) == 24 &&
              offsetof(stored_operation, parent_id) == 32 && offsetof(stored_operation, source) == 48 &&
              offsetof(stored_operation, destination) == 56 && offsetof(stored_operation, options) == 64 &&
              offsetof(stored_operation, status) == 72 && offsetof(stored_operation, environment) == 80);

// Whether the set stores each number signed (as the sets made here) or unsigned (as another
// program may). Records move through memory in the set's own signedness: HDF5 converts a number
// between signed and unsigned by clamping it (2^63 and more written as 0, read as 2^63 - 1), where
// the same signedness moves its 64 bits unchanged.
struct record_number_signs
{
    bool unsigned_time = false;
    bool unsigned_source = false;
    bool unsigned_destination = false;
};

// Each gives a new datatype for the caller to close, or -1.
// Variable-length, null-terminated text of that character set (UTF-8 for the sets made here).
hid_t make_history_string_type(H5T_cset_t cset = H5T_CSET_UTF8);
// One-dimensional array of 16 unsigned bytes.
hid_t make_history_identifier_type();
// The compound of the record above over the two types, its numbers of those signs.
hid_t make_history_record_type(hid_t string_type, hid_t identifier_type, const record_number_signs& signs = {});

// The record points into operation's texts: it is valid while operation lives unchanged.
stored_operation to_stored_operation(const history_operation& operation);
// Null text pointers read as empty texts.
history_operation from_stored_operation(const stored_operation& record);
// Whether the record holds the fill value of a set made with the default one: an element that was
// never written (a set grown by another program, a write cut off), which is no operation.
bool never_written(const stored_operation& record);

// The member whose text a record of that character set cannot hold whole ("Name", "Options",
// "Status" or "Environment"), with why; null when every text fits. A stored text ends at its
// first NUL, and HDF5 checks no byte written as ASCII.
struct refused_text
{
    const char* member = nullptr;
    const char* reason = nullptr;
};
refused_text find_refused_text(const history_operation& operation, H5T_cset_t cset);

} // namespace ostrana::details
