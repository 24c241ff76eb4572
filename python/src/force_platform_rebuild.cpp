// Rebuilding the force platforms of an acquisition.
#include "binding.h"

#include <ostrana/callable_builder.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace qvt {
namespace {

constexpr const char* detection_callable = "org.c3d.forceplate-detect";
constexpr const char* wrench_callable = "classical-mechanics.ground-reaction-wrench";

std::string platform_group_name(int n)
{
    return fmt::format("{}{}", layout::force_plate_prefix, n);
}

// Removes "DevicesIndex" from the channels that carry it, but those in kept.
void clear_platform_tags(const platform_channel_finder& finder, const std::map<std::string, std::int32_t>& kept = {})
{
    // tagged() is a snapshot from when the finder was built, so the attribute is looked for again
    // before it is deleted.
    for (const std::string& name : finder.tagged())
    {
        if (kept.contains(name))
            continue;
        ostrana::data_set channel = finder.channel(name);
        if (channel.exists_attribute(layout::devices_index))
            channel.delete_attribute(layout::devices_index);
    }
}

// Whether the channel's "DevicesIndex" is the int32 scalar p.
bool holds_tag(const ostrana::data_set& channel, std::int32_t p)
{
    // Type and shape are compared before the value, and the short circuit keeps read<std::int32_t>
    // from running on a tag stored in another form. Such a tag counts as not matching, so
    // tag_channels writes it anew.
    const ostrana::data_attribute tag = channel.retrieve_attribute(layout::devices_index);
    return tag.type() == ostrana::dt_int32 && tag.shape() == ostrana::data_shape(false) &&
           tag.read<std::int32_t>() == p;
}

// One past the highest "RelativeSetIndex" of the channels (0 without any), so that a channel
// numbered with it keeps the indices unique.
std::int32_t next_relative_set_index(const platform_channel_finder& finder)
{
    // Gaps are not filled: with indices 0, 1 and 5 the result is 6. Every channel of the group is
    // looked at, not only those of platforms.
    std::int32_t next = 0;
    for (const std::string& name : finder.names())
    {
        const ostrana::data_set channel = finder.channel(name);
        if (channel.exists_attribute(layout::relative_set_index))
            next = std::max(next, read_scalar<std::int32_t>(channel, layout::relative_set_index) + 1);
    }
    return next;
}

// Works in two steps: first it decides which platform each channel belongs to, then it writes only
// the attributes that differ. Platforms with a problem or a missing channel contribute nothing, as
// the latter come back from channels_of with empty sets.
void tag_channels(const ostrana::data_group& root, const force_platform_metadata& metadata,
                  const platform_channel_finder& finder)
{
    if (!analogs_export_group_if_any(root))
        return;
    // Each platform channel's platform (the last one's, for a channel two platforms name); the
    // channels platform by platform, entry by entry.
    std::map<std::string, std::int32_t> tags;
    std::vector<std::string> in_order;
    // insert_or_assign lets a later platform overwrite the tag, while first is true only for a new
    // name, so in_order lists a channel once. If platforms 0 and 1 share a channel, it is tagged 1
    // but keeps the position platform 0 gave it.
    for (std::int32_t p = 0; p < metadata.count; ++p)
        if (!metadata.problem(p))
            for (const ostrana::data_set& channel : metadata.channels_of(p, finder).sets)
                if (const auto [tag, first] = tags.insert_or_assign(channel_name(channel), p); first)
                    in_order.push_back(tag->first);
    // A tag written again replaces the old one: only the others are removed.
    clear_platform_tags(finder, tags);
    // Without the ANALOG metadata group the rate is 0, and that 0 is then written to the platform
    // channels like any other rate.
    const auto rate = root.exists_group(layout::analog_metadata_group)
                          ? read_scalar<float>(root.retrieve_group(layout::analog_metadata_group), "RATE")
                          : 0.0f;
    // This is the state before the clearing above. It still holds for the names in tags, because
    // those are exactly the ones the clearing left alone.
    const std::set<std::string> tagged(finder.tagged().begin(), finder.tagged().end());
    // Looked for at the first channel without an index; each one numbered after takes the next.
    std::optional<std::int32_t> next_index;
    for (const std::string& name : in_order)
    {
        const std::int32_t p = tags.at(name);
        ostrana::data_set channel = finder.channel(name);
        // Replacing an attribute costs several reads of it: a tag or a rate that holds the value
        // already stays.
        if (!tagged.contains(name) || !holds_tag(channel, p))
            create_scalar_attribute(channel, layout::devices_index, p);
        if (!channel.exists_attribute(layout::sample_rate) || read_scalar<float>(channel, layout::sample_rate) != rate)
            write_scalar(channel, layout::sample_rate, rate);
        if (!channel.exists_attribute(layout::relative_set_index))
        {
            // The scan over all channels runs at most once, and only if some channel lacks an
            // index; after that the counter alone advances. With a highest index of 11, two such
            // channels get 12 and 13, in the order of in_order.
            if (!next_index)
                next_index = next_relative_set_index(finder);
            create_scalar_attribute(channel, layout::relative_set_index, (*next_index)++);
        }
    }
}

// Runs in three stages: old groups are deleted and platforms detected one by one, then the
// channels of all platforms are tagged, then the wrenches are computed for the platforms that
// reached detection. n counts from 1 as in the group names, while the metadata and rebuilt count
// from 0.
void rebuild(ostrana::data_group& root, double threshold, const force_platform_metadata& metadata,
             const platform_channel_finder& finder)
{
    if (metadata.count < 1)
    {
        // Tags of platforms the metadata no longer lists would outlive them.
        clear_platform_tags(finder);
        return;
    }
    std::vector<bool> rebuilt(static_cast<std::size_t>(metadata.count), false);
    for (int n = 1; n <= metadata.count; ++n)
    {
        const std::string path = fmt::format("{}/{}", layout::force_plates_group, platform_group_name(n));
        // The old group goes before the metadata is checked, so that a platform skipped below does
        // not keep the results of an earlier rebuild.
        if (root.exists_group(path))
            root.retrieve_group(layout::force_plates_group).delete_group(platform_group_name(n));
        if (const auto problem = metadata.problem(n - 1))
        {
            module_logger()->warn("{}: the force platform is skipped", *problem);
            continue;
        }
        const platform_channels channels = metadata.channels_of(n - 1, finder);
        // The getters warn of it, and an export of the entry it writes as 0.
        if (channels.missing)
        {
            module_logger()->info("{}: the force platform is not rebuilt", *channels.missing);
            continue;
        }
        std::vector<std::string> channel_sets;
        for (const ostrana::data_set& channel : channels.sets)
            channel_sets.push_back(channel_name(channel));
        detect_force_platform(root, n, channel_sets);
        // This records that detection was run, not that it succeeded: detect_force_platform
        // returns nothing. The second loop therefore tests again whether the group exists.
        rebuilt[static_cast<std::size_t>(n - 1)] = true;
    }
    tag_channels(root, metadata, finder);
    const ostrana::data_group analogs = analogs_export_group_if_any(root);
    // Read after tag_channels, from the analog group itself and not from ANALOG:RATE; without that
    // group the wrench sets get a rate of 0.
    const float rate = analogs ? read_scalar<float>(analogs, layout::sample_rate) : 0.0f;
    for (int n = 1; n <= metadata.count; ++n)
    {
        if (!rebuilt[static_cast<std::size_t>(n - 1)])
            continue;
        run_ground_reaction_wrench(root, n, threshold);
        const std::string path = fmt::format("{}/{}", layout::force_plates_group, platform_group_name(n));
        if (!root.exists_group(path))
            continue;
        const ostrana::data_group platform = root.retrieve_group(path);
        // Any of the four evaluations may have produced no set, so each one is looked for before
        // it is given the rate.
        for (const char* name : {layout::wrench_point_of_application, layout::wrench_hardware_origin,
                                 layout::wrench_point_of_application_local, layout::wrench_hardware_origin_local})
            if (platform.exists_set(name))
                create_scalar_attribute(platform.retrieve_set(name), layout::sample_rate, rate);
    }
}

} // namespace

