// Sets of dataset-region references: levels, creation, walking the references, and the shape,
// element type and values seen through them.
#pragma once

#include "hdf5_object.h"
#include "hdf5_scoped.h"
#include "reference_note.h"

#include <ostrana/data_shape.h>
#include <ostrana/data_type.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrana::details {

// One stored reference, as the library lays it out in memory and in the file.
struct region_reference
{
    hdset_reg_ref_t bytes;
};
static_assert(sizeof(region_reference) == sizeof(hdset_reg_ref_t));

// 0 for a set of values, 1 for a set of region references, 2 for one whose references all lead
// to one-element sets of references; -1 when the set cannot be read.
int reference_level(hid_t set);

// Every reference of the set in one read; false when it fails.
bool read_references(hid_t set, std::vector<region_reference>& references);

// What has been found of the targets of one holder's note during one operation, so that a
// target referred to many times is looked up once.
struct target_checks
{
    std::map<haddr_t, target_state> states;
    std::optional<bool> all_in_place;
};

// Opens the target of reference index of holder when it is still the set the reference was made
// on; an invalid identifier otherwise, after a message naming holder unless quiet. A target that
// may have been deleted is never opened: the library would read the deleted set's header from the
// file's free space and keep it, and the next object given that place would collide with it.
scoped_id open_current_target(hid_t holder, const reference_note& note, std::uint64_t index,
                              const region_reference& reference, target_checks& checks, bool quiet = false);

// The path the note recorded for the target of reference index, the name the reference was made
// by, while it still leads to that target (found now at address, as opened through the reference
// after open_current_target with the same checks); none otherwise.
std::optional<std::string> noted_path(hid_t holder, const reference_note& note, std::uint64_t index, haddr_t address,
                                      const target_checks& checks);

// Creates, under location, a set of references to the selections' blocks in list order, with its
// note (the path of every target and the extents of empty blocks). The record is filled on
// success; on failure nothing stays in the store.
void create_reference_set(data_set_pimpl& result, hid_t location, const std::string& name,
                          const std::vector<const data_selection_pimpl*>& selections);

// What the store works out once per opened reference set, and keeps with its handles and their
// selections: a reference set is never resized nor rewritten.
struct reference_view
{
    int level = -1;
    // The full shape, reference dimensions first.
    data_shape full = data_shape(true);
    reference_note note;
    // Worked out on first use.
    std::optional<data_type> type;
};

// The view kept with the record, worked out on first use; the set must hold references.
reference_view& view_of(const data_set_pimpl& set);
// The selection's view: the one of the set it was made from, or a new one without the full shape.
std::shared_ptr<reference_view> view_of(const data_selection_pimpl& selection);

// The full shape without the leading reference dimensions when squeeze asks for it and they are
// all 1.
data_shape reference_shape(const reference_view& view, bool squeeze);
data_type reference_type(hid_t set, reference_view& view);

// One visited reference: the set holding it, its index there, the holder's note and the opened
// target.
struct reference_visit
{
    hid_t holder;
    std::uint64_t index;
    const region_reference& reference;
    const reference_note& note;
    hid_t target;
};
// False ends the walk.
using reference_action = std::function<bool(const reference_visit& visit)>;
// All references, or the range [first, first + count). A set of one reference to a set of
// references is looked through to the inner set's first reference. A target that is no longer
// the set its reference was made on ends the walk with false. Gives the last action's result.
bool visit_references(hid_t set, const reference_note& note, const reference_action& action);
bool visit_reference_range(hid_t set, const reference_note& note, std::uint64_t first, std::uint64_t count,
                           const reference_action& action);

// The block that a reference's region designates in its target: start and extent per dimension.
// An empty region (the library keeps no extent for it) starts at 0 with the extents the note
// recorded for that reference, or 0 in every dimension without them. False when the region is
// not one regular block.
bool region_block(hid_t region, const reference_note& note, std::uint64_t index, std::vector<hsize_t>& offsets,
                  std::vector<hsize_t>& counts);

// Moves the values of a selection of a reference set between the referenced blocks and buffer.
bool move_through_references(hid_t set, const data_selection_pimpl& selection, void* buffer, data_type type,
                             bool writing);

} // namespace ostrana::details
