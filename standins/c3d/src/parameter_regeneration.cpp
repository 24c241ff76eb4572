// Regeneration of the parameters that describe the data.
#include "parameter_regeneration.h"

#include "force_platform.h"
#include "letter_case.h"

#include <pembrix/ascii_case.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <limits>
#include <optional>

namespace c3d {
namespace {

// Entries of one list parameter; longer lists continue in NAME2, NAME3, ...
constexpr std::size_t list_entries = 255;

// A count stored in a 16-bit word, which C3D reads unsigned.
std::int16_t unsigned_word(std::uint64_t value, const std::string& what)
{
    if (value > std::numeric_limits<std::uint16_t>::max())
        throw failure(what + " (" + std::to_string(value) + ") exceeds the 65535 a C3D file can hold");
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

group& group_named(parameter_set& ps, const std::string& name, std::size_t position)
{
    auto& groups = ps.groups();
    for (auto& g : groups)
        if (g.name == name)
            return g;
    group made;
    made.name = name;
    position = std::min(position, groups.size());
    return *groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(position), std::move(made));
}

bool numbered(const std::string& name, const std::string& base)
{
    if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0)
        return false;
    const std::string digits = name.substr(base.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return false;
    return digits.front() != '0' && digits != "1";
}

// NAME and its continuations NAME2, NAME3, ...
bool in_family(const std::string& name, const std::string& base)
{
    return name == base || numbered(name, base);
}

void remove_family(group& g, const std::string& base)
{
    std::erase_if(g.parameters, [&](const parameter& p) { return in_family(p.name, base); });
}

bool has(const group& g, const std::string& name)
{
    return g.find(name) != nullptr;
}

// Replaces the parameter of that name, or adds it.
void put(group& g, parameter p)
{
    for (auto& existing : g.parameters)
        if (existing.name == p.name)
        {
            existing = std::move(p);
            return;
        }
    g.parameters.push_back(std::move(p));
}

parameter make(const std::string& name, parameter_type type, std::vector<std::uint8_t> dims, const char* description)
{
    parameter p;
    p.name = name;
    p.type = type;
    p.dimensions = std::move(dims);
    p.description = description;
    return p;
}

parameter integer(const std::string& name, std::int16_t value, const char* description)
{
    parameter p = make(name, parameter_type::integer, {}, description);
    p.integers = {value};
    return p;
}

parameter real(const std::string& name, float value, const char* description)
{
    parameter p = make(name, parameter_type::real, {}, description);
    p.reals = {value};
    return p;
}

std::uint8_t text_length(const std::vector<std::string>& texts, const std::string& what)
{
    std::size_t length = 0;
    for (const auto& t : texts)
        length = std::max(length, t.size());
    if (length > list_entries)
        throw failure(what + " holds a text of " + std::to_string(length) +
                      " bytes; a C3D parameter holds texts of at most 255");
    return static_cast<std::uint8_t>(length);
}

parameter text(const std::string& name, const std::string& value, const char* description)
{
    parameter p = make(name, parameter_type::character, {text_length({value}, name)}, description);
    p.texts = {value};
    return p;
}

// A list in parameters of at most 255 entries each: NAME, NAME2, NAME3, ... make(first, count)
// builds the parameter of entries [first, first + count).
void put_list(group& g, const std::string& base, std::size_t size,
              const std::function<parameter(const std::string&, std::size_t, std::size_t)>& make_part)
{
    for (std::size_t first = 0, n = 1; first < size; first += list_entries, ++n)
        put(g, make_part(n == 1 ? base : base + std::to_string(n), first, std::min(list_entries, size - first)));
}

void put_texts(group& g, const std::string& base, const std::vector<std::string>& values, const char* description)
{
    put_list(g, base, values.size(), [&](const std::string& name, std::size_t first, std::size_t count) {
        parameter p = make(name, parameter_type::character, {}, description);
        p.texts.assign(values.begin() + static_cast<std::ptrdiff_t>(first),
                       values.begin() + static_cast<std::ptrdiff_t>(first + count));
        p.dimensions = {text_length(p.texts, g.name + ":" + name), static_cast<std::uint8_t>(count)};
        return p;
    });
}

void put_integers(group& g, const std::string& base, const std::vector<std::int16_t>& values, const char* description)
{
    put_list(g, base, values.size(), [&](const std::string& name, std::size_t first, std::size_t count) {
        parameter p = make(name, parameter_type::integer, {static_cast<std::uint8_t>(count)}, description);
        p.integers.assign(values.begin() + static_cast<std::ptrdiff_t>(first),
                          values.begin() + static_cast<std::ptrdiff_t>(first + count));
        return p;
    });
}

// width reals per entry (dimensions [width, entries]).
void put_reals(group& g, const std::string& base, const std::vector<float>& values, std::uint8_t width,
               const char* description)
{
    put_list(g, base, values.size() / width, [&](const std::string& name, std::size_t first, std::size_t count) {
        std::vector<std::uint8_t> dims{static_cast<std::uint8_t>(count)};
        if (width != 1)
            dims.insert(dims.begin(), width);
        parameter p = make(name, parameter_type::real, dims, description);
        p.reals.assign(values.begin() + static_cast<std::ptrdiff_t>(first * width),
                       values.begin() + static_cast<std::ptrdiff_t>((first + count) * width));
        return p;
    });
}

// The parameters each group's regeneration removes and makes again (lists with their
// continuations); the point kinds' lists and units follow in kinds.
constexpr std::array<const char*, 8> point_remade = {"USED",   "SCALE",       "RATE",   "DATA_START",
                                                     "FRAMES", "LONG_FRAMES", "LABELS", "DESCRIPTIONS"};
constexpr std::array<const char*, 9> analog_remade = {"USED",  "LABELS", "DESCRIPTIONS", "UNITS", "SCALE",
                                                      "OFFSET", "GAIN",  "GEN_SCALE",    "RATE"};
constexpr std::array<const char*, 8> event_remade = {"USED",  "CONTEXTS", "LABELS",   "DESCRIPTIONS",
                                                     "SUBJECTS", "TIMES", "ICON_IDS", "GENERIC_FLAGS"};
constexpr std::array<const char*, 2> trial_remade = {"ACTUAL_START_FIELD", "ACTUAL_END_FIELD"};

template <typename Field>
std::vector<std::string> texts_of(const std::vector<export_channel>& channels, Field field)
{
    std::vector<std::string> out;
    for (const auto& c : channels)
        out.push_back(c.*field);
    return out;
}

struct kind_names
{
    point_kind kind;
    const char* list;
    const char* unit;
};

constexpr std::array<kind_names, 5> kinds = {{
    {point_kind::marker, nullptr, "UNITS"},
    {point_kind::angle, "ANGLES", "ANGLE_UNITS"},
    {point_kind::force, "FORCES", "FORCE_UNITS"},
    {point_kind::moment, "MOMENTS", "MOMENT_UNITS"},
    {point_kind::power, "POWERS", "POWER_UNITS"},
}};

// What the unit parameter of a kind holds when its first point has no unit: the metadata's value.
std::string kept_unit(const group& point, const kind_names& k)
{
    const parameter* kept = point.find(k.unit);
    if (kept == nullptr)
        return std::string("is not written");
    if (kept->type == parameter_type::character && kept->texts.size() == 1)
        return "holds the metadata's, '" + kept->texts.front() + "'";
    return std::string("holds the metadata's value");
}

// When the user set the kind's unit parameter (layout.h, "UnitParameterSet") and the unit of the
// kind's first point replaces it, a warning naming both, whatever was done after the edit.
void warn_of_replaced_unit(engine& e, const group& point, const kind_names& k, const std::string& unit)
{
    const parameter* kept = point.find(k.unit);
    if (kept == nullptr || unit.empty())
        return;
    const bool one_text = kept->type == parameter_type::character && kept->texts.size() == 1;
    if (one_text && trim(kept->texts.front()) == unit)
        return;
    e.warning(std::string("The metadata parameter POINT:") + k.unit + " keeps " +
              (one_text ? "'" + kept->texts.front() + "'" : std::string("its value")) +
              " in the acquisition only: the file holds '" + unit + "', the unit of the first point of the type");
}

// The kind lists name the points that are not markers (the import types points by them), and
// the unit parameters hold each kind's unit: that of its first point (C3D has one per kind), else,
// when that point has none, the metadata's value. Points of other units are said once; a point
// without a unit (empty or blanks) has no other unit.
void regenerate_kinds(engine& e, group& point, const export_layout& l)
{
    const std::vector<export_channel>& points = l.points;
    for (const auto& k : kinds)
    {
        std::vector<std::string> labels;
        std::string unit;
        std::string some_unit; // the first unit met: another one makes several
        bool several = false;
        for (const auto& c : points)
        {
            if (c.kind != k.kind)
                continue;
            if (labels.empty())
                unit = c.unit;
            if (!c.unit.empty())
            {
                if (some_unit.empty())
                    some_unit = c.unit;
                several = several || c.unit != some_unit;
            }
            labels.push_back(c.label);
        }
        if (k.list != nullptr)
        {
            remove_family(point, k.list);
            put_texts(point, k.list, labels, "Labels of the points of this kind");
        }
        if (several)
            e.warning(std::string("The ") + point_group_name(k.kind) + " have several units; POINT:" + k.unit + " " +
                      (unit.empty() ? kept_unit(point, k) + " (the first has none)" : "holds the first, '" + unit + "'"));
        if (l.unit_parameter_set[static_cast<std::size_t>(k.kind)])
            warn_of_replaced_unit(e, point, k, unit);
        if (!labels.empty() && !unit.empty())
            put(point, text(k.unit, unit, "Unit of the points of this kind"));
    }
}

void regenerate_point(engine& e, parameter_set& ps, const export_layout& l, float point_scale)
{
    group& g = group_named(ps, "POINT", 0);
    const bool long_frames = has(g, "LONG_FRAMES") || l.frames > 65535;
    for (const char* name : point_remade)
        remove_family(g, name);
    put(g, integer("USED", unsigned_word(l.points.size(), "The number of points"), "Number of points"));
    put(g, real("SCALE", point_scale, "Point scale (negative: floating point storage)"));
    put(g, real("RATE", static_cast<float>(l.point_rate), "Frames per second"));
    put(g, integer("DATA_START", 0, "Block of the first frame"));
    if (l.frames <= 65535)
        put(g, integer("FRAMES", unsigned_word(l.frames, "The number of frames"), "Number of frames"));
    else
        put(g, real("FRAMES", static_cast<float>(l.frames), "Number of frames"));
    if (long_frames)
        put(g, real("LONG_FRAMES", static_cast<float>(l.frames), "Number of frames"));
    put_texts(g, "LABELS", texts_of(l.points, &export_channel::label), "Point labels");
    put_texts(g, "DESCRIPTIONS", texts_of(l.points, &export_channel::description), "Point descriptions");
    regenerate_kinds(e, g, l);
}

void regenerate_analog(parameter_set& ps, const export_layout& l)
{
    group& g = group_named(ps, "ANALOG", 1);
    for (const char* name : analog_remade)
        remove_family(g, name);
    const std::size_t count = l.analogs.size();
    unsigned_word(count * l.analog_ratio, "The number of analog values per frame (channels x samples per frame)");
    put(g, integer("USED", unsigned_word(count, "The number of analog channels"), "Number of analog channels"));
    put(g, real("RATE", static_cast<float>(l.analog_rate), "Analog samples per second"));
    // The samples are written in their unit: no scale and no offset to apply.
    put(g, real("GEN_SCALE", 1.0F, "General scale"));
    put_texts(g, "LABELS", texts_of(l.analogs, &export_channel::label), "Analog labels");
    put_texts(g, "DESCRIPTIONS", texts_of(l.analogs, &export_channel::description), "Analog descriptions");
    put_texts(g, "UNITS", texts_of(l.analogs, &export_channel::unit), "Analog units");
    put_reals(g, "SCALE", std::vector<float>(count, 1.0F), 1, "Analog scales");
    put_integers(g, "OFFSET", std::vector<std::int16_t>(count, 0), "Analog offsets");
    std::vector<std::int16_t> gains;
    for (const auto& c : l.analogs)
        gains.push_back(static_cast<std::int16_t>(c.gain));
    put_integers(g, "GAIN", gains, "Analog gain codes");
}

void regenerate_event(parameter_set& ps, const export_layout& l)
{
    const bool present = ps.find_group("EVENT") != nullptr;
    if (!present && l.events.empty())
        return;
    group& g = group_named(ps, "EVENT", ps.groups().size());
    for (const char* name : event_remade)
        remove_family(g, name);
    if (l.events.size() > 32767)
        throw failure("The acquisition has " + std::to_string(l.events.size()) +
                      " events, more than the 32767 EVENT:USED holds");
    put(g, integer("USED", static_cast<std::int16_t>(l.events.size()), "Number of events"));
    std::vector<std::string> contexts, labels, descriptions, subjects;
    std::vector<float> times;
    std::vector<std::int16_t> icons;
    for (const auto& ev : l.events)
    {
        contexts.push_back(ev.context);
        labels.push_back(ev.label);
        descriptions.push_back(ev.description);
        subjects.push_back(ev.subject);
        times.push_back(0.0F); // minutes
        times.push_back(ev.time);
        icons.push_back(static_cast<std::int16_t>(ev.icon));
    }
    put_texts(g, "CONTEXTS", contexts, "Event contexts");
    put_texts(g, "LABELS", labels, "Event labels");
    put_texts(g, "DESCRIPTIONS", descriptions, "Event descriptions");
    put_texts(g, "SUBJECTS", subjects, "Event subjects");
    put_reals(g, "TIMES", times, 2, "Event times: minutes, seconds");
    put_integers(g, "ICON_IDS", icons, "Event icon ids");
    put_integers(g, "GENERIC_FLAGS", std::vector<std::int16_t>(l.events.size(), 0), "Event flags");
}

std::vector<std::int16_t> long_field(std::int64_t frame)
{
    const auto value = static_cast<std::uint32_t>(frame);
    return {static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF)),
            static_cast<std::int16_t>(static_cast<std::uint16_t>(value >> 16))};
}

