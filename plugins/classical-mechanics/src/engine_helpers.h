// Helpers the callables share over the engine tables: whole-set reads, groups found or made,
// and attribute copies onto the sets a callable writes.
#pragma once

#include "call_environment.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrana::classical_mechanics {

// Copied from a source set onto the sets derived from it.
inline constexpr std::array<const char*, 2> time_attributes {"SampleRate", "StartTime"};

// The number of floats of c runs of n samples; throws std::bad_alloc when they cannot be held, so
// that a sample count from the store never overflows a buffer size.
std::size_t sample_floats(std::int64_t c, std::int64_t n);

// Reads every element of the set into buffer (row-major over its shape, as float32); the buffer
// must hold the product of the set's dimensions.
void read_whole_set(const data_set_api* sets, set_handle set, float* buffer);

// The existing child group of that name (a relative path), or a new one; none, after the
// contextual message "Error to create the group '<name>'", when the creation fails. An empty
// name is the parent itself.
std::optional<group_handle> retrieve_or_create_group(const call_environment& env, group_handle parent, const char* name);

// The child groups of a group whose path below the root group is `path`, in the store's order, also
// beside links that lead nowhere (which make the store's listings come back empty), each such
// link named in a warning ending with `outcome`; none, after a message naming the group, when the
// engine cannot name its links and so cannot tell an empty group from one such a link hides.
std::optional<std::vector<std::string>> child_group_names(const call_environment& env, group_handle group,
                                                          const std::string& path, const char* outcome);

// The end of the message about a set `name` that could not be made in the group, whose path below
// the callable's root group is group_path: when the name is taken, ": it exists already in the
// group '<group_path>', and this callable does not replace a set (remove it to run again)", or
// the same about a group of that name; empty when the name is free.
std::string taken_name_note(const call_environment& env, group_handle group, const char* name,
                            const std::string& group_path);

// Copies each named attribute of the source set onto each destination set. A null source or
// destination is only warned about; an attribute the source lacks is not copied.
void copy_attributes(set_handle source, std::span<const set_handle> destinations, engine_call_function engine,
                     std::span<const char* const> names);

// As copy_attributes, from a group onto sets.
void copy_group_attributes(group_handle source, std::span<const set_handle> destinations,
                           engine_call_function engine, std::span<const char* const> names);

} // namespace ostrana::classical_mechanics
