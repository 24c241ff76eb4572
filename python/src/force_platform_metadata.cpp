// The force-platform metadata of an acquisition.
#include "binding.h"

#include <pembrix/string_utils.h>

#include <fmt/format.h>

#include <set>
#include <string_view>

namespace qvt {

namespace {

// Leading and trailing blanks removed, as the C3D import trims labels.
std::string without_blanks_around(const std::string& label)
{
    std::string_view text = label;
    pembrix::remove_leading_whitespace(text);
    pembrix::remove_trailing_whitespace(text);
    return std::string(text);
}

} // namespace

// Each early return leaves block_ and columns_ at 0, so holds() is false for every platform and
// callers need no separate check that the attribute was there or well formed.
template <typename T>
platform_parameter<T>::platform_parameter(const ostrana::data_group& group, const std::string& name, int block_rank,
                                          std::int64_t block_size)
{
    if (!group || !group.exists_attribute(name))
        return;
    const ostrana::data_attribute attribute = group.retrieve_attribute(name);
    const std::vector<std::int64_t> dims = attribute.shape().dimensions();
    const auto rank = static_cast<int>(dims.size());
    // A file with a single platform may store the block without the platform dimension, so both
    // ranks are accepted: for CORNERS, dimensions 3, 4 and 3, 4, 1 both describe one platform.
    if (rank != block_rank && rank != block_rank + 1)
        return;
    std::int64_t block = 1;
    for (int i = 0; i < block_rank; ++i)
        block *= dims[static_cast<std::size_t>(i)];
    // With the platform dimension present, its size is the platform count. CORNERS of dimensions
    // 3, 4, 2 gives block 12 and columns 2, so element 5 of platform 1 is values_[5 * 2 + 1], that
    // is values_[11].
    const std::int64_t columns = rank == block_rank ? 1 : dims.back();
    if (block < 1 || columns < 1 || (block_size != 0 && block != block_size))
        return;
    attribute.read_values(values_);
    // at() indexes without a bounds check, so the sizes are set only once the values read fill the
    // whole block by columns table. On a mismatch values_ may hold data, but columns_ stays 0 and
    // no platform is reported as held.
    if (values_.size() != static_cast<std::size_t>(block * columns))
        return;
    block_ = block;
    columns_ = columns;
}

// The constructor is defined in this source file, so other sources can link only against the types
// instantiated here; a parameter of another element type needs its own line.
template class platform_parameter<std::int32_t>;
template class platform_parameter<float>;

// The result 0 stands both for a TYPE that holds nothing for p and for an unknown type. The
// comparison is exact, so a stored 2.5 counts as unknown too.
std::int64_t force_platform_metadata::used_channels(std::int32_t p) const
{
    if (!types.holds(p))
        return 0;
    const float type = types.at(0, p);
    if (type == 1.0F || type == 2.0F || type == 4.0F)
        return 6;
    return type == 3.0F ? 8 : 0;
}

std::optional<std::string> force_platform_metadata::problem(std::int32_t p) const
{
    // All four parameters are checked before any value is read, because the at() calls further
    // down, here and in used_channels, rely on holds(p). The messages count platforms from 1,
    // hence p + 1.
    for (const auto& [name, holds] : {std::pair{"CHANNEL", channels.holds(p)}, std::pair{"CORNERS", corners.holds(p)},
                                      std::pair{"ORIGIN", origins.holds(p)}, std::pair{"TYPE", types.holds(p)}})
        if (!holds)
            return fmt::format("FORCE_PLATFORM:{} holds no values for force platform {}", name, p + 1);
    const std::int64_t used = used_channels(p);
    if (used == 0)
        return fmt::format("Force platform {} has the type {}, which is not 1 to 4", p + 1, types.at(0, p));
    // A block larger than needed is fine: with 8 entries per platform, one of type 2 has only its
    // first 6 looked at, so padding in the last two is never reported.
    if (channels.block() < used)
        return fmt::format("FORCE_PLATFORM:CHANNEL names {} channels for force platform {}, whose type {} uses {}",
                           channels.block(), p + 1, types.at(0, p), used);
    for (std::int64_t k = 0; k < used; ++k)
    {
        const std::int32_t number = channels.at(k, p);
        // An export writes 0 for an entry whose channel it did not write.
        if (number < 1)
            return fmt::format("Force platform {} has no analog channel at entry {} of FORCE_PLATFORM:CHANNEL (the "
                               "entry holds {})",
                               p + 1, k + 1, number);
        // Channel numbers count from 1, so a number equal to the label count is still valid. The
        // test for numbers below 1 has to come first: a negative one cast to an unsigned type
        // would be reported here as a huge channel number.
        if (static_cast<std::size_t>(number) > channel_set_names.size())
            return fmt::format("Force platform {} names the analog channel {}, but ANALOG:LABELS lists {} channels",
                               p + 1, number, channel_set_names.size());
    }
    return std::nullopt;
}

// Requires that problem(p) returned nullopt: only then is number - 1 a valid index into the
// labels, and at() does not throw.
platform_channels force_platform_metadata::channels_of(std::int32_t p, const platform_channel_finder& finder) const
{
    platform_channels found;
    const std::int64_t used = used_channels(p);
    for (std::int64_t k = 0; k < used; ++k)
    {
        const std::int32_t number = channels.at(k, p);
        const auto entry = static_cast<std::size_t>(number - 1);
        if (auto channel = finder.find(channel_set_names.at(entry)))
        {
            found.sets.push_back(std::move(*channel));
            continue;
        }
        // The result is all or nothing. If the fourth entry is missing, the three channels already
        // found are dropped, so a caller can't take a partial list for a platform's channels;
        // later entries are not looked at.
        found.sets.clear();
        found.missing = fmt::format("Entry {} of FORCE_PLATFORM:CHANNEL for force platform {} names the analog channel "
                                    "{} ('{}'), which the acquisition does not have",
                                    k + 1, p + 1, number, channel_labels.at(entry));
        break;
    }
    return found;
}

platform_channel_finder::platform_channel_finder(const ostrana::data_group& analogs) : analogs_(analogs)
{
    if (!analogs_)
        return;
    names_ = analogs_.list_set_children_name();
    by_own_name_ = !analogs_.exists_attribute(layout::keeps_original_names);
    // Where the channels of one original name come in channel order; only they are compared.
    const auto order = [this](const std::string& name) {
        // This goes through channel() and its cache, so a set opened to compare indices is not
        // opened again when find() later returns it.
        const ostrana::data_set set = channel(name);
        return set.exists_attribute(layout::relative_set_index)
                   ? std::optional<std::int64_t>(read_scalar<std::int64_t>(set, layout::relative_set_index))
                   : std::nullopt;
    };
    for (const std::string& name : names_)
    {
        // The tag is noted before the original name is looked at, since the loop continues early
        // for channels without one and their tags must be listed as well.
        if (analogs_.exists_attribute_of(name, layout::devices_index))
            tagged_.push_back(name);
        if (!analogs_.exists_attribute_of(name, layout::original_name))
        {
            if (by_own_name_)
                unmoved_.insert(name);
            continue;
        }
        // The first channel seen with an original name claims it; a later one with the same name
        // gets first == false and has to win the comparison below to replace it.
        const auto [kept, first] =
            by_original_name_.try_emplace(read_scalar<std::string>(channel(name), layout::original_name), name);
        if (first)
            continue;
        const std::optional<std::int64_t> earlier = order(kept->second);
        const std::optional<std::int64_t> this_one = order(name);
        // The strict comparison keeps the earlier name on a tie. With indices 7 then 3 the second
        // channel takes over; with 3 then none the first stays; with none then 5 the indexed one
        // wins.
        if (this_one && (!earlier || *this_one < *earlier))
            kept->second = name;
    }
}

std::optional<ostrana::data_set> platform_channel_finder::find(const std::string& name) const
{
    // The map's value is the set's current name, which differs from the name asked for after a
    // relabel, so the set is opened by moved->second and not by name.
    if (const auto moved = by_original_name_.find(name); moved != by_original_name_.end())
        return channel(moved->second);
    if (unmoved_.contains(name))
        return channel(name);
    return std::nullopt;
}

ostrana::data_set platform_channel_finder::channel(const std::string& name) const
{
    // One lookup serves both cases: a new entry starts as an empty data_set and is filled at once,
    // and a known one is returned as it is. The cache is mutable, so even const calls can change
    // the finder.
    auto [opened, first] = opened_.try_emplace(name);
    if (first)
        opened->second = analogs_.retrieve_set(name);
    return opened->second;
}

std::vector<std::string> split_channel_names(const std::vector<std::string>& labels)
{
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const std::string& label : labels)
    {
        std::string trimmed = without_blanks_around(label);
        // One name is pushed per label, so names.size() + 1 is the number of the current channel
        // counted from 1: a blank third label becomes "uname*3".
        if (trimmed.empty())
            trimmed = "uname*" + std::to_string(names.size() + 1);
        std::string name = trimmed;
        // Suffixes are added to the trimmed label and tested against every name given so far,
        // generated ones included. The labels "Fx", "Fx", "Fx_1" become "Fx", "Fx_1", "Fx_1_1".
        for (std::uint64_t k = 1; taken.contains(name); ++k)
            name = trimmed + "_" + std::to_string(k);
        taken.insert(name);
        names.push_back(std::move(name));
    }
    return names;
}

