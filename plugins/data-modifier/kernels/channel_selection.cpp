// Channel choice and set naming of the splitting callables.
#include "channel_selection.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace ostrana::data_modifier {

// Counts the channels that have both data and a label: an extent of 6 with 4 labels gives 4.
std::uint64_t usable_channels(std::int64_t channel_extent, std::size_t label_count)
{
    // Tested before the cast, which would turn -1 into a huge count and let the label count win.
    if (channel_extent <= 0)
        return 0;
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(channel_extent), label_count);
}

// Adds to what channels already holds, so a channel matched by two calls appears twice.
void append_matching_channels(std::vector<std::uint64_t>& channels, const std::vector<std::string>& values,
                              std::uint64_t usable, const std::string& wanted)
{
    const std::uint64_t end = std::min<std::uint64_t>(usable, values.size());
    for (std::uint64_t j = 0; j < end; ++j)
        if (values[j] == wanted)
            channels.push_back(j);
}

// The result follows the order of the filter, not of the data: labels A, B, A with filter B, A
// give 1, 0, 2. A name repeated in the filter repeats its channels, and one that no label matches
// adds nothing.
std::vector<std::uint64_t> channels_by_labels(const std::vector<std::string>& labels, std::uint64_t usable,
                                              const std::vector<std::string>& filter)
{
    std::vector<std::uint64_t> channels;
    const std::uint64_t end = std::min<std::uint64_t>(usable, labels.size());
    if (filter.empty())
    {
        for (std::uint64_t j = 0; j < end; ++j)
            channels.push_back(j);
        return channels;
    }
    // The channels of each label, ascending, found in one pass: a filter that names every label
    // then costs as much as the labels, not their square.
    std::unordered_map<std::string_view, std::vector<std::uint64_t>> channels_of_label;
    // The keys are views into labels, which stays unchanged for as long as the map lives.
    for (std::uint64_t j = 0; j < end; ++j)
        channels_of_label[labels[j]].push_back(j);
    for (const std::string& wanted : filter)
        if (const auto found = channels_of_label.find(wanted); found != channels_of_label.end())
            channels.insert(channels.end(), found->second.begin(), found->second.end());
    return channels;
}

// Sources stand at even positions, each followed by its target: "a", "x", "b", "" maps a to x and
// b to itself, provided source_has accepts both.
attribute_split_map make_attribute_split_map(const std::vector<std::string>& pairs,
                                             const std::function<bool(const std::string&)>& source_has)
{
    attribute_split_map map;
    // Comparing i + 1 drops a last source without a target and also holds for an empty list.
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
    {
        const std::string& source = pairs[i];
        // The first accepted pair of a source wins; later ones are skipped without asking
        // source_has again.
        if (map.contains(source) || !source_has(source))
            continue;
        map.emplace(source, pairs[i + 1].empty() ? source : pairs[i + 1]);
    }
    return map;
}

// A '/' anywhere would make the label a path, while "." is refused only as the whole label, so
// "a.b" passes.
bool names_a_set(const std::string& label)
{
    return !label.empty() && label != "." && label.find('/') == std::string::npos;
}

// The end is exclusive: channel 2 with stride 300 and length 100 spans 600 to 700.
std::optional<channel_block> block_of(std::uint64_t channel, std::uint64_t stride, std::uint64_t length)
{
    channel_block block;
    // The sum is tried only when the product fits; a wrapped end would look small and pass a
    // bounds test.
    if (__builtin_mul_overflow(channel, stride, &block.offset) ||
        __builtin_add_overflow(block.offset, length, &block.end))
        return std::nullopt;
    return block;
}

// With stride and length 100 and extent 300, channel 2 ends at 300 and fits, while channel 3 is
// returned.
std::optional<std::uint64_t> first_block_past_end(const std::vector<std::uint64_t>& channels, std::uint64_t stride,
                                                  std::uint64_t length, std::uint64_t extent)
{
    for (const std::uint64_t channel : channels)
    {
        const std::optional<channel_block> block = block_of(channel, stride, length);
        // An offset or end that overflows counts as past the end, and is tested before the block
        // is read.
        if (!block || block->end > extent)
            return channel;
    }
    return std::nullopt;
}

namespace {

std::string candidate(const std::string& label, std::uint64_t k)
{
    return k == 0 ? label : label + "_" + std::to_string(k);
}

} // namespace

// The search resumes where the last one for this label stopped. With "X" and "X_1" taken and told
// 1, clash hears of "X" only, refused is 2 and the name is "X_2".
distinct_names::chosen distinct_names::name(const std::string& label,
                                            const std::function<bool(const std::string&)>& taken,
                                            const std::function<void(const std::string&)>& clash,
                                            std::uint64_t told)
{
    std::uint64_t& first_unknown = first_unknown_[label];
    chosen result;
    // Names refused in earlier calls are reported again from memory, without asking taken.
    for (std::uint64_t k = 0; k < std::min(first_unknown, told); ++k)
        clash(candidate(label, k));
    result.refused = first_unknown;
    // Ends only when taken answers false.
    for (std::uint64_t k = first_unknown;; ++k)
    {
        std::string name = candidate(label, k);
        if (!taken(name))
        {
            // Asked again when the caller could not make the set after all.
            first_unknown = k;
            result.name = std::move(name);
            return result;
        }
        // The count started at first_unknown and so equals k here, which makes told limit both
        // loops together.
        if (result.refused < told)
            clash(name);
        ++result.refused;
    }
}

// A fresh distinct_names remembers nothing, so the search starts at the bare label, and the
// largest told reports every clash.
std::string distinct_name(const std::string& label, const std::function<bool(const std::string&)>& taken,
                          const std::function<void(const std::string&)>& clash)
{
    return distinct_names().name(label, taken, clash, std::numeric_limits<std::uint64_t>::max()).name;
}

} // namespace ostrana::data_modifier
