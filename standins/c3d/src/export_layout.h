// What an export takes from the store: the channel groups the Python module lays out (point
// groups and "AnalogsExport"), "Format/Header", the event sets of "Format/Events" and whether
// there are rotations (rules in layout.h). Nothing of the raw sets "Format/Data/Points" and
// "Format/Data/Analogs" is read: the module edits the channel groups, not them. Values stay in
// the store; the channels name their sets, which a frame_source reads slab by slab.
#pragma once

#include "engine.h"
#include "force_platform.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace c3d {

// Point kinds in the order of the point groups: each group holds the points of one kind.
enum class point_kind : std::uint8_t
{
    angle,
    force,
    marker,
    moment,
    power,
};

struct export_channel
{
    std::string label;
    std::string description;
    std::string unit;
    set_handle set = nullptr;
    // Samples the set holds along its last dimension.
    std::uint64_t samples = 0;
    point_kind kind = point_kind::marker; // points only
    std::int32_t gain = 0;                // analog channels only
    // Analog channels: what FORCE_PLATFORM:CHANNEL finds the channel by.
    channel_identity identity;
};

struct export_event
{
    std::string context;
    std::string label;
    std::string subject;
    std::string description;
    float time = 0;
    std::int32_t icon = -1; // -1: none
};

struct export_layout
{
    // Points: every channel of the five point groups, in ascending "RelativeSetIndex".
    std::vector<export_channel> points;
    // By kind (in kind order): whether the kind's group carries "UnitParameterSet", the kind's
    // unit parameter being a value the user set.
    std::array<bool, 5> unit_parameter_set{};
    double point_rate = 0;
    std::uint64_t frames = 0;
    std::int64_t first_frame = 1;

    // Analog channels of "AnalogsExport", in ascending "RelativeSetIndex".
    std::vector<export_channel> analogs;
    // Whether FORCE_PLATFORM:CHANNEL finds an analog channel without "OriginalName" by its own
    // name: not when the group says the read gave every channel it made one.
    bool analogs_found_by_own_name = true;
    double analog_rate = 0;
    std::uint32_t analog_ratio = 0; // analog samples per point frame

    std::int32_t max_interpolation_gap = 0;
    // Every event of the event sets, by time (NaN last).
    std::vector<export_event> events;

    // Whether the acquisition holds rotations (which the file does not get): the import's set
    // Format/Data/Rotations, or a segment group of Format/Data/Skeleton/Segments with poses.
    bool holds_rotations = false;
};

// Throws c3d::failure when the layout cannot become a C3D file (a channel of another shape, a
// missing point group, an analog ratio that does not fit the samples).
export_layout read_export_layout(engine& e);

// The point group of each kind, in kind order.
const char* point_group_name(point_kind kind);

} // namespace c3d
