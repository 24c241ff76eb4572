// Reading acquisitions: a file imported into a new in-memory store through the format handler
// of a loaded plug-in, then laid out as the module keeps acquisitions: the imported point and
// analog sets split into one set per channel, rotations and events detected, device types and
// point descriptions written.
#include "binding.h"
#include "path_text.h"

#include <ostrana/callable_builder.h>
#include <ostrana/data_importer.h>

#include <pembrix/io_file.h>

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <unordered_set>

namespace {

using json = nlohmann::json;
using strings = std::vector<std::string>;

const char* const split_callable = "zandok.data-modifier.split-set";
const char* const rotation_callable = "org.c3d.detect-rotations";
const char* const event_callable = "org.c3d.events-detect";

const char* const point_metadata_group = "Format/Metadata/POINT";
const char* const point_descriptions = "DESCRIPTIONS";
const char* const skeleton_group = "Format/Data/Skeleton";

pembrix::status evaluate(ostrana::data_group root, const json& configuration)
{
    return ostrana::callable_builder().evaluate(root, configuration);
}

// The texts of a list attribute; none when the owner or the attribute is missing.
template <qvt::attribute_owner Owner>
strings read_texts(const Owner& owner, const std::string& name)
{
    strings texts;
    if (owner && owner.exists_attribute(name))
        owner.retrieve_attribute(name).read_values(texts);
    return texts;
}

// The final form of the path: absolute (a relative path joins the current directory), links
// followed. Fails when the file does not exist, cannot be reached (a folder on the way that
// may not be searched) or cannot be resolved.
std::filesystem::path canonical_path(const std::filesystem::path& path)
{
    if (path.empty())
        throw qvt::swig_error(qvt::runtime_error, "The filename is empty: give the path of a file to read");
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    std::error_code error;
    const bool exists = std::filesystem::exists(absolute, error);
    if (error)
        throw qvt::swig_error(qvt::runtime_error, fmt::format("The filename '{}' cannot be reached: {}",
                                                              qvt::utf8_of_path(absolute), error.message()));
    if (!exists)
        throw qvt::swig_error(qvt::runtime_error,
                              fmt::format("The filename '{}' does not exist", qvt::utf8_of_path(absolute)));
    std::filesystem::path resolved = std::filesystem::canonical(absolute, error);
    if (error)
        throw qvt::swig_error(qvt::runtime_error,
                              fmt::format("Error when retrieving the canonical path for the filename '{}'",
                                          qvt::utf8_of_path(absolute)));
    return resolved;
}

// The file is closed when the import ends, whatever its outcome.
void import_acquisition(ostrana::data_store store, const std::filesystem::path& path, const std::string& format)
{
    pembrix::io_file file;
    file.open(canonical_path(path), pembrix::io_device::in);
    if (!file.is_open())
        throw qvt::swig_error(qvt::runtime_error,
                              fmt::format("Impossible to open in read mode the file '{}'", qvt::utf8_of_path(path)));
    const pembrix::status status = ostrana::data_importer(&file, format).read(store.root());
    if (!status)
        throw qvt::swig_error(qvt::runtime_error, status.message("\n\t - "));
}

// The labels of the points of the type, each once (the split selects every channel of a label,
// so a label listed twice would make two sets of each of its channels), and whether the split
// brings in channels of another type: a label that a point of another type shares, or one whose
// channel has no type.
struct point_selection
{
    strings labels;
    bool brings_other_types = false;
};

point_selection select_points_of_type(const ostrana::data_set& points, const std::string& type)
{
    const strings labels = read_texts(points, "Labels");
    const strings types = read_texts(points, "Types");
    point_selection selection;
    std::unordered_set<std::string_view> selected;
    // Channels beyond the shorter list have no label or no type: they are skipped.
    for (std::size_t channel = 0; channel < std::min(labels.size(), types.size()); ++channel)
        if (types[channel] == type && selected.insert(labels[channel]).second)
            selection.labels.push_back(labels[channel]);
    for (std::size_t channel = 0; channel < labels.size() && !selection.brings_other_types; ++channel)
        selection.brings_other_types =
            (channel >= types.size() || types[channel] != type) && selected.contains(labels[channel]);
    return selection;
}

// A label shared with a point of another type brings that point into the group too: it goes.
// Channels are opened one at a time, so that a group of many holds few of them open.
void remove_channels_of_other_types(ostrana::data_group group, const std::string& type)
{
    for (const auto& name : group.list_set_children_name())
        if (qvt::read_scalar<std::string>(group.retrieve_set(name), qvt::layout::metric_type) != type)
            group.delete_set(name);
}

// A parameter list of the file: NAME, then its continuations NAME2, NAME3, ... (the format
// keeps at most 255 entries in one parameter).
strings read_parameter_texts(const ostrana::data_group& group, const std::string& name)
{
    strings texts = read_texts(group, name);
    for (int part = 2; group && group.exists_attribute(name + std::to_string(part)); ++part)
    {
        const strings more = read_texts(group, name + std::to_string(part));
        texts.insert(texts.end(), more.begin(), more.end());
    }
    return texts;
}

// POINT:DESCRIPTIONS, by each point's index among the file's points.
strings point_descriptions_of(ostrana::data_group root)
{
    return read_parameter_texts(
        root.exists_group(point_metadata_group) ? root.retrieve_group(point_metadata_group) : ostrana::data_group(),
        point_descriptions);
}

// The point descriptions on channels of the group that the split did not make, by each channel's
// index (those without one keep what they have). Channels are opened one at a time.
void describe_point_channels(const strings& descriptions, ostrana::data_group group, const strings& names)
{
    for (const auto& name : names)
    {
        if (!group.exists_set(name))
            continue;
        ostrana::data_set channel = group.retrieve_set(name);
        if (!channel.exists_attribute(qvt::layout::relative_set_index))
            continue;
        const std::uint64_t index = qvt::relative_set_index(channel);
        qvt::create_scalar_attribute(channel, qvt::layout::description,
                                     index < descriptions.size() ? descriptions[index] : std::string());
    }
}

void split_point_group(ostrana::data_group root, const std::string& name, const std::string& type)
{
    const std::string path = fmt::format("{}/{}", qvt::layout::data_group, name);
    const ostrana::data_set points = root.exists_set(qvt::layout::imported_points_set)
                                         ? root.retrieve_set(qvt::layout::imported_points_set)
                                         : ostrana::data_set();
    const point_selection selection = select_points_of_type(points, type);
    const strings& labels = selection.labels;
    if (labels.empty())
    {
        ostrana::data_group group = root.create_group(path);
        for (const char* attribute : {qvt::layout::start_time, qvt::layout::num_samples, qvt::layout::sample_rate})
            if (points && points.exists_attribute(attribute))
                group.copy_attribute(points.retrieve_attribute(attribute));
        qvt::create_scalar_attribute(group, qvt::layout::device_type, qvt::layout::mocap_device);
        return;
    }
    // Only the split's own channels of this type are in a group it makes; otherwise each channel
    // is read again to remove the others.
    const bool group_existed = root.exists_group(path);
    const bool checks_types = selection.brings_other_types || group_existed;
    // The split gives each channel it makes its description, after its other attributes, as it
    // makes it; channels the group held before are described afterwards, one by one.
    const strings held = group_existed ? root.retrieve_group(path).list_set_children_name() : strings();
    const strings descriptions = point_descriptions_of(root);
    // A failed split leaves the group missing or partial; reading goes on.
    evaluate(root, {{"callable_unit", split_callable},
                    {"SourceSet", qvt::layout::imported_points_set},
                    {"LabelsFilter", labels},
                    {"DestinationGroup", path},
                    {"SourceAttributesSplit", strings{"Units", "Unit", "Types", "MetricType", "Labels", "Label"}},
                    {"ChannelTextsAttribute", qvt::layout::description},
                    {"ChannelTexts", descriptions}});
    if (!root.exists_group(path))
        return;
    ostrana::data_group group = root.retrieve_group(path);
    if (checks_types)
        remove_channels_of_other_types(group, type);
    qvt::create_scalar_attribute(group, qvt::layout::device_type, qvt::layout::mocap_device);
    describe_point_channels(descriptions, group, held);
}

void split_analog_group(ostrana::data_group root)
{
    evaluate(root, {{"callable_unit", split_callable},
                    {"SourceSet", qvt::layout::imported_analogs_set},
                    {"SourceAttributesSplit",
                     strings{"Units", "Unit", "Gain", "Gain", "Scales", "Scale", "Descriptions", "Description", "Labels",
                             "Label", "Scale", "Scale", "Offsets", "Offset", "Types", "MetricType"}},
                    {"DestinationGroup", qvt::layout::analogs_export_group}});
    if (root.exists_group(qvt::layout::analogs_export_group))
        qvt::create_scalar_attribute(root.retrieve_group(qvt::layout::analogs_export_group), qvt::layout::device_type,
                                     qvt::layout::imported_analog_device);
}

void detect_rotations(ostrana::data_group root)
{
    if (!evaluate(root, {{"callable_unit", rotation_callable},
                         {"SourceGroup", qvt::layout::format_group},
                         {"DestinationGroup", skeleton_group}}))
        throw qvt::swig_error(qvt::runtime_error, "An error has occured while trying to process rotation data.");
}

void detect_events(ostrana::data_group root)
{
    // Events are optional: a failed detection leaves the acquisition without them.
    evaluate(root, {{"callable_unit", event_callable},
                    {"SourceGroup", ""},
                    {"DestinationGroup", qvt::layout::events_group},
                    {"PartSeparator", "_"}});
    qvt::create_scalar_attribute(root.retrieve_group(qvt::layout::events_group), qvt::layout::device_type,
                                 qvt::layout::events_device);
}

} // namespace

namespace qvt {

void lay_out_imported_acquisition(ostrana::data_store acquisition)
{
    ostrana::data_group root = acquisition.root();
    for (const auto& [group, type] : layout::group_point_types())
        split_point_group(root, group, type);
    split_analog_group(root);
    detect_rotations(root);
    detect_events(root);
    create_scalar_attribute(retrieve_metadata_group(acquisition), layout::device_type, layout::metadata_device);
}

} // namespace qvt

ostrana::data_store qvtReadAcquisition(std::filesystem::path const& path)
{
    ostrana::data_store acquisition;
    import_acquisition(acquisition, path, {});
    qvt::lay_out_imported_acquisition(acquisition);
    return acquisition;
}
