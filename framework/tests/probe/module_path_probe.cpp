// A shared library of its own that asks module_path where it lives.
#include "module_path_probe.h"

#include <pembrix/standard_paths.h>

std::filesystem::path module_path_from_probe()
{
    return pembrix::module_path();
}

void module_path_from_probe_into(std::filesystem::path* where)
{
    *where = pembrix::module_path();
}
