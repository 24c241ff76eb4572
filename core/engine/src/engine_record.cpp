// Engine history records: time, identifiers and the JSON texts of options and status.
#include <ostrana/engine_record.h>
#include <ostrana/history_observer.h>
#include <ostrana/json_depth.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <ratio>

namespace ostrana {
namespace {

// Compact, UTF-8 unescaped, invalid sequences replaced instead of thrown.
std::string compact_text(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A copy of the value's first `levels` levels, each array or object below them null. The recursion
// goes no deeper than `levels`.
nlohmann::json cut_below(const nlohmann::json& value, std::size_t levels)
{
    if (!value.is_structured())
        return value;
    if (levels == 0)
        return nullptr;
    nlohmann::json copy = value.is_array() ? nlohmann::json::array() : nlohmann::json::object();
    if (value.is_array())
        for (const nlohmann::json& element : value)
            copy.push_back(cut_below(element, levels - 1));
    else
        for (const auto& [key, element] : value.items())
            copy[key] = cut_below(element, levels - 1);
    return copy;
}

// The system clock in 100-nanosecond ticks, as nanoseconds.
std::uint64_t now_in_nanoseconds()
{
    using ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<ticks>(since_epoch).count()) * 100u;
}

} // namespace

bool engine_recording()
{
    const history_observer& observer = history_observer::instance();
    return observer.active() && !observer.muted();
}

std::string engine_options_text(const nlohmann::json& options)
{
    // Printing recurses once per level: a value nested too deeply is printed cut.
    if (json_deeper_than(options, max_json_depth))
        return compact_text(cut_below(options, max_json_depth));
    return compact_text(options);
}

std::string history_status_text(const pembrix::status& status)
{
    if (status.value() == 0)
        return {};
    return compact_text({{"CategoryMessage", status.category_message()},
                         {"ContextualMessages", status.contextual_messages()},
                         {"Value", status.value()}});
}

void record_engine_operation(const pembrix::uuid& parent, const std::string& name, const std::string& options,
                             const pembrix::status& status, std::uint64_t source, std::uint64_t destination)
{
    history_observer& observer = history_observer::instance();
    if (!observer.active() || observer.muted())
        return;
    const std::uint64_t time = now_in_nanoseconds();
    std::string status_json = history_status_text(status);
    observer.emplace_operation(pembrix::uuid(), name, time, parent, source, destination, options,
                               std::move(status_json), std::string());
}

} // namespace ostrana
