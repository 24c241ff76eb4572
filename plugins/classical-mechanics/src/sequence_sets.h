// The sample sets the segment callables read and write: float32 sets of shape (rows, columns, N),
// read and written whole, component by component.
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

// One result set a run means to write, known before anything is written: where it goes, its
// dimensions, and every attribute the run gives it.
struct output_set
{
    group_handle group = nullptr;
    std::string name; // a path below the group
    std::string shown_as;
    std::vector<std::int64_t> dimensions;
    std::vector<std::string> attributes;
};

// The names among `names` of the attributes the set has: those a copy from it gives.
std::vector<std::string> attributes_present(const call_environment& env, set_handle set,
                                            std::span<const char* const> names);

// Whether the run may write the output: nothing holds its name yet, or a set left by an earlier
// run that the result can take over whole (float32 values rather than references into other
// sets, the same rank and leading dimensions, no attribute the run would not give it, since the
// engine offers no way to remove one). false after a message naming the set.
bool check_output_set(const call_environment& env, const output_set& output);

// Whether the name, where this run gives no result, is free of a set that an earlier run may have
// left (it would be taken for this run's). false after a message naming the set.
bool check_no_earlier_result(const call_environment& env, group_handle group, const std::string& name,
                             const std::string& shown_as);

// A result name where this run gives nothing.
struct absent_output
{
    group_handle group = nullptr;
    std::string name;
    std::string shown_as;
};

// check_output_set on every output and check_no_earlier_result on every absent name that no
// output takes, all of them, so that every problem is named before anything is written.
bool check_outputs(const call_environment& env, std::span<const output_set> outputs,
                   std::span<const absent_output> absent);

// Writes values (row-major over the dimensions) as the whole content of the float32 set `name`
// of the group. A missing set is created; a set of that name left by an earlier run is updated:
// it must be a float32 set of values of the same rank and leading dimensions, and is resized to
// the new sample count before it is written. On failure adds "Impossible to create or update the
// set '<shown_as>'" and answers none.
std::optional<set_handle> write_output_set(const call_environment& env, group_handle group, const char* name,
                                           std::span<const std::int64_t> dimensions, const float* values,
                                           const std::string& shown_as);
// The same for a planned output.
std::optional<set_handle> write_output_set(const call_environment& env, const output_set& output, const float* values);

// Copies the time attributes of the source set onto the set, then sets its "MetricType".
void describe_output_set(const call_environment& env, set_handle set, set_handle time_source, const char* metric);

} // namespace ostrana::classical_mechanics
