// Writing a C3D file to the handler's device: the header block, the parameter section and the
// data section, Intel processor type and floating point storage (rules in layout.h). Sizes and
// limits are checked before the first byte is written.
#pragma once

#include "device_writer.h"
#include "export_layout.h"
#include "frame_source.h"
#include "parameters.h"

namespace c3d {

// Sets POINT:DATA_START in parameters once the section's size is known. Throws c3d::failure for a
// parameter section a C3D file cannot hold (a record above 32767 bytes, more than 255 blocks,
// more than 127 groups); std::system_error from the device passes through.
void write_file(device_writer& out, const export_layout& layout, parameter_set& parameters, float point_scale,
                frame_source& frames);

} // namespace c3d