// The outer try covers reading the metadata and building the finder; the overload it calls catches
// the exceptions of the rebuild itself. The return value is true even after a logged failure, so
// it can't be used to detect one.
bool compute_force_platform_wrenches(ostrana::data_group root, double const& threshold)
{
    try
    {
        compute_force_platform_wrenches(root, threshold, read_force_platform_metadata(root),
                                        platform_channel_finder(analogs_export_group_if_any(root)));
    }
    catch (const std::exception& e)
    {
        module_logger()->error("Force platforms not rebuilt: {}", e.what());
    }
    return true;
}

// A throw partway ends the rebuild without undoing anything: platforms already detected stay, and
// if it came from a detection, the tagging and all wrenches are left out.
void compute_force_platform_wrenches(ostrana::data_group root, double threshold, const force_platform_metadata& metadata,
                                     const platform_channel_finder& finder)
{
    try
    {
        rebuild(root, threshold, metadata, finder);
    }
    catch (const std::exception& e)
    {
        // The rebuild feeds getters and exports that report what is missing; it raises nothing.
        module_logger()->error("Force platforms not rebuilt: {}", e.what());
    }
}

void require_force_platform_plugins(const force_platform_metadata& metadata)
{
    bool rebuilds = false;
    // The search stops at the first platform without a problem, as one is enough to need the
    // plug-ins. Only the metadata is consulted, so a platform whose channel was removed from the
    // acquisition still counts.
    for (std::int32_t p = 0; p < metadata.count && !rebuilds; ++p)
        rebuilds = !metadata.problem(p);
    if (!rebuilds)
        return;
    const std::vector<std::string> loaded = ostrana::callable_builder::available_units();
    // binary_search relies on available_units() being in ascending order; in an unsorted list a
    // loaded unit could be reported as not loaded. The detection is checked first, so it is the
    // one named when both are absent.
    for (const auto& [unit, plugin] : {std::pair{detection_callable, "C3D"},
                                       std::pair{wrench_callable, "classical mechanics"}})
        if (!std::binary_search(loaded.begin(), loaded.end(), std::string(unit)))
            throw swig_error(runtime_error,
                             fmt::format("Impossible to compute the force platform wrenches: the callable '{}' of the "
                                         "{} plug-in is not loaded (reload() loads the plug-ins again)",
                                         unit, plugin));
}

