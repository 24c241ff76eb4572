// Force platform geometry and wrenches from C3D parameters and channels (rules in layout.h): the
// platform frame from its corners, the origin's sign, and the force and moment at the platform's
// own origin for each platform type.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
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

// The analog channels as the numbers of FORCE_PLATFORM:CHANNEL find them, indexed in one pass.
// Number n (from 1) names the set a read made for entry n of ANALOG:LABELS (set_names, the
// channel_set_names of the labels), wherever relabels moved it: the channel whose original name is
// the entry's name. In an acquisition whose read gave every channel it made its original name
// (the analog group's "KeepsOriginalNames"), a channel without one was made after the read and is
// no entry's; elsewhere (stores of earlier versions, acquisitions made from nothing) the entry's is
// else the one of that name without an original name. So a channel relabelled onto the name of a
// removed one stays itself, and removing or appending other channels changes nothing. Should two
// channels carry one original name, the first in channel order (ascending "RelativeSetIndex") is
// the entry's: a channel appended after the read comes after the read's.
class platform_channel_index
{
public:
    // channels in channel order; by_own_name: whether a channel without an original name is found
    // by its own name.
    platform_channel_index(const std::vector<channel_identity>& channels, bool by_own_name);

    // The position in channels of the set the read named set_name; nullopt when it is not there
    // (removed, or never read).
    std::optional<std::size_t> find(const std::string& set_name) const;
    // The same for channel number `number` of ANALOG:LABELS; nullopt for a number outside 1 to
    // the labels' count.
    std::optional<std::size_t> find(const std::vector<std::string>& set_names, std::int64_t number) const;

private:
    std::unordered_map<std::string, std::size_t> by_original_name_;
    std::unordered_map<std::string, std::size_t> by_name_;
};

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
