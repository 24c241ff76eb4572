// Which selected sets share stored values: a set of references holds values of the sets it refers
// to, which no slot that writes it names. Sets that share values must all be read before any of
// them is written, so that each is processed from what it held before the run.
#pragma once

#include "engine_tables.h"
#include "set_records.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ostrana::signal {

// A block of a stored set of values: the set's key, then where the block starts and how far it
// spans in each dimension of that set.
struct storage_block
{
    std::uint64_t key[2] = {0, 0};
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint64_t> counts;
};

// What the set table's storage_blocks slot lists, block after block; false when the list is not
// well formed.
bool parse_storage_blocks(std::span<const std::uint64_t> values, std::vector<storage_block>& blocks);

// The sets that share values as a partition of the records: parts[i] is the part of record i, and
// records whose blocks overlap (or that are tied for want of knowing them) are in one part.
// blocks[i] is the list of record i, or none (nullptr) when it is not known, in which case the
// record is tied to every record of its element type.
std::vector<std::size_t> storage_parts(const std::vector<set_record>& records,
                                       const std::vector<const std::vector<storage_block>*>& blocks);

// Sets each record's tie: records of one part of two or more records share a tie, all others get
// 0. Only a selection that holds a set of references can share values (one stored set reached
// twice was selected once). The engine's set table names what each set's values are; with a host
// that does not, a set of references is tied to every selected set of the type it refers to.
void tie_shared_storage(std::vector<set_record>& records, const engine_tables& tables);

} // namespace ostrana::signal
