// Whole-set reads and the creation or update of result sets.
#include "sequence_sets.h"

#include "engine_helpers.h"

#include <ostrana/classical_mechanics/sample_sequences.h>
#include <ostrana/plugins/engine_arrays.h>

#include <algorithm>
#include <new>

namespace ostrana::classical_mechanics {
namespace {

std::vector<std::uint64_t> whole_region(std::span<const std::int64_t> dimensions)
{
    std::vector<std::uint64_t> region(2 * dimensions.size(), 0);
    for (std::size_t i = 0; i < dimensions.size(); ++i)
        region[dimensions.size() + i] = static_cast<std::uint64_t>(dimensions[i]);
    return region;
}

// The set's type as the engine tells it; 0 when it cannot.
std::uint8_t stored_type(const call_environment& env, set_handle set)
{
    return env.typed_sets != nullptr ? env.typed_sets->set_type(set) : 0;
}

// A set of float32 values of its own: what is written into a set of references lands in the
// sets it refers to, and a set of another type would round or clip the results.
bool holds_float_values(const call_environment& env, set_handle set)
{
    return stored_type(env, set) == OSTRANA_ELEMENT_FLOAT32;
}

// The same rank and all but the last (the sample count) of the dimensions.
bool same_layout(std::span<const std::int64_t> existing, std::span<const std::int64_t> dimensions)
{
    return existing.size() == dimensions.size() && !dimensions.empty() &&
           std::equal(dimensions.begin(), dimensions.end() - 1, existing.begin());
}

// The existing set, resized to the dimensions when only its sample count (its last dimension)
// differs; none when it is something else.
std::optional<set_handle> reuse_set(const call_environment& env, group_handle group, const char* name,
                                    std::span<const std::int64_t> dimensions)
{
    set_handle set = nullptr;
    env.sets->retrieve_set(&set, group, name);
    if (!is_valid_set(env, set) || !holds_float_values(env, set))
        return std::nullopt;
    const std::vector<std::int64_t> existing = set_dimensions(env, set);
    if (!same_layout(existing, dimensions))
        return std::nullopt;
    if (existing.back() != dimensions.back())
    {
        std::vector<std::uint64_t> extent(dimensions.begin(), dimensions.end());
        env.sets->resize_set(set, extent.data(), extent.size());
        // The store refuses to resize a set of fixed size, and says so only in its log.
        if (set_dimensions(env, set) != std::vector<std::int64_t>(dimensions.begin(), dimensions.end()))
            return std::nullopt;
    }
    return set;
}

} // namespace

std::vector<std::int64_t> set_dimensions(const call_environment& env, set_handle set)
{
    plugins::owned_array shape;
    env.sets->shape(shape.get(), set);
    return shape.values<std::int64_t>();
}

std::optional<std::int64_t> sequence_samples(std::span<const std::int64_t> dimensions, std::int64_t rows,
                                             std::int64_t columns)
{
    if (dimensions.size() != 3 || dimensions[0] != rows || dimensions[1] != columns || dimensions[2] < 0)
        return std::nullopt;
    return dimensions[2];
}

std::optional<std::int64_t> trailing_samples(std::span<const std::int64_t> dimensions, std::int64_t rows,
                                             std::int64_t columns)
{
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
    for (std::size_t i = 0; i < rank; ++i)
        region[rank + i] = i + 3 < rank ? 1 : static_cast<std::uint64_t>(dimensions[i]);
    env.sets->read_set_region(set, values.data(), region.data(), region.size());
    return values;
}

std::vector<std::string> attributes_present(const call_environment& env, set_handle set,
                                            std::span<const char* const> names)
{
    std::vector<std::string> present;
    for (const char* name : names)
        if (env.sets->exists_attribute(set, name))
            present.emplace_back(name);
    return present;
}

bool check_output_set(const call_environment& env, const output_set& output)
{
    const char* name = output.name.c_str();
    const char* shown = output.shown_as.c_str();
    if (!env.sets->exists_set(output.group, name))
    {
        if (!env.groups->exists_group(output.group, name))
            return true;
        env.add_message("Impossible to create or update the set '%s'", shown);
        return false;
    }
    set_handle set = nullptr;
    env.sets->retrieve_set(&set, output.group, name);
    if (!is_valid_set(env, set) || !same_layout(set_dimensions(env, set), output.dimensions))
    {
        env.add_message("Impossible to create or update the set '%s'", shown);
        return false;
    }
    if (!holds_float_values(env, set))
    {
        if (stored_type(env, set) > OSTRANA_ELEMENT_STRING)
            env.add_message("Impossible to update the set '%s': it refers to values of other sets", shown);
        else
            env.add_message("Impossible to update the set '%s': its values are not float32", shown);
        return false;
    }
    plugins::owned_array listed(plugins::owned_array::kind::texts);
    env.sets->list_attributes_name(listed.get(), set);
    bool usable = true;
    for (const std::string& attribute : listed.texts())
        if (std::find(output.attributes.begin(), output.attributes.end(), attribute) == output.attributes.end())
        {
            env.add_message("The set '%s' holds the attribute '%s', which this run does not give it", shown,
                            attribute.c_str());
            usable = false;
        }
    return usable;
}

bool check_no_earlier_result(const call_environment& env, group_handle group, const std::string& name,
                             const std::string& shown_as)
{
    if (!env.sets->exists_set(group, name.c_str()))
        return true;
    env.add_message("The set '%s' holds a result of an earlier run, which this run does not give", shown_as.c_str());
    return false;
}

bool check_outputs(const call_environment& env, std::span<const output_set> outputs,
                   std::span<const absent_output> absent)
{
    bool usable = true;
    for (const output_set& output : outputs)
        usable = check_output_set(env, output) && usable;
    for (const absent_output& name : absent)
    {
        const bool written_now = std::any_of(outputs.begin(), outputs.end(), [&name](const output_set& output) {
            return output.group == name.group && output.name == name.name;
        });
        if (!written_now)
            usable = check_no_earlier_result(env, name.group, name.name, name.shown_as) && usable;
    }
    return usable;
}

std::optional<set_handle> write_output_set(const call_environment& env, const output_set& output, const float* values)
{
    return write_output_set(env, output.group, output.name.c_str(), output.dimensions, values, output.shown_as);
}

std::optional<set_handle> write_output_set(const call_environment& env, group_handle group, const char* name,
                                           std::span<const std::int64_t> dimensions, const float* values,
                                           const std::string& shown_as)
{
    std::optional<set_handle> set;
    if (env.sets->exists_set(group, name))
        set = reuse_set(env, group, name, dimensions);
    else
    {
        set_handle created = nullptr;
        env.sets->create_set(&created, group, name, dimensions.data(), dimensions.size());
        if (is_valid_set(env, created))
            set = created;
    }
    if (!set)
    {
        env.add_message("Impossible to create or update the set '%s'", shown_as.c_str());
        return std::nullopt;
    }
    const bool empty = std::any_of(dimensions.begin(), dimensions.end(), [](std::int64_t d) { return d == 0; });
    if (!empty)
    {
        const std::vector<std::uint64_t> region = whole_region(dimensions);
        env.sets->write_set_region(*set, values, region.data(), region.size());
    }
    return set;
}

void describe_output_set(const call_environment& env, set_handle set, set_handle time_source, const char* metric)
{
    copy_attributes(time_source, std::span(&set, 1), env.engine, time_attributes);
    env.sets->create_attribute_string(set, "MetricType", metric);
}

} // namespace ostrana::classical_mechanics
