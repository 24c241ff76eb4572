// What a set of region references keeps of the sets it was made on, as the set's comment. A
// reference designates its target by the address of the target's header, which the library
// hands to another object once the target is deleted; the note records the path and address of
// every target, so that a reference can tell its own set from whatever took its place. It also
// keeps the extents of empty blocks (the library stores a region without elements with no extent
// at all) and the set's full shape, which otherwise takes a visit of every reference.
#pragma once

#include <hdf5.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ostrana::details {

struct reference_note
{
    // False when the targets are not known: a set made without a note (by an older version or
    // another program), or of too many targets to note them. Its references are taken as they are.
    bool present = false;
    // Path of each target at the creation of the set, by the target's address then.
    std::map<haddr_t, std::string> targets;
    // Counts of the empty blocks, by the index of their reference.
    std::map<std::uint64_t, std::vector<hsize_t>> empty_blocks;
    // The full shape of a set of one level of references (the count of references first); empty
    // when it is not noted.
    std::vector<std::int64_t> full_shape;
};

// The set's note; an absent or unreadable one is not present.
reference_note read_reference_note(hid_t set);

// Writes the note as the set's comment. The targets of a note too large for an object header are
// left out with a warning naming the set, then the empty blocks.
void write_reference_note(hid_t set, const std::string& name, reference_note note);

// Every recorded target is still found at its path (true without recorded targets).
bool targets_in_place(hid_t set, const reference_note& note);

// The target opened through a reference of holder is the set the reference was made on: the
// object found now at the path recorded for it. Logs, naming the reference set, when it is not.
bool target_is_current(hid_t holder, const reference_note& note, hid_t target);

} // namespace ostrana::details
