// The steps that the splitting callables (split-set, slice-set and the older set-split) share:
// reading and checking everything before the first write, then making one set per channel and
// writing the attributes of the sets and of the destination group.
#pragma once

#include "channel_selection.h"
#include "engine_session.h"

#include <ostrana/plugins/engine_arrays.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace ostrana::data_modifier {

// Everything a split needs, read from the arguments and the source set.
struct split_plan
{
    set_handle source = nullptr;
    std::string source_path;
    std::int64_t samples = 0;        // E2
    std::int64_t components = 0;     // E0
    std::int64_t channel_extent = 0; // E1
    std::vector<std::string> labels;
    std::vector<std::string> source_attributes;
    bool index_sets = true;
    std::string index_attribute;
    bool copy_to_group = true;
    std::string destination_path;
    std::vector<std::string> extra_group_attributes;
    attribute_split_map attribute_split;
    std::vector<std::uint64_t> channels;
    std::uint64_t stride = 1;
    std::uint64_t length = 1;
};

// Declares the twelve properties; the eighth, which chooses the channels, is the callable's own.
void declare_channel_split_properties(const engine_session& session, const char* channel_filter_declaration);

// Source set, labels, attribute lists, index attribute, destination path and extra group
// attributes, in that order, each failure with its message. labels_required: a source without
// the label attribute fails; otherwise it has no labels.
bool read_split_arguments(const engine_session& session, bool labels_required, split_plan& plan);

// Whether the set holds region references rather than values.
bool source_holds_references(const engine_session& session, set_handle set);

// A reference set cannot point at part of a set that itself holds references (the engine would
// reference the whole blocks), so the callables that make references refuse such a source.
bool refuse_source_of_references(const engine_session& session, const split_plan& plan);

// "SourceAttributesSplit" as pairs whose source attribute the source set has.
bool read_attribute_split(const engine_session& session, split_plan& plan);

// "Stride" and "Length".
bool read_channel_block(const engine_session& session, split_plan& plan);

// Leaves out, each with a warning, the channels whose label cannot name a set; then refuses a
// plan in which a channel's block runs past the source's channel axis.
bool check_channels(const engine_session& session, split_plan& plan);

// The destination group, created when missing; null, with a message, when it cannot be.
group_handle open_destination(const engine_session& session, const split_plan& plan);

// Whether the source's values can be read as float32 values: a source of texts cannot. Tells why,
// before anything is made, when they cannot.
bool check_source_readable(const engine_session& session, const split_plan& plan);

// The blocks of the plan's channels as float32 values, read for several channels at a time when
// they follow each other on the channel axis: the window read for a channel also covers the
// channels after it in the plan that lie ahead of it within window_values values, so that a plan
// of consecutive channels costs one read of the source per window rather than one per channel. A
// source of region references is read channel by channel, as a region of it designates.
class source_blocks
{
public:
    static constexpr std::uint64_t window_values = std::uint64_t(1) << 18;

    source_blocks(const engine_session& session, const split_plan& plan);

    // The block of the channel at that position of plan.channels, (E0, Length, E2) in row-major
    // order; zeros where the read failed.
    const std::vector<float>& block(std::size_t position);

    // No read of the source has failed so far.
    bool complete() const { return complete_; }

private:
    void read_window(std::size_t position);

    const engine_session& session_;
    const split_plan& plan_;
    bool by_window_ = false;
    bool complete_ = true;
    std::uint64_t window_first_ = 0; // channel-axis position of the window's first slice
    std::uint64_t window_slices_ = 0;
    std::vector<float> window_;
    std::vector<float> block_;
};

// The set of one channel: a float32 copy of its block holding the given samples, or without
// samples a reference to its block.
set_handle make_channel_set(const engine_session& session, const split_plan& plan, group_handle destination,
                            const std::string& name, std::uint64_t channel, const std::vector<float>* samples);

// The source attributes and, when asked, the index attribute on a new channel set.
void describe_channel_set(const engine_session& session, const split_plan& plan, set_handle set,
                          std::uint64_t channel);

// The values of one split attribute, read once from the source set for every channel set: the
// name the sets receive them under, their element type code (0 when a set attribute cannot hold
// them) and the values as the engine hands them (texts as char*).
struct split_attribute
{
    split_attribute(std::string destination, std::uint8_t type);

    std::string destination;
    std::uint8_t type;
    ostrana::plugins::owned_array values;
};

// The records own what the engine handed out, so they stay where they are made.
using split_attributes = std::deque<split_attribute>;

// Every split attribute of the plan, in the order of its map. One of no element type is told as
// the engine's split tells it, and gives nothing.
split_attributes read_split_attributes(const engine_session& session, const split_plan& plan);

// The set receives its channel's element of each split attribute (nothing beyond the values), so
// that a set is complete once made and need not be opened again.
void write_split_attributes(const engine_session& session, const split_attributes& attributes, set_handle set,
                            std::uint64_t channel);

// Destination group attributes.
void copy_source_attributes_to_group(const engine_session& session, const split_plan& plan, group_handle destination);
void write_sample_count(const engine_session& session, const split_plan& plan, group_handle destination);
void write_extra_group_attributes(const engine_session& session, const split_plan& plan, group_handle destination);

} // namespace ostrana::data_modifier
