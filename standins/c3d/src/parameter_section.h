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

// POINT:DATA_START as a 16-bit count, found by following the records' links from start as far as
// the file goes, reading their names and that one value only; 0 when no record gives it.
std::uint32_t point_data_start(const bytes_view& in, std::uint64_t start);

} // namespace c3d
