// The lookup of a requested callable unit among the loaded plug-ins and its deprecation test.
#include <ostrana/callable_naming.h>

#include "callable_unit_text.h"
#include "text_memo.h"

#include <ostrana/logger.h>
#include <ostrana/plugin_registry.h>
#include <ostrana/version.h>

#include <pembrix/log_stream.h>

#include <ctime>
#include <iomanip>
#include <sstream>

namespace ostrana {

namespace {

// The calendar fields of a std::tm; zeroed fields give year 1900, January, day 0.
std::chrono::year_month_day date_of(const std::tm& fields)
{
    return {std::chrono::year(fields.tm_year + 1900), std::chrono::month(static_cast<unsigned>(fields.tm_mon + 1)),
            std::chrono::day(static_cast<unsigned>(fields.tm_mday))};
}

// Deprecation dates as read, by their text. Reading one goes through a string stream and the
// locale's time facet, which costs more than the rest of a lookup, and a unit's text does not
// change while it is loaded, so each text is read once. Keyed by the text itself, an entry never
// goes stale whatever happens to the registry.
std::chrono::year_month_day deprecation_date(std::string_view text)
{
    static details::text_memo<std::chrono::year_month_day> dates(256);
    std::chrono::year_month_day date;
    if (!dates.find(text, date))
    {
        date = parse_date(text);
        dates.keep(text, date);
    }
    return date;
}

// A unit's version as the strict grammar reads it (empty when it does not), kept by its text
// like the dates: every lookup reads the version of every candidate.
std::optional<semver::version> unit_version(std::string_view text)
{
    static details::text_memo<std::optional<semver::version>> versions(256);
    std::optional<semver::version> version;
    if (!versions.find(text, version))
    {
        if (!parse_version(text, version, true))
            version.reset();
        versions.keep(text, version);
    }
    return version;
}

bool is_deprecated(const callable_unit_api& unit)
{
    return !is_after_today(deprecation_date(unit_text(unit.deprecation_date, "9999-12-30")));
}

} // namespace

bool find_callable_unit(const std::string& name_with_version, const callable_unit_api** unit)
{
    std::string name;
    std::optional<semver::version> version;
    if (!split_name_with_version(name_with_version, name, version, &validate_callable_name))
        return false;
    return select_callable_unit(name, version, unit);
}

bool select_callable_unit(const std::string& name, const std::optional<semver::version>& version,
                          const callable_unit_api** unit)
{
    semver::version best(0, 0, 0);
    const callable_unit_api* chosen = nullptr;
    bool deprecated = false;
    for (const plugin_registration& registration : get_plugin_registry())
    {
        for (const auto& [number, candidate] : registration.callable_units)
        {
            if (name != unit_text(candidate->identifier, ""))
                continue;
            const std::optional<semver::version> candidate_version =
                unit_version(unit_text(candidate->version, "0.0.0"));
            if (!candidate_version)
                continue;
            if (chosen && *candidate_version == best)
            {
                get_ostrana_logger()->warn(
                    "Duplicate version {} found for requested callable {} -- could not load the callable.",
                    candidate_version->to_string(), name);
                return false;
            }
            if (*candidate_version >= best && (!version || *candidate_version == *version))
            {
                chosen = candidate;
                best = *candidate_version;
                deprecated = is_deprecated(*candidate);
            }
        }
    }
    if (!chosen)
        return false;
    if (deprecated)
        get_ostrana_logger()->warn("Callable found with name {} and version {} is currently deprecated.", name,
                                   unit_text(chosen->version, "0.0.0"));
    if (unit)
        *unit = chosen;
    return true;
}

std::chrono::year_month_day parse_date(std::string_view text)
{
    std::tm fields {};
    std::istringstream in {std::string(text)};
    in >> std::get_time(&fields, "%Y-%m-%d");
    return date_of(fields);
}

bool is_after_today(const std::chrono::year_month_day& date)
{
    // Working out the local date goes through the time zone rules, and every lookup asks for
    // it: each thread keeps the date it found until the local day ends (or the clock goes back).
    thread_local std::time_t valid_from = 0;
    thread_local std::time_t valid_until = 0;
    thread_local std::chrono::year_month_day today;
    const std::time_t now = std::time(nullptr);
    if (now < valid_from || now >= valid_until)
    {
        std::tm local {};
        localtime_r(&now, &local);
        today = date_of(local);
        std::tm next_day = local;
        next_day.tm_mday += 1;
        next_day.tm_hour = 0;
        next_day.tm_min = 0;
        next_day.tm_sec = 0;
        next_day.tm_isdst = -1;
        const std::time_t midnight = std::mktime(&next_day);
        valid_from = now;
        // When the next midnight cannot be worked out, the date is not kept at all.
        valid_until = midnight > now ? midnight : now;
    }
    return date > today;
}

} // namespace ostrana
