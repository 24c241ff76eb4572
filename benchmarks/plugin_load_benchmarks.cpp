// What loading a plug-in costs through the plug-in manager (its file checks, its trial in a
// separate process, the load and the reading of its records, then its unloading) beside the
// loader's own dlopen, dlsym and dlclose of the same file; and loading folders as the Python module
// loads its own: the four above together, the module's plug-in folder, 24 plug-ins of 4 MB, and one
// plug-in of 40 MB (each also built without a build identifier), whose load should cost what the
// loader's mapping of it costs. Each side runs in a child process of its own, since clearing a
// manager unloads every plug-in of the process.
#include "bench_support.h"

#include <ostrana/plugin_manager.h>
#include <ostrana/plugin_trials.h>

#include <pembrix/logger_registry.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string plugins[] = {C3D_PLUGIN, SIGNAL_PLUGIN, DATA_MODIFIER_PLUGIN, BENCH_UNITS_PLUGIN};

// The manager's loads of the files (tried ahead together first when asked, as the Python module
// loads its folder) and their unloading, beside the loader's own dlopen, dlsym and dlclose of
// each; each side in a fresh child process.
void load_in_children(benchmark::State& state, const std::vector<std::string>& files, bool tried_ahead)
{
    pembrix::set_default_log_level(pembrix::log_level::warning);
    auto through_manager = [&] {
        return bench::seconds_of([&] {
            std::optional<ostrana::plugin_trials> ahead;
            if (tried_ahead)
                ahead.emplace(files);
            ostrana::plugin_manager manager;
            for (const std::string& path : files)
            {
                ostrana::plugin_handle handle;
                if (!manager.load(&handle, path))
                    std::_Exit(1);
            }
            manager.clear();
        });
    };
    auto through_loader = [&] {
        return bench::seconds_of([&] {
            std::vector<void*> libraries;
            for (const std::string& path : files)
            {
                void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (!library || !dlsym(library, "ostrana_plugin_api"))
                    std::_Exit(1);
                libraries.push_back(library);
            }
            for (void* library : libraries)
                dlclose(library);
        });
    };
    bench::run_paired(
        state, [&] { return bench::run_in_child(through_manager).seconds; },
        [&] { return bench::run_in_child(through_loader).seconds; });
}

void plugin_load(benchmark::State& state)
{
    const std::string& path = plugins[state.range(0)];
    state.SetLabel(path.substr(path.rfind('/') + 1));
    load_in_children(state, {path}, false);
}
BENCHMARK(plugin_load)->ArgName("plugin")->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The four plug-ins as the Python module loads its folder.
void plugin_folder_load(benchmark::State& state)
{
    load_in_children(state, std::vector<std::string>(std::begin(plugins), std::end(plugins)), true);
}
BENCHMARK(plugin_folder_load)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every entry of a folder, as the Python module lists its plug-in folder.
std::vector<std::string> entries_of(const std::filesystem::path& folder)
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        paths.push_back(entry.path().generic_string());
    return paths;
}

// The folder of plug-ins beside the Python module, loaded as the module loads it.
void plugin_shipped_folder_load(benchmark::State& state)
{
    load_in_children(state, entries_of(SHIPPED_PLUGIN_FOLDER), true);
}
BENCHMARK(plugin_shipped_folder_load)->UseManualTime()->Unit(benchmark::kMillisecond);

// A folder of 24 plug-ins of 4 MB each (files of their own, copies of one build; with range 1, of
// one built without a build identifier), loaded as the Python module loads its folder.
void plugin_large_folder_load(benchmark::State& state)
{
    const bench::scratch_folder folder;
    for (int i = 0; i < 24; ++i)
        std::filesystem::copy_file(state.range(0) ? BULKY_4MB_NO_BUILD_ID_PLUGIN : BULKY_4MB_PLUGIN,
                                   folder.file("bulky-" + std::to_string(i) + ".so"));
    state.SetLabel(state.range(0) ? "no build identifier" : "build identifier");
    load_in_children(state, entries_of(folder.path()), true);
}
BENCHMARK(plugin_large_folder_load)->ArgName("no_build_id")->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One plug-in of 40 MB (with range 1, one built without a build identifier).
void plugin_large_file_load(benchmark::State& state)
{
    state.SetLabel(state.range(0) ? "no build identifier" : "build identifier");
    load_in_children(state, {state.range(0) ? BULKY_40MB_NO_BUILD_ID_PLUGIN : BULKY_40MB_PLUGIN}, false);
}
BENCHMARK(plugin_large_file_load)->ArgName("no_build_id")->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
