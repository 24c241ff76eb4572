// A library of its own that asks module_path where it lives, for the module_path benchmark, which
// loads a copy of it by a relative name.
#include <pembrix/standard_paths.h>

extern "C" __attribute__((visibility("default"))) void module_path_of_caller(std::filesystem::path* where)
{
    *where = pembrix::module_path();
}
