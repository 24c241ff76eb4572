// Module start-up: the application object with the log file and the plug-in manager, the
// module logger, and loading the plug-ins of the folder beside the module.
#pragma once

#include "python_api.h"

#include <ostrana/plugin_manager.h>
#include <pembrix/application_core.h>
#include <pembrix/log_stream.h>
#include <pembrix/logger_registry.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qvt {

// The process's application while the module is loaded: its identity names the log folder,
// its logger map is the process-wide registry, its manager loads every plug-in.
class application final : public pembrix::application_core
{
public:
    // Sets the identity, opens "trace.log" (emptied) in the roaming application-data folder,
    // makes it with the collector of call warnings the default sink at level trace, and installs
    // the logger map. When the log file cannot be opened, or the user has no folder for it (no
    // absolute XDG_CONFIG_HOME or HOME, no home folder in the account database), nothing is
    // logged and a RuntimeWarning is issued (which may leave an exception set).
    application();
    // Hands the registry back to the framework before the manager unloads the plug-ins.
    ~application() override;

    pembrix::logger_map loggers;
    ostrana::plugin_manager plugins;
};

// The process's application object, reached through the process instance. Throws swig_error
// when that is not the module's own.
application& current_application();

// The logger "quenthory", made on first use and entered in the registry.
std::shared_ptr<pembrix::log_stream> module_logger();

// "plugins" beside the module's own file.
std::filesystem::path plugins_path();

// The paths of the folder's entries, whatever their kind; none for a folder that cannot be
// listed.
std::vector<std::string> plugin_entries(const std::filesystem::path& folder);

// Offers every entry of the folder to the application's plug-in manager; a missing folder is
// logged.
void load_plugins(const std::filesystem::path& folder);

// Unloads every plug-in of the process.
void unload_plugins();

// The NumPy C API: false, with ImportError set, when it cannot be imported.
bool import_numpy() noexcept;

// Everything the module's initialisation does after making the module: NumPy, the application
// object, the start-up lines and the plug-ins. False with a Python exception set on failure.
bool start_module() noexcept;

} // namespace qvt
