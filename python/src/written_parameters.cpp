// The parameters the write makes, and names equal but for letter case.
#include "binding.h"

#include <pembrix/ascii_case.h>
#include <pembrix/string_utils.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace qvt {
namespace {

constexpr const char* no_case = ": a C3D file does not tell names apart by letter case";

// A parameter the write makes: from what, with the functions that change it. A list continues
// in NAME2, NAME3, ... (the write remakes those too).
struct remade_parameter
{
    const char* group;
    const char* name;
    bool continued;
    const char* source;
};

constexpr const char* point_types = "the point types (qvtSetPointType)";
constexpr const char* point_units = "the unit of the first point of the type (qvtSetPointsUnit)";
constexpr const char* analog_samples =
    "the samples, which it writes in their unit with scale 1 and offset 0 (change the values with "
    "qvtSetAnalogValues)";
constexpr const char* events = "the events (qvtAppendEvent, qvtClearEvents, qvtSetEventDescription, qvtSetEventId)";
constexpr const char* frames = "the number of frames (qvtSetFrameNumber)";
constexpr const char* trial_frames = "the first frame and the number of frames (qvtSetFirstFrame, qvtSetFrameNumber)";

constexpr std::array<remade_parameter, 36> remade_parameters = {{
    {"POINT", "USED", true, "the point channels (qvtAppendPoint, qvtRemovePoint, qvtSetPointNumber)"},
    {"POINT", "SCALE", true, "the samples, which it writes in floating point (a negative scale)"},
    {"POINT", "RATE", true, "the point rate (qvtSetFrequency)"},
    {"POINT", "DATA_START", true, "the layout of the file"},
    {"POINT", "FRAMES", true, frames},
    {"POINT", "LONG_FRAMES", true, frames},
    {"POINT", "LABELS", true, "the point labels (qvtSetPointLabel)"},
    {"POINT", "DESCRIPTIONS", true, "the point descriptions (qvtSetPointDescription)"},
    {"POINT", "ANGLES", true, point_types},
    {"POINT", "FORCES", true, point_types},
    {"POINT", "MOMENTS", true, point_types},
    {"POINT", "POWERS", true, point_types},
    {"POINT", "UNITS", false, point_units},
    {"POINT", "ANGLE_UNITS", false, point_units},
    {"POINT", "FORCE_UNITS", false, point_units},
    {"POINT", "MOMENT_UNITS", false, point_units},
    {"POINT", "POWER_UNITS", false, point_units},
    {"ANALOG", "USED", true, "the analog channels (qvtAppendAnalog, qvtRemoveAnalog, qvtSetAnalogNumber)"},
    {"ANALOG", "LABELS", true, "the analog labels (qvtSetAnalogLabel)"},
    {"ANALOG", "DESCRIPTIONS", true, "the analog descriptions (qvtSetAnalogDescription)"},
    {"ANALOG", "UNITS", true, "the analog units (qvtSetAnalogUnit)"},
    {"ANALOG", "GAIN", true, "the analog gains (qvtSetAnalogGain)"},
    {"ANALOG", "SCALE", true, analog_samples},
    {"ANALOG", "OFFSET", true, analog_samples},
    {"ANALOG", "GEN_SCALE", true, analog_samples},
    {"ANALOG", "RATE", true,
     "the point rate and the analog samples per frame (qvtSetFrequency, qvtSetAnalogSampleNumberPerFrame)"},
    {"EVENT", "USED", true, events},
    {"EVENT", "CONTEXTS", true, events},
    {"EVENT", "LABELS", true, events},
    {"EVENT", "DESCRIPTIONS", true, events},
    {"EVENT", "SUBJECTS", true, events},
    {"EVENT", "TIMES", true, events},
    {"EVENT", "ICON_IDS", true, events},
    {"EVENT", "GENERIC_FLAGS", true, events},
    {"TRIAL", "ACTUAL_START_FIELD", true, trial_frames},
    {"TRIAL", "ACTUAL_END_FIELD", true, trial_frames},
}};

// The point types' unit parameters: the write makes one from the unit of the first point of its
// type's group when that point has one, and writes the metadata's value otherwise.
struct unit_parameter
{
    const char* name;
    const char* point_group;
};

constexpr std::array<unit_parameter, 5> unit_parameters = {{
    {"UNITS", layout::markers},
    {"ANGLE_UNITS", layout::angles},
    {"FORCE_UNITS", layout::forces},
    {"MOMENT_UNITS", layout::moments},
    {"POWER_UNITS", layout::powers},
}};

// The groups the write makes, and the one it leaves out with the rotations, which it does not
// write.
constexpr std::array<const char*, 4> written_groups = {"POINT", "ANALOG", "EVENT", "TRIAL"};
constexpr const char* rotation_group = "ROTATION";

// NAME, or a continuation of it: NAME followed by a number from 2, without leading zeros.
bool names(const remade_parameter& p, const std::string& name)
{
    const std::string base = p.name;
    if (name == base)
        return true;
    if (!p.continued || name.size() <= base.size() || !name.starts_with(base))
        return false;
    const std::string digits = name.substr(base.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           digits.front() != '0' && digits != "1";
}

// The parameter of that group and name the write makes.
const remade_parameter* remade(const std::string& group, const std::string& name)
{
    for (const auto& p : remade_parameters)
        if (group == p.group && names(p, name))
            return &p;
    return nullptr;
}

// The first value of a numeric attribute as the write reads it (a number of a parameter, a
// channel's index); none for texts, other types and no value.
std::optional<double> first_number(const ostrana::data_attribute& attribute)
{
    const ostrana::data_type type = attribute.type();
    if (type < ostrana::dt_boolean || type > ostrana::dt_float64)
        return std::nullopt;
    std::vector<double> values;
    attribute.read_values(values);
    if (values.empty())
        return std::nullopt;
    return values.front();
}

// The text without blanks at either end.
std::string trimmed(std::string_view text)
{
    pembrix::remove_leading_whitespace(text);
    pembrix::remove_trailing_whitespace(text);
    return std::string(text);
}

// The first text of a text attribute; none when it is missing, of another type or empty.
std::optional<std::string> first_text(const ostrana::data_set& channel, const std::string& name)
{
    if (!channel.exists_attribute(name))
        return std::nullopt;
    const ostrana::data_attribute attribute = channel.retrieve_attribute(name);
    if (attribute.type() != ostrana::dt_string)
        return std::nullopt;
    std::vector<std::string> texts;
    attribute.read_values(texts);
    if (texts.empty())
        return std::nullopt;
    return texts.front();
}

// The point group of a unit parameter's type; invalid when the acquisition has none.
ostrana::data_group unit_point_group(const ostrana::data_group& root, const unit_parameter& unit)
{
    const std::string path = fmt::format("{}/{}", layout::data_group, unit.point_group);
    return root.exists_group(path) ? root.retrieve_group(path) : ostrana::data_group();
}

// The unit the write gives the unit parameter of a point type from the type's point group: that
// of its first point (lowest "RelativeSetIndex"; those without one after the others, in listing
// order), its "Units", else "Unit", trimmed; none when that point has no unit (empty or blanks) or
// the type no point, and the write then writes the metadata's value.
std::optional<std::string> unit_from_points(const ostrana::data_group& group)
{
    if (!group)
        return std::nullopt;
    // Two channels open at a time, the one looked at and the first so far: a type can hold
    // thousands of points.
    ostrana::data_set first_channel;
    bool found = false;
    std::optional<double> first_index;
    for (const auto& name : group.list_set_children_name())
    {
        ostrana::data_set channel = group.retrieve_set(name);
        const std::optional<double> index =
            channel.exists_attribute(layout::relative_set_index)
                ? first_number(channel.retrieve_attribute(layout::relative_set_index))
                : std::nullopt;
        if (!found || (index && (!first_index || *index < *first_index)))
        {
            first_channel = std::move(channel);
            first_index = index;
            found = true;
        }
    }
    if (!found)
        return std::nullopt;
    const std::string unit_text =
        first_text(first_channel, layout::units).value_or(first_text(first_channel, layout::unit).value_or(""));
    const std::string unit = trimmed(unit_text);
    if (unit.empty())
        return std::nullopt;
    return unit;
}

// Whether the acquisition holds rotations, which the write does not write: the set an import
// leaves, or a segment group with its poses.
bool holds_rotations(const ostrana::data_group& root)
{
    if (root.exists_set(layout::imported_rotations_set))
        return true;
    if (!root.exists_group(layout::segments_group))
        return false;
    const ostrana::data_group segments = root.retrieve_group(layout::segments_group);
    const std::vector<std::string> names = segments.list_group_children_name();
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return segments.exists_set(fmt::format("{}/{}", name, layout::pose_set));
    });
}

