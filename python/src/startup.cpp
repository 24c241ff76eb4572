// Module start-up: the application object, the log file, the module logger and the start-up
// lines, then the plug-ins.
#include "binding.h"

#include <ostrana/logger.h>
#include <ostrana/plugin_trials.h>
#include <pembrix/log_sink.h>
#include <pembrix/logger_registry.h>
#include <pembrix/standard_paths.h>

#include <fmt/format.h>

#include <memory>
#include <system_error>
#include <vector>

namespace qvt {
namespace {

namespace identity {
constexpr const char* organization_name = "Zandok";
constexpr const char* organization_domain = "com.zandok";
constexpr const char* application_name = "Korvane";
constexpr const char* application_version = "2025.3.2";
} // namespace identity

// The file sink on "trace.log", or null with a RuntimeWarning when the file cannot be opened or
// the user has no folder for it (a relative path would lead into the working folder or the root).
std::shared_ptr<pembrix::log_sink> open_log_file()
{
    const auto folder = pembrix::standard_paths::writable_location(pembrix::standard_paths::location::roaming_app_data);
    if (!folder.is_absolute())
    {
        PyErr_WarnEx(PyExc_RuntimeWarning,
                     "Korvane bindings: no log file: neither XDG_CONFIG_HOME nor HOME is an absolute path, and the "
                     "user has no entry in the account database; nothing is logged",
                     1);
        return nullptr;
    }
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path file(folder.native() + "/trace.log");
    try
    {
        return std::make_shared<pembrix::log_sink_file_threaded>(file, true);
    }
    catch (const std::exception& error)
    {
        PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                         "Korvane bindings: the log file '%s' cannot be opened (%s); nothing is logged",
                         file.c_str(), error.what());
        return nullptr;
    }
}

} // namespace

application::application()
    : pembrix::application_core(0, nullptr)
{
    set_organization_name(identity::organization_name);
    set_organization_domain(identity::organization_domain);
    set_application_name(identity::application_name);
    set_application_version(identity::application_version);

    // Every stream writes into the log file and, while a call runs, into the collector of its
    // warnings.
    auto sinks = std::make_shared<pembrix::log_sink_distribution_threaded>();
    std::vector<std::shared_ptr<pembrix::log_sink>> targets{call_warnings_sink()};
    if (auto file = open_log_file())
        targets.insert(targets.begin(), std::move(file));
    sinks->set_sinks(targets);
    pembrix::install_default_log_sink(sinks);
    pembrix::set_default_log_level(pembrix::log_level::trace);
    pembrix::install_logger_registry(&loggers);
    // The core's and the framework's loggers may already exist, made on the silent sink of
    // the time (the plug-in manager makes the core's): remade, they write into the log too.
    set_ostrana_logger(pembrix::register_logger(pembrix::make_default_logger("ostrana"), true));
    set_pembrix_logger(pembrix::register_logger(pembrix::make_default_logger("pembrix"), true));
}

application::~application()
{
    pembrix::install_logger_registry(nullptr);
}

application& current_application()
{
    auto* own = dynamic_cast<application*>(pembrix::application_core::instance());
    if (!own)
        throw swig_error(runtime_error,
                         "The application object of the Korvane bindings is not the process's application");
    return *own;
}

std::shared_ptr<pembrix::log_stream> module_logger()
{
    // The registered logger of that name when there is one already.
    static const std::shared_ptr<pembrix::log_stream> logger = pembrix::get_logger("quenthory", true);
    return logger;
}

bool start_module() noexcept
{
    // The plug-ins are tried in a separate process while NumPy and the application are set up;
    // their loads below take the outcomes.
    std::unique_ptr<ostrana::plugin_trials> tried_early;
    try
    {
        tried_early = std::make_unique<ostrana::plugin_trials>(plugin_entries(plugins_path()));
    }
    catch (...)
    {
        // The loads try the files themselves.
    }
    if (!import_numpy())
        return false;
    try
    {
        static application the_application;
        if (PyErr_Occurred())
            return false;
        auto log = module_logger();
        log->info("Korvane bindings {} started", the_application.application_version());
        const auto folder = plugins_path();
        log->info("Plugins path: {}", folder.generic_string());
        load_plugins(folder);
        log->flush();
        return true;
    }
    catch (...)
    {
        raise_current_exception();
        return false;
    }
}

} // namespace qvt
