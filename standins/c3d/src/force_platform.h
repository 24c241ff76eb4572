// Force platform geometry and wrenches from C3D parameters and channels (rules in layout.h): the
// platform frame from its corners, the origin's sign, and the force and moment at the platform's
// own origin for each platform type.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace c3d {

using vector3 = std::array<double, 3>;

// The file's corners of one platform: corner k (0..3) coordinate i at 3 k + i.
using platform_corners = std::array<double, 12>;

struct platform_frame
{
    // Platform frame to laboratory: rotation (columns are the platform axes) and translation,
    // row by row as a 4 x 4 homogeneous matrix.
    std::array<double, 16> transform{};
    // The surface origin in the platform frame.
    vector3 surface_origin{};
};

// ORIGIN with the legacy sign mended: all three components negated when z > 0 (types 1, 2, 4), only
// z for type 3, whose x and y are sensor offsets.
vector3 mended_origin(const vector3& origin, int type);

// The frame of a platform of the type; nullopt when the corners span no plane.
std::optional<platform_frame> frame_of(const platform_corners& corners, const vector3& origin, int type);

// Channels a platform type needs: 6, or 8 for type 3; 0 for a type this plug-in does not know.
int channels_of_type(int type);

// The names a read gives the channel sets of the analog channels ANALOG:LABELS lists, in label
// order: the label as the import fits it (trimmed, "uname*<n>" for a blank one of channel n), or
// the first free of label_1, label_2, ... when an earlier channel holds it, as the analog split
// names them.
std::vector<std::string> channel_set_names(const std::vector<std::string>& labels);

// An analog channel set as the platform channels find it: its name and, once a relabel moved it to
// another name, the name its set had before ("OriginalName", kept through further relabels).
struct channel_identity
{
    std::string name;
    std::optional<std::string> original_name;
};

// The analog channel that channel number `number` (from 1) of FORCE_PLATFORM:CHANNEL names: the
// set a read made for that entry (set_names, the channel_set_names of ANALOG:LABELS), wherever a
// relabel moved it. That is the channel whose original name is the entry's name, else the one of
// that name without an original name: a channel relabelled onto the name of a removed one stays
// itself, and removing or appending other channels changes nothing. Its position in channels;
// nullopt when the entry's channel is not there (removed, or never read).
std::optional<std::size_t> platform_channel_position(const std::vector<std::string>& set_names, std::int64_t number,
                                                     const std::vector<channel_identity>& channels);

// Force and moment at the platform's origin in its frame, each [3][N] (component runs). signals
// holds channels_of_type(type) runs of N values; calibration is the 6 x 6 matrix of type 4, row by
// row (ignored by the other types). origin is mended.
struct platform_wrench
{
    std::vector<float> force;
    std::vector<float> moment;
};
platform_wrench wrench_of(int type, const std::vector<std::vector<float>>& signals, const vector3& origin,
                          const std::array<double, 36>& calibration);

} // namespace c3d
