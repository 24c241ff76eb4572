// The plug-ins of the folder beside the module: loading, unloading and reloading them, and the
// application's version.
#include "binding.h"

#include <ostrana/plugin_handle.h>
#include <ostrana/plugin_trials.h>
#include <pembrix/standard_paths.h>

#include <string>
#include <system_error>
#include <vector>

namespace qvt {

std::filesystem::path plugins_path()
{
    const auto module = pembrix::module_path();
    // Unknown module file: no folder, rather than "plugins" of the current directory.
    if (module.empty())
        return {};
    return module.parent_path() / "plugins";
}

std::vector<std::string> plugin_entries(const std::filesystem::path& folder)
{
    // A listing that fails midway keeps the entries listed so far.
    std::vector<std::string> paths;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        paths.push_back(entry->path().generic_string());
    return paths;
}

void load_plugins(const std::filesystem::path& folder)
{
    auto log = module_logger();
    std::error_code error;
    if (!std::filesystem::exists(folder, error))
    {
        log->error("The path set to discover and load plugins is not valid. Path : {}", folder.native());
        return;
    }
    auto& manager = current_application().plugins;
    // Every entry is offered, whatever its kind or name: the manager logs what it cannot load.
    const std::vector<std::string> paths = plugin_entries(folder);
    // Each file is tried in a separate process before it is loaded: all in one first.
    const ostrana::plugin_trials tried_together(paths);
    for (const std::string& path : paths)
    {
        // The manager reports every failure itself; anything that escapes it all the same is
        // logged here, so that one entry never keeps the others from loading.
        try
        {
            ostrana::plugin_handle handle;
            manager.load(&handle, path);
        }
        catch (const std::exception& e)
        {
            log->error("Loading the plugin stopped by an exception: {} (filename: {}).", e.what(), path);
        }
        catch (...)
        {
            log->error("Loading the plugin stopped by an unknown exception (filename: {}).", path);
        }
    }
}

void unload_plugins()
{
    current_application().plugins.clear();
    auto log = module_logger();
    log->info("Plugins unloaded.");
    log->flush();
}

} // namespace qvt

void unload()
{
    qvt::unload_plugins();
}

void reload()
{
    qvt::unload_plugins();
    qvt::load_plugins(qvt::plugins_path());
    auto log = qvt::module_logger();
    log->info("Plugins reloaded.");
    log->flush();
}

std::string qvtGetVersion()
{
    const auto* instance = pembrix::application_core::instance();
    if (!instance)
        throw qvt::swig_error(qvt::runtime_error, "The application object of the Korvane bindings does not exist");
    return instance->application_version();
}
