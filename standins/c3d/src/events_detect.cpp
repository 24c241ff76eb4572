// "org.c3d.events-detect": the events of an imported acquisition as event sets.
#include "callable_support.h"
#include "callables.h"
#include "element_order.h"
#include "layout.h"
#include "parameters.h"
#include "stored_parameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace c3d {
namespace {

// One event from either source. An icon of -1 means that none was given. Events from the header
// carry only a label and a time, so their other fields keep these defaults.
struct event
{
    std::string context;
    std::string label;
    std::string subject;
    std::string description;
    double time = 0;
    std::int32_t icon = -1;
};

// The text lists may be shorter than the list of times; an event beyond the end of one gets an
// empty text.
std::string at(const std::vector<std::string>& texts, std::size_t i)
{
    return i < texts.size() ? texts[i] : std::string();
}

// The events of the EVENT group; none when it lists none.
std::vector<event> parameter_events(engine& e, group_handle group)
{
    std::vector<event> out;
    if (group == nullptr)
        return out;
    const auto used_values = stored_numbers(e, group, "USED");
    const double used = used_values.empty() ? 0.0 : used_values.front();
    // TIMES holds (minutes, seconds) pairs, continued in TIMES2, ... beyond 255 events.
    const std::vector<double> times = stored_numbers(e, group, "TIMES");
    // Written as a negation so that a NaN count also ends here.
    if (!(used > 0) || times.empty())
        return out;
    const auto labels = stored_texts(e, group, "LABELS");
    const auto contexts = stored_texts(e, group, "CONTEXTS");
    const auto subjects = stored_texts(e, group, "SUBJECTS");
    const auto descriptions = stored_texts(e, group, "DESCRIPTIONS");
    const auto icons = stored_numbers(e, group, "ICON_IDS");
    // The smaller of the stated count and the complete pairs: USED 5 with 8 values in TIMES gives
    // 4 events. The cap comes before the cast, so that a huge or infinite count stays in the
    // integer's range.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::min(used, 65535.0)), times.size() / 2);
    for (std::size_t i = 0; i < count; ++i)
    {
        event ev;
        ev.context = at(contexts, i);
        ev.label = at(labels, i);
        ev.subject = at(subjects, i);
        ev.description = at(descriptions, i);
        // Minutes and seconds become seconds: the pair (1, 2.5) gives 62.5.
        ev.time = 60.0 * times[2 * i] + times[2 * i + 1];
        // The range test keeps the cast defined and also drops NaN, which fails both comparisons;
        // such an event keeps icon -1.
        if (i < icons.size() && icons[i] >= -32768 && icons[i] <= 32767)
            ev.icon = static_cast<std::int32_t>(icons[i]);
        out.push_back(std::move(ev));
    }
    return out;
}

// The header's events: a label and a time each.
std::vector<event> header_events(engine& e, group_handle header)
{
    std::vector<event> out;
    if (header == nullptr)
        return out;
    const auto times = e.values<double>(header, "EventTimes");
    const auto labels = e.texts(header, "EventLabels");
    if (!times)
        return out;
    // The times decide how many events there are. Missing labels leave the text empty, and surplus
    // labels are ignored.
    for (std::size_t i = 0; i < times->size(); ++i)
    {
        event ev;
        ev.label = labels ? trim(at(*labels, i)) : std::string();
        ev.time = (*times)[i];
        out.push_back(std::move(ev));
    }
    return out;
}

std::string without(std::string text, const std::string& separator)
{
    // An empty separator would be found at every position and erase nothing, so the loop would not
    // end.
    if (separator.empty())
        return text;
    // The search resumes where the text was cut, so a separator formed by the cut itself stays:
    // "aabb" without "ab" gives "ab".
    for (auto found = text.find(separator); found != std::string::npos; found = text.find(separator, found))
        text.erase(found, separator.size());
    return text;
}

// An icon from 0 to 2 decides before the label does: icon 1 is "Foot Strike" whatever the label
// says. Otherwise the label is compared exactly, case included, so icon 5 with label "FO" gives
// "Foot Off", and an unlisted label is its own type.
std::string event_type(const event& ev)
{
    static const std::array<const char*, 3> names = {"General", "Foot Strike", "Foot Off"};
    static const std::array<const char*, 4> strikes = {"Foot_Strike", "FS", "FootStrike", "Foot Strike"};
    static const std::array<const char*, 4> offs = {"Foot_Off", "FO", "FootOff", "Foot Off"};
    if (ev.icon >= 0 && ev.icon <= 2)
        return names[static_cast<std::size_t>(ev.icon)];
    auto listed = [&](const auto& aliases) {
        return std::any_of(aliases.begin(), aliases.end(), [&](const char* a) { return ev.label == a; });
    };
    if (listed(strikes))
        return "Foot Strike";
    if (listed(offs))
        return "Foot Off";
    return ev.label;
}

// Points into the caller's list of events, which must outlive the set and must not grow meanwhile.
// A set holds at least one event from the moment it is made.
struct event_set
{
    std::string name;
    std::vector<const event*> events;
};

void write_set(engine& e, group_handle destination, const event_set& s)
{
    std::vector<float> times;
    for (const event* ev : s.events)
        times.push_back(static_cast<float>(ev->time));
    // Ascending, NaN last.
    std::sort(times.begin(), times.end(),
              [](float a, float b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
    // The first event as listed, not the earliest in time: only the times are sorted, and the
    // other attributes come from this one.
    const event& first = *s.events.front();
    // A set left by an earlier run is resized to the new count and overwritten, provided it has
    // one dimension.
    set_handle set = e.create_or_resize_set(destination, s.name, OSTRANA_ELEMENT_FLOAT32,
                                            {static_cast<std::int64_t>(times.size())});
    e.write(set, times.data(), {0}, {static_cast<std::int64_t>(times.size())});
    // The description is the first one that is not empty, so it may come from a later event than
    // the label.
    std::string description;
    for (const event* ev : s.events)
        if (description.empty())
            description = ev->description;
    e.put_text(set, "Context", first.context);
    e.put_text(set, "Label", first.label);
    e.put_text(set, "Subject", first.subject);
    e.put_text(set, "Description", description);
    e.put_text(set, "Type", event_type(first));
    // An event without an icon is stored as 0, the number event_type maps to "General", although
    // Type may say otherwise because it is derived from the -1.
    e.put_values(set, "Icons", std::vector<std::int32_t>{first.icon == -1 ? 0 : first.icon}, {1});
}

} // namespace

void declare_events_detect(ostrana::callable_builder_context* context, ostrana::engine_call_function call)
{
    guarded(context, call, [&] {
        // The names must match those run_events_detect asks for; the texts after the equals signs
        // are the defaults.
        declare(context, call,
                {{"SourceGroup: string = ''", false},
                 {"DestinationGroup: string = 'Format/Events'", false},
                 {"PartSeparator: string = '_'", false}});
        return true;
    });
}

bool run_events_detect(ostrana::callable_builder_context* context, ostrana::engine_call_function call)
{
    return guarded(context, call, [&] {
        engine e(context, call);
        arguments a(context, call);
        const std::string source_path = a.text("SourceGroup");
        const std::string separator = a.text("PartSeparator");
        group_handle source = e.find_group(source_path);
        if (source == nullptr)
            throw failure("No source group '" + source_path + "'");
        // The destination path starts at the root, not at the source group.
        group_handle destination = e.create_group(e.root(), a.text("DestinationGroup"));
        e.put_text(destination, "DeviceType", "EventToExport");

        std::vector<event> events = parameter_events(e, e.find_group(source, join_path(names::metadata_path, "EVENT")));
        // The header's events are a fallback and are never merged with those of the parameters.
        if (events.empty())
            events = header_events(e, e.find_group(source, names::header_path));
        // Sets in the order their first event comes, found by name in constant time.
        std::vector<event_set> sets;
        std::unordered_map<std::string, std::size_t> set_of_name;
        for (const auto& ev : events)
        {
            // With separator "_", context "Right" and label "Foot_Strike" give "RightFootStrike".
            // Slashes are replaced after the separator is removed, so the underscore put in for a
            // slash survives: "On/Off" becomes "On_Off".
            std::string name = without(ev.context + ev.label, separator);
            std::replace(name.begin(), name.end(), '/', '_');
            if (name.empty())
                name = "Event";
            // The size of sets is the index the new entry is about to get. For a known name
            // try_emplace changes nothing and returns the index stored earlier.
            const auto [found, added] = set_of_name.try_emplace(name, sets.size());
            if (added)
                sets.push_back({name, {&ev}});
            else
                sets[found->second].events.push_back(&ev);
        }
        for (const auto& s : sets)
            write_set(e, destination, s);
        return true;
    });
}

} // namespace c3d