force_platform_metadata read_force_platform_metadata(const ostrana::data_group& root)
{
    force_platform_metadata metadata;
    if (!root.exists_group(layout::force_platform_metadata_group))
        return metadata;
    const ostrana::data_group platforms = root.retrieve_group(layout::force_platform_metadata_group);
    metadata.count = std::max(read_scalar<std::int32_t>(platforms, "USED"), 0);
    metadata.channels = platform_parameter<std::int32_t>(platforms, "CHANNEL", 1);
    metadata.corners = platform_parameter<float>(platforms, "CORNERS", 2, 12);
    metadata.origins = platform_parameter<float>(platforms, "ORIGIN", 1, 3);
    metadata.types = platform_parameter<float>(platforms, "TYPE", 0);
    if (root.exists_group(layout::analog_metadata_group))
    {
        const ostrana::data_group analog = root.retrieve_group(layout::analog_metadata_group);
        // Lists of more than 255 entries go on in LABELS2, LABELS3, ...
        std::vector<std::string> labels;
        std::string name = "LABELS";
        // The loop ends at the first name that does not exist: with LABELS and LABELS3 but no
        // LABELS2, only LABELS is read. part is incremented after its use, so the second name is
        // LABELS2.
        for (int part = 2; analog.exists_attribute(name); name = "LABELS" + std::to_string(part++))
        {
            std::vector<std::string> more;
            analog.retrieve_attribute(name).read_values(more);
            labels.insert(labels.end(), more.begin(), more.end());
        }
        // The names are made distinct over the joined list, so a label in LABELS2 that repeats one
        // in LABELS gets a suffix too, and a channel number indexes across all parts.
        metadata.channel_set_names = split_channel_names(labels);
        // One entry per label keeps this list parallel to channel_set_names; channels_of uses the
        // same index for both.
        for (const std::string& label : labels)
            metadata.channel_labels.push_back(without_blanks_around(label));
    }
    return metadata;
}

} // namespace qvt
