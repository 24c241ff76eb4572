// Choosing the channels of a labelled 3-D set that the splitting callables make sets of, and the
// names of those sets. Plain functions over labels and numbers, so that they are tested without a
// store.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrana::data_modifier {

// Channels the channel axis and the labels both cover: min(extent, label count); 0 for a
// negative extent.
std::uint64_t usable_channels(std::int64_t channel_extent, std::size_t label_count);

// Without filter texts, channels 0 to usable - 1. Otherwise, for each text in turn, every channel
// below usable whose label is exactly that text, ascending; a text given twice selects its
// channels twice, and a text that matches no label selects nothing.
std::vector<std::uint64_t> channels_by_labels(const std::vector<std::string>& labels, std::uint64_t usable,
                                              const std::vector<std::string>& filter);

// Appends every channel j < usable whose value is exactly wanted, ascending (values beyond the
// list are never matched).
void append_matching_channels(std::vector<std::uint64_t>& channels, const std::vector<std::string>& values,
                              std::uint64_t usable, const std::string& wanted);

// Source attribute name to the name its per-channel values take on the new sets, in byte-wise
// order of the source names.
using attribute_split_map = std::map<std::string, std::string>;

// From a flat list of (source, destination) pairs of even length: the pairs whose source the
// set has (source_has), an empty destination meaning the source's own name; the first pair of a
// source wins.
attribute_split_map make_attribute_split_map(const std::vector<std::string>& pairs,
                                             const std::function<bool(const std::string&)>& source_has);

// Whether a label can name a set directly inside the destination group: a "/" would make nested
// groups, and "" and "." name no new link.
bool names_a_set(const std::string& label);

// The span [offset, end) of channel n's block on the channel axis; nullopt when it does not fit
// in 64 bits.
struct channel_block
{
    std::uint64_t offset = 0;
    std::uint64_t end = 0;
};
std::optional<channel_block> block_of(std::uint64_t channel, std::uint64_t stride, std::uint64_t length);

// The first channel of the list whose block ends past extent, if any.
std::optional<std::uint64_t> first_block_past_end(const std::vector<std::uint64_t>& channels, std::uint64_t stride,
                                                  std::uint64_t length, std::uint64_t extent);

// label, then label_1, label_2, ... : the first candidate that taken refuses; clash is told each
// refused candidate, in order.
std::string distinct_name(const std::string& label, const std::function<bool(const std::string&)>& taken,
                          const std::function<void(const std::string&)>& clash);

// The names of the sets one run makes, as distinct_name gives them. A run only adds names, so a
// candidate found taken stays taken: each label resumes at the candidate where its previous
// channel stopped, and n channels of one label cost about 2n probes instead of n * n / 2.
class distinct_names
{
public:
    struct chosen
    {
        std::string name;
        std::uint64_t refused = 0; // candidates taken before it
    };

    // clash is told the first `told` refused candidates, in order.
    chosen name(const std::string& label, const std::function<bool(const std::string&)>& taken,
                const std::function<void(const std::string&)>& clash, std::uint64_t told);

private:
    // Per label, the first candidate not known to be taken (0 is the label itself).
    std::unordered_map<std::string, std::uint64_t> first_unknown_;
};

} // namespace ostrana::data_modifier
