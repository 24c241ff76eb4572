// Channel choice and set naming of the splitting callables.
#include "channel_selection.h"

#include <algorithm>

namespace ostrana::data_modifier {

std::uint64_t usable_channels(std::int64_t channel_extent, std::size_t label_count)
{
    if (channel_extent <= 0)
        return 0;
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(channel_extent), label_count);
}

void append_matching_channels(std::vector<std::uint64_t>& channels, const std::vector<std::string>& values,
                              std::uint64_t usable, const std::string& wanted)
{
    const std::uint64_t end = std::min<std::uint64_t>(usable, values.size());
    for (std::uint64_t j = 0; j < end; ++j)
        if (values[j] == wanted)
            channels.push_back(j);
}

std::vector<std::uint64_t> channels_by_labels(const std::vector<std::string>& labels, std::uint64_t usable,
                                              const std::vector<std::string>& filter)
{
    std::vector<std::uint64_t> channels;
    if (filter.empty())
    {
        const std::uint64_t end = std::min<std::uint64_t>(usable, labels.size());
        for (std::uint64_t j = 0; j < end; ++j)
            channels.push_back(j);
        return channels;
    }
    for (const std::string& wanted : filter)
        append_matching_channels(channels, labels, usable, wanted);
    return channels;
}

attribute_split_map make_attribute_split_map(const std::vector<std::string>& pairs,
                                             const std::function<bool(const std::string&)>& source_has)
{
    attribute_split_map map;
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
    {
        const std::string& source = pairs[i];
        if (map.contains(source) || !source_has(source))
            continue;
        map.emplace(source, pairs[i + 1].empty() ? source : pairs[i + 1]);
    }
    return map;
}

bool names_a_set(const std::string& label)
{
    return !label.empty() && label != "." && label.find('/') == std::string::npos;
}

std::optional<channel_block> block_of(std::uint64_t channel, std::uint64_t stride, std::uint64_t length)
{
    channel_block block;
    if (__builtin_mul_overflow(channel, stride, &block.offset) ||
        __builtin_add_overflow(block.offset, length, &block.end))
        return std::nullopt;
    return block;
}

std::optional<std::uint64_t> first_block_past_end(const std::vector<std::uint64_t>& channels, std::uint64_t stride,
                                                  std::uint64_t length, std::uint64_t extent)
{
    for (const std::uint64_t channel : channels)
    {
        const std::optional<channel_block> block = block_of(channel, stride, length);
        if (!block || block->end > extent)
            return channel;
    }
    return std::nullopt;
}

std::string distinct_name(const std::string& label, const std::function<bool(const std::string&)>& taken,
                          const std::function<void(const std::string&)>& clash)
{
    std::string name = label;
    for (std::uint64_t k = 1; taken(name); ++k)
    {
        clash(name);
        name = label + "_" + std::to_string(k);
    }
    return name;
}

} // namespace ostrana::data_modifier
