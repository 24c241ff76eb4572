// The sample sets the segment callables read: float32 sets of shape (rows, columns, N), read
// whole, component by component (result_sets.h writes them).
#pragma once

#include "call_environment.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrana::classical_mechanics {

// The set's dimensions as the engine reports them.
std::vector<std::int64_t> set_dimensions(const call_environment& env, set_handle set);

// N of a shape that is exactly (rows, columns, N); none for any other.
std::optional<std::int64_t> sequence_samples(std::span<const std::int64_t> dimensions, std::int64_t rows,
                                             std::int64_t columns);

// N of a shape of rank 3 or more whose last three dimensions are (rows, columns, N); none for any
// other.
std::optional<std::int64_t> trailing_samples(std::span<const std::int64_t> dimensions, std::int64_t rows,
                                             std::int64_t columns);

struct sequence_set
{
    set_handle set = nullptr;
    std::int64_t samples = 0;
};

// The set `name` of a segment group, of shape exactly (rows, columns, N). None after the trace
// "The child group '<segment>' was scanned and no '<name>' dataset was found." when the segment
// has no such set, or after the message "Wrong shape for the dataset '<segment>/<name>'".
std::optional<sequence_set> find_segment_sequence(const call_environment& env, group_handle segment,
                                                  const std::string& segment_name, const char* name,
                                                  std::int64_t rows, std::int64_t columns);

// A zeroed buffer of components x n floats. Throws std::bad_alloc when its size does not fit the
// address space (the run guard reports it).
std::vector<float> sequence_buffer(std::int64_t components, std::int64_t n);

// Every element of the set, which holds components x n of them.
std::vector<float> read_sequence(const call_environment& env, set_handle set, std::int64_t components,
                                 std::int64_t n);

// The first (rows, columns, N) block of a set whose dimensions end with them (the whole set when
// it has no leading dimension), as rows x columns runs of N values.
std::vector<float> read_trailing_block(const call_environment& env, set_handle set,
                                       std::span<const std::int64_t> dimensions);

} // namespace ostrana::classical_mechanics
