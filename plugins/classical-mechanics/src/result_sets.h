// The result sets of the segment and joint callables. Every set one of them writes bears its mark,
// and only a set bearing the running callable's mark is replaced or removed as an earlier result:
// a re-run gives what a fresh run gives, and a set the user put where a result goes is never
// changed. Sets are checked before the first is written, so that a refused run changes nothing.
#pragma once

#include "call_environment.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace ostrana::classical_mechanics {

// The string attribute that marks a result: the identifier of the callable that wrote the set.
inline constexpr const char* result_mark = "WrittenBy";

// One result set a run means to write, known before anything is written: where it goes, its
// dimensions, and every attribute the run gives it (its mark aside).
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
    // The run writes nothing into the set's own group (a skipped segment's or joint's group below
    // the destination), which a fresh run would not make: emptied of the earlier results, it goes
    // with them, unless it holds an attribute other than these or is one of the source's segment
    // groups.
    bool group_unused = false;
    std::vector<std::string> group_attributes;
};

// The names among `names` of the attributes the set has: those a copy from it gives.
std::vector<std::string> attributes_present(const call_environment& env, set_handle set,
                                            std::span<const char* const> names);

// Whether the set bears the running callable's mark.
bool bears_result_mark(const call_environment& env, set_handle set);

// Makes the store ready for the outputs, checking everything before changing anything:
// - a set bearing this callable's mark at an output's name is replaced whole. On an engine that
//   cannot remove, it must be float32 values of its own (not references into other sets) of the
//   result's rank and leading dimensions, holding no attribute the run would not give it.
// - at an absent name, a set bearing this callable's mark is an earlier result: it is removed
//   (with the group it leaves empty, see absent_output), after a warning. On an engine that
//   cannot remove, such a set refuses the run. Any other set there is left as it is, after a
//   warning that names it.
// inputs are the source's segment groups, which are never removed.
// false, after messages naming every set that stands in the way (and what to remove), with
// nothing changed; or after a removal the store refused.
bool prepare_outputs(const call_environment& env, std::span<const output_set> outputs,
                     std::span<const absent_output> absent, std::span<const group_handle> inputs);

// Writes values (row-major over the dimensions) as the whole content of the output. A free name
// gets a new float32 set; a set bearing this callable's mark is taken over whole (resized to the
// new sample count, every attribute removed) or, when it cannot be, replaced by a new one. Then
// `describe` gives the set its attributes and the mark comes last.
// A set without the mark (or a group) at the name, or a set where one of the name's groups would
// go, is left as it is, after a warning that names it: the result is not written and the answer
// is true. false, after a message (and one naming what this run changed before), when the store
// refuses the set: the run ends.
bool write_output_set(const call_environment& env, const output_set& output, const float* values,
                      const std::function<void(set_handle)>& describe);

// Copies the time attributes of the source set onto the set, then sets its "MetricType".
void describe_output_set(const call_environment& env, set_handle set, set_handle time_source, const char* metric);

} // namespace ostrana::classical_mechanics
