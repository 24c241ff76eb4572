// Parameters as the import stored them under Format/Metadata, read back in the file's order (the
// callables work on the store, which the binding may have edited since the import).
#pragma once

#include "engine.h"

#include <string>
#include <vector>

namespace c3d {

// NAME, then NAME2, NAME3, ... of the group while they exist, each in the file's order; texts
// trimmed.
std::vector<std::string> stored_texts(engine& e, group_handle group, const std::string& name);
std::vector<double> stored_numbers(engine& e, group_handle group, const std::string& name);

// One parameter's values in the file's order, with the stored dimensions; false when missing.
bool stored_values(engine& e, group_handle group, const std::string& name, std::vector<double>& values,
                   dimensions& dims);

} // namespace c3d
