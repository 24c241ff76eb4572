// The parameters an export writes: those of "Format/Metadata", with the ones that describe the
// data made again from the channel groups, the header and the event sets (list in layout.h), so
// that they agree with the data section whatever the store's metadata says.
#pragma once

#include "engine.h"
#include "export_layout.h"
#include "parameters.h"

#include <cstdint>

namespace c3d {

// Regenerates POINT, ANALOG, EVENT and TRIAL (and takes ROTATION:DATA_START out: the export
// writes no rotation section). POINT:DATA_START is left 0 for set_data_start. Throws
// c3d::failure for counts a C3D file cannot hold.
void regenerate_parameters(engine& e, parameter_set& parameters, const export_layout& layout, float point_scale);

// POINT:DATA_START, once the size of the parameter section is known.
void set_data_start(parameter_set& parameters, std::uint16_t block);

// The last frame the file numbers: first + frames - 1.
std::int64_t last_frame(const export_layout& layout);

} // namespace c3d
