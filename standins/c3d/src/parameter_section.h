// The parameter section of a C3D file: a chain of records, each giving the offset of the next,
// read into the file's parameter model.
#pragma once

#include "file.h"
#include "file_bytes.h"

#include <cstdint>

namespace c3d {

// Reads the records of the section that starts at start, up to end and never into it (the data
// section's start, or the file's end), also past declared_end, the end of the blocks the section
// declares. What cannot be read is skipped and said in out.notes; answers the bytes the records
// take. Throws format_error when none of the records can be read.
byte_range read_parameter_section(const bytes_view& in, std::uint64_t start, std::uint64_t declared_end,
                                  std::uint64_t end, file& out);

// A chain of records every one of which is whole and plainly a record: a name of letters, digits
// and "_", a known type, and dimensions, values and description that end before the next record,
// the chain ending with a last record (a link of 0). Data bytes read as a record seldom look so.
struct record_chain
{
    bool whole = false;          // false: some record is not plainly one, or the chain does not end
    std::uint64_t last_head = 0; // the offset of the last record
    std::uint64_t end = 0;       // the byte after the last record's description
};

// The chain of records from start, followed by their links as far as the file goes.
record_chain whole_records(const bytes_view& in, std::uint64_t start);

// POINT:DATA_START as a 16-bit count, found by following the records' links from start as far as
// the file goes, reading their names and that one value only; 0 when no record gives it.
std::uint32_t point_data_start(const bytes_view& in, std::uint64_t start);

} // namespace c3d