void regenerate_trial(parameter_set& ps, const export_layout& l)
{
    if (ps.find_group("TRIAL") == nullptr && last_frame(l) <= 65535)
        return;
    group& g = group_named(ps, "TRIAL", ps.groups().size());
    parameter start = make(trial_remade[0], parameter_type::integer, {2}, "First frame: low word, high word");
    start.integers = long_field(l.first_frame);
    parameter end = make(trial_remade[1], parameter_type::integer, {2}, "Last frame: low word, high word");
    end.integers = long_field(std::max<std::int64_t>(last_frame(l), 0));
    put(g, std::move(start));
    put(g, std::move(end));
}

// FORCE_PLATFORM:CHANNEL numbers entries of ANALOG:LABELS, which the export makes again from the
// channels it writes: each number becomes that of the written channel the read made for its entry
// (found as the detection finds it, by the name kept through relabels), so that a channel removed, appended or
// relabelled elsewhere does not hand the platform another one's samples. An entry the platform's
// TYPE uses whose channel is not written becomes 0 (with a warning), which the detection refuses:
// kept, its number would name another channel. Numbers outside 1 to 65535 and padding entries
// whose channel is not written stay as they were.
void renumber_platform_channels(engine& e, parameter_set& ps, const export_layout& l)
{
    std::vector<std::string> labels = ps.merged_texts("ANALOG", "LABELS");
    for (auto& label : labels)
        label = trim(label);
    const std::vector<std::string> set_names = channel_set_names(labels);
    std::vector<channel_identity> identities;
    identities.reserve(l.analogs.size());
    for (const auto& c : l.analogs)
        identities.push_back(c.identity);
    const platform_channel_index channels(identities, l.analogs_found_by_own_name);
    const parameter* types = ps.find("FORCE_PLATFORM", "TYPE");
    for (auto& g : ps.groups())
    {
        if (g.name != "FORCE_PLATFORM")
            continue;
        for (auto& p : g.parameters)
        {
            if (p.name != "CHANNEL" || p.type == parameter_type::character)
                continue;
            // The first index is the entry, the last the platform.
            const std::size_t rows = p.dimensions.size() >= 2 && p.dimensions[0] > 0 ? p.dimensions[0] : p.size();
            const auto renumbered = [&](double number, std::size_t k) -> std::optional<double> {
                if (!(number >= 1 && number <= 65535))
                    return std::nullopt;
                const auto position = channels.find(set_names, static_cast<std::int64_t>(number));
                if (!position)
                {
                    const std::size_t platform = k / rows + 1;
                    const std::size_t entry = k % rows + 1;
                    const std::optional<double> type = types ? types->number(platform - 1) : std::nullopt;
                    if (!type || !(*type >= 1 && *type <= 4) ||
                        entry > static_cast<std::size_t>(channels_of_type(static_cast<int>(*type))))
                        return std::nullopt;
                    const auto n = static_cast<std::size_t>(number);
                    e.warning("Entry " + std::to_string(entry) + " of FORCE_PLATFORM:CHANNEL for platform " +
                              std::to_string(platform) + " names the analog channel " + std::to_string(n) +
                              (n <= labels.size() ? " ('" + labels[n - 1] + "')" : std::string()) +
                              ", which is not written: the entry is written as 0, and the platform is not read "
                              "from the file");
                    return 0.0;
                }
                if (p.type == parameter_type::byte ? *position >= 127 : *position >= 32767)
                    return std::nullopt;
                return static_cast<double>(*position + 1);
            };
            for (std::size_t k = 0; k < p.integers.size(); ++k)
                p.integers[k] = static_cast<std::int16_t>(renumbered(p.integers[k], k).value_or(p.integers[k]));
            for (std::size_t k = 0; k < p.reals.size(); ++k)
                p.reals[k] = static_cast<float>(renumbered(p.reals[k], k).value_or(p.reals[k]));
        }
    }
}