// A failed evaluation or a missing destination group ends the function quietly; callers learn of
// it only by looking for the group.
void detect_force_platform(ostrana::data_group root, int n, const std::vector<std::string>& channel_sets)
{
    const std::string destination =
        fmt::format("{}/{}/{}", layout::devices_group, layout::force_plates, platform_group_name(n));
    const nlohmann::json configuration = {{"callable_unit", detection_callable},
                                          {"SourceGroup", layout::analogs_export_group},
                                          {"MetadataSourceGroup", ""},
                                          {"DestinationGroup", destination},
                                          {"ForceplateIndex", n - 1},
                                          {"ChannelSets", channel_sets}};
    const ostrana::callable_builder builder;
    if (!builder.evaluate(root, configuration) || !root.exists_group(destination))
        return;
    // The group's index counts from 1, whereas "ForceplateIndex" above and the tags on the analog
    // channels count from 0: for platform 2 the group FP2 carries 2 and its channels carry 1.
    create_scalar_attribute(root.retrieve_group(destination), layout::devices_index, std::int32_t{n});
}

// Tags without rebuilding: the metadata and the channels are read afresh here, and unlike in
// compute_force_platform_wrenches an exception reaches the caller.
void tag_force_platform_channels(ostrana::data_group root)
{
    tag_channels(root, read_force_platform_metadata(root), platform_channel_finder(analogs_export_group_if_any(root)));
}

void run_ground_reaction_wrench(ostrana::data_group root, int n, double const& threshold)
{
    if (!root.exists_group(layout::devices_group))
        return;
    ostrana::data_group devices = root.retrieve_group(layout::devices_group);
    // The path is relative to the devices group, because that group and not the root is handed to
    // evaluate below. Source and destination are the same, so the wrench sets are placed beside
    // the platform's own data.
    const std::string platform = fmt::format("{}/{}", layout::force_plates, platform_group_name(n));
    const ostrana::callable_builder builder;
    constexpr std::array<std::pair<bool, const char*>, 4> evaluations = {{{true, "hardware-origin"},
                                                                          {false, "hardware-origin"},
                                                                          {true, "point-of-application"},
                                                                          {false, "point-of-application"}}};
    // The result of evaluate is not looked at, so an evaluation that returns false does not keep
    // the next ones from running.
    for (const auto& [global, location] : evaluations)
        builder.evaluate(devices, {{"callable_unit", wrench_callable},
                                   {"SourceGroup", platform},
                                   {"DestinationGroup", platform},
                                   {"Location", location},
                                   {"FzThreshold", threshold},
                                   {"GlobalTransformation", global}});
}

} // namespace qvt
