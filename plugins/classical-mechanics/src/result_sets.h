// The result sets of the segment and joint callables: checked before the first is written, so
// that a refused run changes nothing, and written whole over what an earlier run left, so that a
// re-run gives what a fresh run gives.
#pragma once

#include "call_environment.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrana::classical_mechanics {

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

// A result name where this run gives nothing, although an earlier run may have left a set there
// (a segment or joint skipped, a centre without samples).
struct absent_output
{
    group_handle group = nullptr;
    std::string name; // a path below the group
    std::string shown_as;
    std::vector<std::int64_t> layout; // the result's dimensions but the last: rows, columns
    // The run writes nothing into the set's own group (a skipped segment's or joint's group below
    // the destination), which a fresh run would not make: emptied, it goes with the set, unless
    // it holds an attribute other than these.
    bool group_unused = false;
    std::vector<std::string> group_attributes;
};

// The names among `names` of the attributes the set has: those a copy from it gives.
std::vector<std::string> attributes_present(const call_environment& env, set_handle set,
                                            std::span<const char* const> names);

// Makes the store ready for the outputs, checking everything before changing anything:
// - an output's name must be free or hold a set the result can take over whole: float32 values
//   of its own (not references into other sets, whose values would change), of the result's rank
//   and leading dimensions. On an engine that cannot remove attributes, the set must also hold no
//   attribute the run would not give it.
// - a set at an absent name that is not an output's is an earlier result of this callable when
//   it is float32 values of the result's layout outside the given input groups (the source's
//   segment groups, where such a set may be an input a user gave). Those are removed (and their
//   emptied unused groups), after a warning; any other set there is left in place, after a
//   warning that says why and what to remove.
// false, after messages naming every output that cannot be written (and what to remove), with
// nothing changed; or after a removal the store refused.
bool prepare_outputs(const call_environment& env, std::span<const output_set> outputs,
                     std::span<const absent_output> absent, std::span<const group_handle> inputs);

// Writes values (row-major over the dimensions) as the whole content of the float32 set `name`
// of the group. A missing set is created; a set of that name left by an earlier run is taken over
// whole: it must be a float32 set of values of the same rank and leading dimensions, is resized
// to the new sample count, and loses every attribute (the caller writes the run's). Otherwise
// none, after the message prepare_outputs gives for it, or "Impossible to create or update the
// set '<shown_as>'" when the store refuses.
std::optional<set_handle> write_output_set(const call_environment& env, group_handle group, const char* name,
                                           std::span<const std::int64_t> dimensions, const float* values,
                                           const std::string& shown_as);
// The same for a planned output.
std::optional<set_handle> write_output_set(const call_environment& env, const output_set& output, const float* values);

// Copies the time attributes of the source set onto the set, then sets its "MetricType".
void describe_output_set(const call_environment& env, set_handle set, set_handle time_source, const char* metric);

} // namespace ostrana::classical_mechanics
