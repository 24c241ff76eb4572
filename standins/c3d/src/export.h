// The export of an acquisition laid out by the Python module to a C3D file: the layout read
// (export_layout.h), the metadata read back as parameters with those that describe the data
// made again (metadata_parameters.h, parameter_regeneration.h), then the file written
// (file_writer.h). Rules in layout.h.
#pragma once

#include "engine.h"

namespace c3d {

// Throws c3d::failure for a layout or metadata a C3D file cannot hold (before anything is
// written), and when the device refuses the data, saying after how many bytes.
void export_acquisition(engine& e);

} // namespace c3d