// Whether the write leaves out this ROTATION group (of any letter case): with the rotations the
// acquisition holds, or when it describes a rotation section (a DATA_START, or a USED whose first
// value is a number other than 0) that readers would look for in the file.
bool rotation_group_left_out(const ostrana::data_group& root, const ostrana::data_group& group)
{
    if (holds_rotations(root))
        return true;
    for (const auto& name : group.list_attributes_name())
    {
        const std::string upper = pembrix::ascii_upper(name);
        const ostrana::data_attribute attribute = group.retrieve_attribute(name);
        if (upper == "DATA_START" && (attribute.type() == ostrana::dt_string || first_number(attribute)))
            return true;
        if (const std::optional<double> used = upper == "USED" ? first_number(attribute) : std::nullopt;
            used && *used != 0)
            return true;
    }
    return false;
}

// The groups a resolved path names below "Format/Metadata", outermost first.
std::vector<std::string> groups_below_metadata(ostrana::data_store& acquisition, const std::string& path)
{
    const std::string metadata = retrieve_metadata_group(acquisition).name();
    std::vector<std::string> groups;
    if (!path.starts_with(metadata))
        return groups;
    for (const auto part : pembrix::split(std::string_view(path).substr(metadata.size()), "/"))
        groups.emplace_back(part);
    return groups;
}

} // namespace