// Whether a ROTATION group describes a rotation section: its place (DATA_START) or a number of
// rotations other than 0 (USED). Readers compare the names without letter case.
bool describes_rotation_section(const group& g)
{
    return std::any_of(g.parameters.begin(), g.parameters.end(), [](const parameter& p) {
        const std::string name = pembrix::ascii_upper(p.name);
        const std::optional<double> used = name == "USED" ? p.number(0) : std::nullopt;
        return name == "DATA_START" || (used && *used != 0);
    });
}

// No rotation section is written. The ROTATION group goes with the rotations: when the
// acquisition holds some, or when the group describes a section, which a reader would then look
// for in vain. A group that describes none (USED 0, a note) is written as it is.
void leave_rotations_out(engine& e, parameter_set& ps, bool holds_rotations)
{
    std::erase_if(ps.groups(), [&](const group& g) {
        if (pembrix::ascii_upper(g.name) != "ROTATION" || !(holds_rotations || describes_rotation_section(g)))
            return false;
        e.warning("The rotations are not written: the metadata group " + g.name + ", which describes them, is left out");
        return true;
    });
}

// Whether the export makes the parameter name (upper case) of the group (upper case).
bool remade(const std::string& group_name, const std::string& name)
{
    const auto in = [&](const auto& names) {
        return std::any_of(names.begin(), names.end(), [&](const char* base) { return in_family(name, base); });
    };
    if (group_name == "POINT")
        return in(point_remade) || std::any_of(kinds.begin(), kinds.end(), [&](const kind_names& k) {
                   return name == k.unit || (k.list != nullptr && in_family(name, k.list));
               });
    if (group_name == "ANALOG")
        return in(analog_remade);
    if (group_name == "EVENT")
        return in(event_remade);
    return group_name == "TRIAL" && in(trial_remade);
}

