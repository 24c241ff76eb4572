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

// The analog channel that channel number `number` (from 1) of FORCE_PLATFORM:CHANNEL names:
// entry number - 1 of labels (ANALOG:LABELS, trimmed) is the k-th entry of its label, and the
// channel is the k-th of that label in channel_labels (the channels' labels, in their order), so
// that a channel missing before it (left out by a read, removed) does not hand the platform
// another one. Its position in channel_labels; nullopt without such a channel.
std::optional<std::size_t> platform_channel_position(const std::vector<std::string>& labels, std::int64_t number,
                                                     const std::vector<std::string>& channel_labels);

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
