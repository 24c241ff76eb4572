// Names as a C3D file tells them apart: its readers compare group and parameter names without
// letter case (ASCII; pembrix/ascii_case.h), so two names of the same letters are one name there.
#pragma once

#include "parameters.h"

namespace c3d {

// Throws c3d::failure naming the first two groups whose names differ only in letter case.
void refuse_groups_equal_but_for_case(const parameter_set& parameters);
// The same for two parameters of one group.
void refuse_parameters_equal_but_for_case(const parameter_set& parameters);

} // namespace c3d