// A file does not tell names apart by letter case: a group named like one the export makes, in
// other letters, takes the export's name, and a parameter named like one the export makes gives
// way to it (with a warning), rather than stand beside it where readers would take its value.
void fold_onto_remade_names(engine& e, parameter_set& ps)
{
    for (auto& g : ps.groups())
    {
        const std::string group_name = pembrix::ascii_upper(g.name);
        std::erase_if(g.parameters, [&](const parameter& p) {
            const std::string name = pembrix::ascii_upper(p.name);
            if (name == p.name || !remade(group_name, name))
                return false;
            e.warning("The metadata parameter " + g.name + ":" + p.name + " is not written: a C3D file does not tell "
                      "it from " + group_name + ":" + name + ", which the export makes from the acquisition");
            return true;
        });
        if (group_name == "POINT" || group_name == "ANALOG" || group_name == "EVENT" || group_name == "TRIAL")
            g.name = group_name;
    }
}

} // namespace

std::int64_t last_frame(const export_layout& layout)
{
    return layout.first_frame + static_cast<std::int64_t>(layout.frames) - 1;
}

void regenerate_parameters(engine& e, parameter_set& parameters, const export_layout& layout, float point_scale)
{
    if (last_frame(layout) > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
        throw failure("The last frame (" + std::to_string(last_frame(layout)) +
                      ") is beyond the frame numbers of a C3D file");
    leave_rotations_out(e, parameters, layout.holds_rotations);
    refuse_groups_equal_but_for_case(parameters);
    fold_onto_remade_names(e, parameters);
    regenerate_point(e, parameters, layout, point_scale);
    renumber_platform_channels(e, parameters, layout);
    regenerate_analog(parameters, layout);
    regenerate_event(parameters, layout);
    regenerate_trial(parameters, layout);
    refuse_parameters_equal_but_for_case(parameters);
}

void set_data_start(parameter_set& parameters, std::uint16_t block)
{
    for (auto& g : parameters.groups())
        if (g.name == "POINT")
            for (auto& p : g.parameters)
                if (p.name == "DATA_START")
                    p.integers = {static_cast<std::int16_t>(block)};
}

} // namespace c3d
