// The parameters an export writes: those of "Format/Metadata", with the ones that describe the
// data made again from the channel groups, the header and the event sets (list in layout.h), so
// that they agree with the data section whatever the store's metadata says.
#pragma once

#include "engine.h"
#include "export_layout.h"
#include "parameters.h"

#include <cstdint>

namespace c3d {

// Regenerates POINT, ANALOG, EVENT and TRIAL, and leaves the ROTATION group out when the
// acquisition holds rotations or the group describes a rotation section (the export writes
// none). A file names groups and parameters without letter case: a group
// named like one of these in other letters takes its name, a parameter named like one the export
// makes gives way to it (with a warning). POINT:DATA_START is left 0 for set_data_start. Throws
// c3d::failure for counts a C3D file cannot hold, and for two groups, or two parameters of one
// group, whose names differ only in letter case (a reader would take one for the other).
void regenerate_parameters(engine& e, parameter_set& parameters, const export_layout& layout, float point_scale);

// POINT:DATA_START, once the size of the parameter section is known.
void set_data_start(parameter_set& parameters, std::uint16_t block);

// The last frame the file numbers: first + frames - 1.
std::int64_t last_frame(const export_layout& layout);

} // namespace c3d
