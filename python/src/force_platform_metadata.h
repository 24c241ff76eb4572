// The force-platform metadata of an acquisition as the rebuild and the force-platform getters
// read it: the platform count, the per-platform parameters CHANNEL, CORNERS, ORIGIN and TYPE,
// and the analog labels CHANNEL numbers refer to, with the check that a platform's metadata is
// complete before anything reads it.
#pragma once

#include <ostrana/data_group.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qvt {

// One FORCE_PLATFORM parameter as the C3D import stores it: attribute element [i][j]...[p] is
// parameter element (i, j, ..., p), the last index naming the platform. Element b of platform
// p's block (b counted row-major over the block's dimensions) is at b * columns + p.
template <typename T>
class platform_parameter
{
public:
    platform_parameter() = default;
    // The attribute name of group, read as T. block_rank is the rank of one platform's block
    // (CORNERS 2, ORIGIN and CHANNEL 1, TYPE 0); an attribute of exactly that rank is one
    // platform's block. block_size, when not 0, is the size a block must have (12 for CORNERS).
    // A missing attribute, or one of another rank or block size, holds no platform.
    platform_parameter(const ostrana::data_group& group, const std::string& name, int block_rank,
                       std::int64_t block_size = 0);

    // Whether platform p (from 0) has its whole block.
    bool holds(std::int64_t p) const { return p >= 0 && p < columns_; }
    // The number of values in one platform's block (CHANNEL: the channels per platform).
    std::int64_t block() const { return block_; }
    T at(std::int64_t b, std::int64_t p) const { return values_[static_cast<std::size_t>(b * columns_ + p)]; }

private:
    std::vector<T> values_;
    std::int64_t block_ = 0;
    std::int64_t columns_ = 0;
};

// The analog channels as the force platforms find them, from one pass over the channels' names
// that opens only the channels that carry "OriginalName": by the name the read gave a channel's
// set (a name of split_channel_names), which the read writes in "OriginalName" and a relabel keeps.
// A channel that carries "OriginalName" is found by it alone, so that one relabelled onto the name
// of a removed channel does not stand in for it; channels removed or appended leave the others
// where they are. A channel without it is found by its own name only in an analog group without
// "KeepsOriginalNames" (stores of earlier versions, acquisitions made from nothing): where the
// read marked its channels, one made after it is never a platform's. Should two channels carry
// one "OriginalName", the one of lower "RelativeSetIndex" is found (those without one after, each
// in name order), as the C3D plug-in's detection and export find it: a channel appended after the
// read comes after the read's.
class platform_channel_finder
{
public:
    // The channels of the analog group; none for an invalid group.
    explicit platform_channel_finder(const ostrana::data_group& analogs);

    // The channel the read named name; nullopt when the acquisition no longer has it.
    std::optional<ostrana::data_set> find(const std::string& name) const;

    // The names of every channel, in name order, and of those that carried the platform tag
    // "DevicesIndex" when the finder looked.
    const std::vector<std::string>& names() const { return names_; }
    const std::vector<std::string>& tagged() const { return tagged_; }
    // The channel set of that name, opened once.
    ostrana::data_set channel(const std::string& name) const;

private:
    ostrana::data_group analogs_;
    std::vector<std::string> names_;
    std::vector<std::string> tagged_;
    // Whether a channel without "OriginalName" is found by its own name.
    bool by_own_name_ = true;
    // Original name -> the name of the set that keeps it; the names without one.
    std::unordered_map<std::string, std::string> by_original_name_;
    std::unordered_set<std::string> unmoved_;
    mutable std::unordered_map<std::string, ostrana::data_set> opened_;
};

// Platform p's channels, one per channel its type uses, in CHANNEL's order; or, when an entry's
// channel is missing, which one, in a sentence (sets then empty).
struct platform_channels
{
    std::vector<ostrana::data_set> sets;
    std::optional<std::string> missing;
};

struct force_platform_metadata
{
    // "USED"; 0 when missing or negative.
    std::int32_t count = 0;
    platform_parameter<std::int32_t> channels;
    platform_parameter<float> corners;
    platform_parameter<float> origins;
    platform_parameter<float> types;
    // "Format/Metadata/ANALOG" "LABELS" and its continuations "LABELS2", "LABELS3", ... (files of
    // more than 255 channels), blanks trimmed and made distinct as the analog split names its
    // channel sets: a label already taken gets "_1", "_2", ... (the first free one).
    std::vector<std::string> channel_set_names;
    // The same labels, blanks trimmed only, as messages name them.
    std::vector<std::string> channel_labels;

    // The channels platform p's TYPE uses, the first ones of its CHANNEL block (the rest is
    // padding): 6 for the types 1, 2 and 4, 8 for type 3, 0 for any other type.
    std::int64_t used_channels(std::int32_t p) const;

    // Why platform p (from 0) cannot be built, in a sentence; nullopt when its CHANNEL, CORNERS,
    // ORIGIN and TYPE hold its values, its type is 1 to 4 and every channel number its type uses
    // names an analog label.
    std::optional<std::string> problem(std::int32_t p) const;

    // The channels of platform p, a platform without problem(), found by the name the read gave
    // each entry's channel.
    platform_channels channels_of(std::int32_t p, const platform_channel_finder& finder) const;
};

// Reads the metadata under the acquisition's root group; missing groups and attributes read as
// holding nothing.
force_platform_metadata read_force_platform_metadata(const ostrana::data_group& root);

// The channel set names a read gives the labels, in label order: leading and trailing blanks
// removed (a blank label of channel n is "uname*<n>", as the C3D import names it), then each name
// already given replaced by the name followed by "_" and the smallest number from 1 that makes it
// new (the analog split's rule).
std::vector<std::string> split_channel_names(const std::vector<std::string>& labels);

} // namespace qvt
