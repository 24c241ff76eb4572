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

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// Why a file that exists could not be opened for reading, as the system words it: a folder or
// another object that is no regular file, or the reason the system refuses to open it. Empty
// when the system opens it (the file device refused it for another reason).
std::string open_failure_reason(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error)
        return error.message();
    if (std::filesystem::is_directory(status))
        return std::make_error_code(std::errc::is_a_directory).message();
    if (!std::filesystem::is_regular_file(status))
        return "not a regular file";
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor == -1)
        return std::generic_category().message(errno);
    ::close(descriptor);
    return {};
}

// The file is closed when the import ends, whatever its outcome.
void import_acquisition(ostrana::data_store store, const std::filesystem::path& path, const std::string& format)
{
    pembrix::io_file file;
    const std::filesystem::path resolved = canonical_path(path);
    file.open(resolved, pembrix::io_device::in);
    if (!file.is_open())
    {
        const std::string reason = open_failure_reason(resolved);
        throw qvt::swig_error(qvt::runtime_error,
                              fmt::format("Impossible to open in read mode the file '{}'{}{}", qvt::utf8_of_path(path),
                                          reason.empty() ? "" : ": ", reason));
    }
    const pembrix::status status = ostrana::data_importer(&file, format).read(store.root());
    if (!status)
        throw qvt::status_failure(qvt::runtime_error, "", status);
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

// The time base of an imported set ("StartTime", "NumSamples", "SampleRate") on a group that has
// none of its own.
void take_time_base(ostrana::data_group group, const ostrana::data_set& imported_set)
{
    for (const char* attribute : {qvt::layout::start_time, qvt::layout::num_samples, qvt::layout::sample_rate})
        if (!group.exists_attribute(attribute) && imported_set.exists_attribute(attribute))
            group.copy_attribute(imported_set.retrieve_attribute(attribute));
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
        if (points)
            take_time_base(group, points);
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
    if (!root.exists_group(qvt::layout::analogs_export_group))
        return;
    ostrana::data_group group = root.retrieve_group(qvt::layout::analogs_export_group);
    // A file without analog channels gives the split nothing to describe the group with: it takes
    // the time base of the imported set, so that channels can be given to it later.
    if (root.exists_set(qvt::layout::imported_analogs_set))
        take_time_base(group, root.retrieve_set(qvt::layout::imported_analogs_set));
    qvt::create_scalar_attribute(group, qvt::layout::device_type, qvt::layout::imported_analog_device);
}

// The split leaves out a channel whose label cannot name a set (with a warning), and its index
// with it: the channels kept are numbered again from 0 in their order, so that the indices have
// no gap and a channel appended later takes an index of its own. With every channel made there
// is no gap, and nothing is read.
void close_index_gaps(const ostrana::data_group& root, const char* imported_set,
                      const std::vector<ostrana::data_group>& groups)
{
    std::size_t made = 0;
    for (const auto& group : groups)
        made += group.list_set_children_name().size();
    const ostrana::data_set imported =
        root.exists_set(imported_set) ? root.retrieve_set(imported_set) : ostrana::data_set();
    if (made == read_texts(imported, "Labels").size())
        return;
    std::vector<ostrana::data_set> channels;
    for (const auto& group : groups)
        for (auto& channel : qvt::list_channels(group))
            channels.push_back(std::move(channel));
    const auto indices = qvt::sort_indexed_channels(channels);
    for (std::uint64_t k = 0; k < channels.size(); ++k)
        if (indices[k] && *indices[k] != k)
            qvt::write_scalar(channels[k], qvt::layout::relative_set_index, k);
}

std::vector<ostrana::data_group> existing_groups(const ostrana::data_group& root, const std::vector<std::string>& paths)
{
    std::vector<ostrana::data_group> groups;
    for (const auto& path : paths)
        if (root.exists_group(path))
            groups.push_back(root.retrieve_group(path));
    return groups;
}

// Every analog channel the read made keeps the name the read gave it, and the group says so: the
// force platforms find their channels by it alone, so that a channel made later never becomes
// one of theirs, whatever is removed or relabelled.
void record_read_analog_names(const ostrana::data_group& root)
{
    if (!root.exists_group(qvt::layout::analogs_export_group))
        return;
    ostrana::data_group analogs = root.retrieve_group(qvt::layout::analogs_export_group);
    for (const auto& name : analogs.list_set_children_name())
        qvt::create_scalar_attribute(analogs.retrieve_set(name), qvt::layout::original_name, name);
    qvt::create_scalar_attribute(analogs, qvt::layout::keeps_original_names, std::int32_t{1});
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
    std::vector<std::string> point_groups;
    for (const auto& [group, type] : layout::group_point_types())
    {
        split_point_group(root, group, type);
        point_groups.push_back(fmt::format("{}/{}", layout::data_group, group));
    }
    split_analog_group(root);
    close_index_gaps(root, layout::imported_points_set, existing_groups(root, point_groups));
    close_index_gaps(root, layout::imported_analogs_set, existing_groups(root, {layout::analogs_export_group}));
    record_read_analog_names(root);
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
