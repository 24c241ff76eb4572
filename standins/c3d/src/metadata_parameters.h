// "Format/Metadata" read back as C3D parameters: each child group a parameter group, each of its
// attributes a parameter, with the import's index rule (attribute element [i][j][k] is
// parameter (i, j, k)) and the type table of layout.h. Attributes on "Format/Metadata" itself
// (its "DeviceType") are no parameters; sub-groups of a parameter group have no place in a C3D
// file and are left out with a warning.
#pragma once

#include "engine.h"
#include "parameters.h"

namespace c3d {

// Throws c3d::failure for a parameter a C3D file cannot hold (a dimension above 255, more than
// seven, a name longer than 127 characters).
parameter_set read_metadata_parameters(engine& e);

} // namespace c3d
