// What loading a plug-in costs through the plug-in manager (its file checks, its trial in a
// separate process, the load and the reading of its records, then its unloading) beside the
// loader's own dlopen, dlsym and dlclose of the same file. Each side runs in a child process of
// its own, since clearing a manager unloads every plug-in of the process.
#include "bench_support.h"

#include <ostrana/plugin_manager.h>

#include <pembrix/logger_registry.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

const std::string plugins[] = {C3D_PLUGIN, SIGNAL_PLUGIN, DATA_MODIFIER_PLUGIN, BENCH_UNITS_PLUGIN};

void plugin_load(benchmark::State& state)
{
    const std::string& path = plugins[state.range(0)];
    state.SetLabel(path.substr(path.rfind('/') + 1));
    pembrix::set_default_log_level(pembrix::log_level::warning);
    auto through_manager = [&] {
        return bench::seconds_of([&] {
            ostrana::plugin_manager manager;
            ostrana::plugin_handle handle;
            if (!manager.load(&handle, path))
                std::_Exit(1);
            manager.clear();
        });
    };
    auto through_loader = [&] {
        return bench::seconds_of([&] {
            void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!library || !dlsym(library, "ostrana_plugin_api"))
                std::_Exit(1);
            dlclose(library);
        });
    };
    bench::run_paired(
        state, [&] { return bench::run_in_child(through_manager).seconds; },
        [&] { return bench::run_in_child(through_loader).seconds; });
}
BENCHMARK(plugin_load)->ArgName("plugin")->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
