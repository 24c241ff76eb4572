// A shared library of its own that asks module_path where it lives.
#pragma once

#include <filesystem>

__attribute__((visibility("default"))) std::filesystem::path module_path_from_probe();

// The same, for a test that loads a copy of this library itself and finds it by name.
extern "C" __attribute__((visibility("default"))) void module_path_from_probe_into(std::filesystem::path* where);
