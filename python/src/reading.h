// Reading acquisitions: what follows the import of a file into a store.
#pragma once

#include <ostrana/data_store.h>

namespace qvt {

// Lays an imported store out as the module keeps acquisitions: each point group made from the
// points of its type (each label passed to the split once, points of other types that share a
// label removed again, descriptions from POINT:DESCRIPTIONS and its continuations by
// "RelativeSetIndex"), the analog group (each channel set keeping the name the read gave it in
// "OriginalName", the group marked "KeepsOriginalNames"), rotations (a failed detection throws
// swig_error(runtime_error)), events (a failed detection is ignored) and the device types.
// Throws the group message when the store has no "Format/Metadata".
void lay_out_imported_acquisition(ostrana::data_store acquisition);

} // namespace qvt
