// plugin_manager: loading, checking and completing plug-in records, and unloading.
#include <ostrana/logger.h>
#include <ostrana/plugin_manager.h>
#include <ostrana/plugin_registry.h>

#include "platform/dynamic_library.h"

#include <pembrix/log_stream.h>

#include <exception>
#include <utility>
#include <vector>

namespace ostrana {

struct plugin_manager_pimpl
{
    std::int32_t next_id = 0;
    std::error_code error {0, std::system_category()};
};

namespace {

using log_stream_ptr = std::shared_ptr<pembrix::log_stream>;

// The host's defaults, written into the null optional slots of a plug-in's records so that
// every later reader finds an ordinary function there.
const char* unknown_author() { return "Unknown"; }
const char* unknown_plugin_version() { return "?.?.?"; }
const char* empty_text() { return ""; }
const char* unset_version() { return "0.0.0"; }
const char* never_deprecated() { return "9999-12-30"; }

// Plug-in texts go into log messages; a text function answering null must not break them.
const char* text_of(const char* (*function)())
{
    const char* text = function();
    return text ? text : "";
}

const char* implemented(bool present)
{
    return present ? "implemented" : "null";
}

// Frees one load of a library, logging the outcome.
void free_library(const log_stream_ptr& log, module_handle module, const std::string& filename)
{
    platform::library_error failure;
    if (platform::close_library(module, failure))
    {
        log->trace("Plugin closed successfully (filename: {})", filename);
        return;
    }
    log->error("Plugin closing failed: {:d} (filename: {})", failure.code, filename);
    log->error(failure.text);
}

// Frees the library on every way out of a refused load, exceptions included, until the library
// is handed to the registry.
class library_guard
{
public:
    library_guard(const log_stream_ptr& log, module_handle module, const std::string& filename)
        : log_(log), module_(module), filename_(filename)
    {
    }
    library_guard(const library_guard&) = delete;
    library_guard& operator=(const library_guard&) = delete;
    ~library_guard()
    {
        if (module_)
            free_library(log_, module_, filename_);
    }
    module_handle release() { return std::exchange(module_, nullptr); }

private:
    const log_stream_ptr& log_;
    module_handle module_;
    const std::string& filename_;
};

template <typename Record>
Record* ask_plugin(plugin_api_function entry, plugin_api_id kind, std::int32_t& count)
{
    count = 0;
    return const_cast<Record*>(static_cast<const Record*>(entry(&count, kind)));
}

// Fills the null optional slots of the detail record, warning for each.
void complete_detail(const log_stream_ptr& log, plugin_detail_api& detail, const std::string& filename)
{
    if (!detail.author)
    {
        log->warn("No author was set for the plugin and is replaced by 'Unknown' (filename: {}).", filename);
        detail.author = &unknown_author;
    }
    if (!detail.version)
    {
        log->warn("No version was set for the plugin and is replaced by '?.?.?' (filename: {}).", filename);
        detail.version = &unknown_plugin_version;
    }
    if (!detail.description)
    {
        log->warn("No description was set for the plugin and is replaced by an empty string (filename: {}).", filename);
        detail.description = &empty_text;
    }
    if (!detail.url)
    {
        log->warn("No URL was set for the plugin and is replaced by an empty string (filename: {}).", filename);
        detail.url = &empty_text;
    }
}

bool format_is_complete(const data_format_api& format)
{
    return format.identifier && format.num_extensions && format.extensions && format.vendor &&
           format.capabilities && format.detect_extension && format.detect_signature && format.read_metadata &&
           format.read_data && format.write;
}

void report_incomplete_format(const log_stream_ptr& log, const data_format_api& format, const std::string& filename)
{
    log->warn("At least one function is not implemented in a data_format_api plugin and cannot be registered "
              "(identifier: {} ; filename: {}).",
              format.identifier ? text_of(format.identifier) : "N/A", filename);
    if (log->level() != pembrix::log_level::trace)
        return;
    log->trace(" - capabilities: {}", implemented(format.capabilities != nullptr));
    log->trace(" - detect_extension: {}", implemented(format.detect_extension != nullptr));
    log->trace(" - detect_signature: {}", implemented(format.detect_signature != nullptr));
    log->trace(" - extensions: {}", implemented(format.extensions != nullptr));
    log->trace(" - identifier: {}", implemented(format.identifier != nullptr));
    log->trace(" - num_extensions: {}", implemented(format.num_extensions != nullptr));
    log->trace(" - read_data: {}", implemented(format.read_data != nullptr));
    log->trace(" - read_metadata: {}", implemented(format.read_metadata != nullptr));
    log->trace(" - vendor: {}", implemented(format.vendor != nullptr));
    log->trace(" - write: {}", implemented(format.write != nullptr));
}

bool unit_is_complete(const callable_unit_api& unit)
{
    return unit.identifier && unit.author && unit.category && unit.declare_properties && unit.evaluate;
}

} // namespace

plugin_manager::plugin_manager()
    : pimpl_(std::make_unique<plugin_manager_pimpl>())
{
    // A manager's destructor clears the registry and logs. Making both here lets them outlive
    // every manager, also one with static storage made before either existed.
    get_plugin_registry();
    get_ostrana_logger();
}

plugin_manager::~plugin_manager()
{
    try
    {
        clear();
    }
    catch (...)
    {
        // clear throws only when logging does, and a destructor must not throw.
    }
}

bool plugin_manager::load(plugin_handle* handle, const std::string& path)
{
    auto log = get_ostrana_logger();
    if (!handle)
    {
        log->error("Null plugin handle passed.");
        return false;
    }
    if (path.empty())
    {
        log->error("Impossible to load a plugin with a null or empty path.");
        return false;
    }

    platform::library_error failure;
    std::vector<std::string> warnings;
    module_handle module = nullptr;
    // The library's static initialisers run first in a separate process, then in the loader
    // here; a failure of either refuses the file there, and the file's checks may only run out
    // of memory: either way the file is not loaded.
    try
    {
        module = platform::open_library(path, failure, warnings);
    }
    catch (const std::exception& e)
    {
        failure = {1, std::string("the library could not be opened: ") + e.what()};
    }
    if (!module)
    {
        log->error("Plugin opening failed with the error {:d} (filename: {}).", failure.code, path);
        log->error(failure.text);
        return false;
    }
    for (const std::string& warning : warnings)
        log->warn(warning);
    log->trace("Plugin opened successfully (filename: {}).", path);

    // Plug-in code may throw although it must not: the load then ends as far as it got.
    bool registered = false;
    try
    {
        library_guard guard(log, module, path);
        auto entry = reinterpret_cast<plugin_api_function>(platform::find_symbol(module, "ostrana_plugin_api"));
        if (!entry)
        {
            log->error("Plugin symbol loading failed as no 'ostrana_plugin_api' symbol was found (filename: {}).", path);
            return false;
        }
        log->trace("Plugin symbol loaded successfully (filename: {}).", path);

        std::int32_t count = 0;
        auto* detail = ask_plugin<plugin_detail_api>(entry, plugin_api_id::detail, count);
        if (count != 1 || !detail)
        {
            log->error("A plugin has not implemented the detail API and cannot be loaded (filename: {}).", path);
            return false;
        }
        if (!detail->name)
        {
            log->error("The plugin_detail_api::name() method was not implemented, thus the plugin cannot be loaded "
                       "(filename: {}).",
                       path);
            return false;
        }
        complete_detail(log, *detail, path);
        log->trace("Plugin detail API loaded successfully (name: {}, author: {}, version: {}, filename: {})",
                   text_of(detail->name), text_of(detail->author), text_of(detail->version), path);

        auto& registry = get_plugin_registry();
        registry.push_back({pimpl_->next_id, module, path, detail, {}, {}});
        guard.release();
        registered = true;
        plugin_registration& registration = registry.back();
        handle->set_id(pimpl_->next_id++);

        auto* formats = ask_plugin<data_format_api>(entry, plugin_api_id::data_format, count);
        for (std::int32_t i = 0; formats && i < count; ++i)
        {
            data_format_api& format = formats[i];
            if (!format_is_complete(format))
            {
                report_incomplete_format(log, format, path);
                continue;
            }
            log->trace("Plugin for the data_format API found (format: {} , filename: {})", text_of(format.identifier),
                       path);
            if (!format.version)
                format.version = &unset_version;
            registration.data_formats.emplace(pimpl_->next_id++, &format);
        }

        auto* units = ask_plugin<callable_unit_api>(entry, plugin_api_id::callable_unit, count);
        for (std::int32_t i = 0; units && i < count; ++i)
        {
            callable_unit_api& unit = units[i];
            if (!unit_is_complete(unit))
            {
                log->warn("At least one function is not implemented in a callable_unit_api plugin and cannot be "
                          "registered (identifier: {} ; filename: {}).",
                          unit.identifier ? text_of(unit.identifier) : "N/A", path);
                continue;
            }
            log->trace("Plugin for the callable_unit API found (unit: {} , filename: {})", text_of(unit.identifier),
                       path);
            if (!unit.version)
                unit.version = &unset_version;
            if (!unit.description)
                unit.description = &empty_text;
            if (!unit.deprecation_date)
                unit.deprecation_date = &never_deprecated;
            registration.callable_units.emplace(pimpl_->next_id++, &unit);
        }
    }
    catch (const std::exception& e)
    {
        log->error("Plugin loading stopped by an exception: {} (filename: {}).", e.what(), path);
    }
    catch (...)
    {
        log->error("Plugin loading stopped by an unknown exception (filename: {}).", path);
    }
    return registered;
}

void plugin_manager::clear()
{
    auto log = get_ostrana_logger();
    auto& registry = get_plugin_registry();
    for (const auto& registration : registry)
        free_library(log, registration.module, registration.filename);
    registry.clear();
    pimpl_->next_id = 0;
    pimpl_->error = std::error_code(0, std::system_category());
}

std::vector<plugin_handle> plugin_manager::available_plugins()
{
    return {};
}

const std::error_code& plugin_manager::error_code() const
{
    return pimpl_->error;
}

} // namespace ostrana
