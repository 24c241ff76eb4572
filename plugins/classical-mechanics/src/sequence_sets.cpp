// Whole-set reads of the sample sets.
#include "sequence_sets.h"

#include "engine_helpers.h"

#include <ostrana/classical_mechanics/sample_sequences.h>
#include <ostrana/plugins/engine_arrays.h>

#include <algorithm>
#include <new>

namespace ostrana::classical_mechanics {

// Checks the shape of a set before its samples are read into a buffer sized from that shape.
// Values land as rows x columns runs of N floats, so component c at sample k is at c * N + k.
// find_segment_sequence gives the handle and the N that read_sequence needs, while
// read_trailing_block takes dimensions its caller has already obtained. Both readers allocate
// through sequence_buffer and skip the engine call when the buffer is empty.
std::vector<std::int64_t> set_dimensions(const call_environment& env, set_handle set)
{
    plugins::owned_array shape;
    env.sets->shape(shape.get(), set);
    return shape.values<std::int64_t>();
}

std::optional<std::int64_t> sequence_samples(std::span<const std::int64_t> dimensions, std::int64_t rows,
                                             std::int64_t columns)
{
    // N = 0 is accepted as an empty sequence; only a negative N is refused along with the wrong
    // ranks, rows and columns.
    if (dimensions.size() != 3 || dimensions[0] != rows || dimensions[1] != columns || dimensions[2] < 0)
        return std::nullopt;
    return dimensions[2];
}

std::optional<std::int64_t> trailing_samples(std::span<const std::int64_t> dimensions, std::int64_t rows,
                                             std::int64_t columns)
{
    // last(3) requires at least three elements, so shorter shapes must leave before it.
    if (dimensions.size() < 3)
        return std::nullopt;
    return sequence_samples(dimensions.last(3), rows, columns);
}

std::optional<sequence_set> find_segment_sequence(const call_environment& env, group_handle segment,
                                                  const std::string& segment_name, const char* name,
                                                  std::int64_t rows, std::int64_t columns)
{
    if (!env.sets->exists_set(segment, name))
    {
        env.trace("The child group '%s' was scanned and no '%s' dataset was found.", segment_name.c_str(), name);
        return std::nullopt;
    }
    sequence_set found;
    env.sets->retrieve_set(&found.set, segment, name);
    const std::optional<std::int64_t> samples = sequence_samples(set_dimensions(env, found.set), rows, columns);
    if (!samples)
    {
        env.add_message("Wrong shape for the dataset '%s/%s'", segment_name.c_str(), name);
        return std::nullopt;
    }
    found.samples = *samples;
    return found;
}

std::vector<float> sequence_buffer(std::int64_t components, std::int64_t n)
{
    const std::optional<std::size_t> size = sequence_buffer_size(components, n);
    if (!size)
        throw std::bad_alloc();
    return std::vector<float>(*size);
}

std::vector<float> read_sequence(const call_environment& env, set_handle set, std::int64_t components,
                                 std::int64_t n)
{
    std::vector<float> values = sequence_buffer(components, n);
    if (!values.empty())
        read_whole_set(env.sets, set, values.data());
    return values;
}

std::vector<float> read_trailing_block(const call_environment& env, set_handle set,
                                       std::span<const std::int64_t> dimensions)
{
    const std::size_t rank = dimensions.size();
    if (rank < 3)
        return {};
    const std::int64_t n = dimensions[rank - 1];
    std::vector<float> values = sequence_buffer(dimensions[rank - 3] * dimensions[rank - 2], n);
    if (values.empty())
        return values;
    // One block only: a leading dimension larger than 1 would not fit the buffer.
    std::vector<std::uint64_t> region(2 * rank, 0);
    // The region holds the starts, all 0, and then the counts. Dimensions (5, 4, 4, 100) give {0,
    // 0, 0, 0, 1, 4, 4, 100}: one block of 1600 values, the size of the buffer.
    for (std::size_t i = 0; i < rank; ++i)
        region[rank + i] = i + 3 < rank ? 1 : static_cast<std::uint64_t>(dimensions[i]);
    env.sets->read_set_region(set, values.data(), region.data(), region.size());
    return values;
}

} // namespace ostrana::classical_mechanics