void check_metadata_name_case(ostrana::data_store acquisition, const std::string& path, const std::string& name)
{
    const std::vector<std::string> groups = groups_below_metadata(acquisition, path);
    if (groups.empty())
        return;
    const std::string& group = groups.front();
    const ostrana::data_group metadata = retrieve_metadata_group(acquisition);
    for (const auto& other : metadata.list_group_children_name())
        if (pembrix::equal_but_for_ascii_case(other, group))
            throw swig_error(value_error, fmt::format("Invalid metadata group name : '{}', the metadata holds the group "
                                                      "'{}'{}",
                                                      group, other, no_case));
    const std::string upper_group = pembrix::ascii_upper(group);
    if (upper_group != group &&
        std::find(written_groups.begin(), written_groups.end(), upper_group) != written_groups.end())
        throw swig_error(value_error, fmt::format("Invalid metadata group name : '{}', qvtWriteAcquisition writes the "
                                                  "group '{}'{}",
                                                  group, upper_group, no_case));
    // Sub-groups are not written: only the parameters straight in the group reach a file.
    if (groups.size() != 1)
        return;
    if (metadata.exists_group(group))
        for (const auto& other : metadata.retrieve_group(group).list_attributes_name())
            if (pembrix::equal_but_for_ascii_case(other, name))
                throw swig_error(value_error, fmt::format("Invalid metadata parameter name : '{}', the group '{}' "
                                                          "holds '{}'{}",
                                                          name, group, other, no_case));
    const std::string upper_name = pembrix::ascii_upper(name);
    if (upper_name != name && remade(group, upper_name))
        throw swig_error(value_error, fmt::format("Invalid metadata parameter name : '{}', qvtWriteAcquisition writes "
                                                  "'{}' in the group '{}'{}",
                                                  name, upper_name, group, no_case));
}

void warn_of_remade_parameter(ostrana::data_store acquisition, const std::string& path, const std::string& name)
{
    const std::vector<std::string> groups = groups_below_metadata(acquisition, path);
    if (groups.size() != 1)
        return;
    const std::string& group = groups.front();
    const std::string parameter = group + ":" + name;
    const ostrana::data_group root = acquisition.root();
    if (pembrix::ascii_upper(group) == rotation_group)
    {
        if (rotation_group_left_out(root, retrieve_group_path(retrieve_metadata_group(acquisition), group)))
            module_logger()->warn("The metadata parameter {} keeps this value in the acquisition only: "
                                  "qvtWriteAcquisition writes no rotations and leaves the group {} out",
                                  parameter, group);
        return;
    }
    const remade_parameter* p = remade(group, name);
    if (p == nullptr)
        return;
    const auto unit = std::find_if(unit_parameters.begin(), unit_parameters.end(),
                                   [&](const unit_parameter& u) { return group == "POINT" && name == u.name; });
    if (unit != unit_parameters.end())
    {
        // What comes after the edit can change what the file holds: the write looks again (the
        // C3D export warns when the first point's unit replaces the value set).
        const ostrana::data_group points = unit_point_group(root, *unit);
        if (points && !points.exists_attribute(layout::unit_parameter_set))
            create_scalar_attribute(points, layout::unit_parameter_set, std::int32_t{1});
        if (!unit_from_points(points))
            return;
    }
    module_logger()->warn("The metadata parameter {} keeps this value in the acquisition only: qvtWriteAcquisition "
                          "writes it from {}",
                          parameter, p->source);
}

} // namespace qvt
