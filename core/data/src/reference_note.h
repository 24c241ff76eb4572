// What a set of region references keeps of the sets it was made on, as the set's comment. A
// reference designates its target by the address of the target's header, which the library
// hands to another object once the target is deleted; the note records the path and address of
// every target, so that a reference can tell its own set from whatever took its place. It also
// keeps the extents of empty blocks (the library stores a region without elements with no extent
// at all) and the set's full shape, which otherwise takes a visit of every reference.
//
// A new set may take both the path and the address of a deleted one, so each target is also given
// an identity of its own (a random text in its comment) when a reference to it is first made: a
// set made later never carries it. The note also keeps which target each reference was made on,
// so that a reference whose target is gone is told without opening it (opening it would bring the
// deleted set's header back into the library's cache, where the next object given that place
// collides with it).
#pragma once

#include <hdf5.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrana::details {

struct reference_note
{
    // False when the targets are not known: a set made without a note (by an older version or
    // another program), or of too many targets to note them. Its references are taken as they are.
    bool present = false;
    // Path of each target at the creation of the set, by the target's address then.
    std::map<haddr_t, std::string> targets;
    // The identity of each target that has one, by the target's address at the creation.
    std::map<haddr_t, std::string> identities;
    // The target of each reference: runs of consecutive references (address, count) in reference
    // order. Empty when not noted (notes of earlier versions, or too large a note).
    std::vector<std::pair<haddr_t, std::uint64_t>> runs;
    // The index after each run, to find a reference's run by halving.
    std::vector<std::uint64_t> run_ends;
    // Counts of the empty blocks, by the index of their reference.
    std::map<std::uint64_t, std::vector<hsize_t>> empty_blocks;
    // The full shape of a set of one level of references (the count of references first); empty
    // when it is not noted.
    std::vector<std::int64_t> full_shape;
};

// The address of the object found at the path now, or HADDR_UNDEF when none is.
haddr_t address_at(hid_t location, const std::string& path);

// The set's note; an absent or unreadable one is not present.
reference_note read_reference_note(hid_t set);

// Writes the note as the set's comment. The targets of a note too large for an object header are
// left out with a warning naming the set, then the empty blocks.
void write_reference_note(hid_t set, const std::string& name, reference_note note);

// The identity the object's comment holds (a text member "identity" of a JSON object, whoever
// wrote it), to compare with one a note recorded; empty when it holds none.
std::string object_identity(hid_t object);
// The object's identity, given one first when it has none. Empty when its comment is another
// program's or cannot be written: the object then goes without.
std::string ensure_identity(hid_t object);

// Appends reference's target to the runs.
void note_run(reference_note& note, haddr_t address);
// The address of the target that reference index was made on, when the note tells it.
std::optional<haddr_t> noted_address(const reference_note& note, std::uint64_t index);

enum class target_state
{
    // Found at its recorded path and address, with its identity.
    current,
    // Its path is gone, or leads to another object in its place.
    gone,
    // Found elsewhere than recorded (a file rewritten by another program moves every object):
    // only the reference itself can tell.
    moved,
};
// The state of the target recorded at address, told from its recorded path without opening
// anything at the address.
target_state noted_target_state(hid_t location, const reference_note& note, haddr_t address);

// Every recorded target is still found at its path and address (true without recorded targets).
bool targets_in_place(hid_t set, const reference_note& note);

// The target opened through a reference of holder is the set the reference was made on (without
// a message).
bool is_current_target(hid_t holder, const reference_note& note, hid_t target);
// The target opened through a reference of holder is the set the reference was made on: the
// object found now at the path recorded for it, with the identity recorded for it. Logs, naming
// the reference set, when it is not.
bool target_is_current(hid_t holder, const reference_note& note, hid_t target);

// Logs that reference set holder refers to the recorded target (or "a set" when unknown), which
// is no longer the set it was made on.
void log_lost_target(hid_t holder, const reference_note& note, std::optional<haddr_t> address);

} // namespace ostrana::details
