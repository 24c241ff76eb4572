// The per-channel lists of points, analog channels and rotations, from the parameters (rules in
// layout.h).
#pragma once

#include "file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace c3d {

struct point_channels
{
    std::vector<std::string> labels;
    std::vector<std::string> descriptions;
    std::vector<std::string> types;
    std::vector<std::string> units;
};

struct analog_channels
{
    std::vector<std::string> labels;
    std::vector<std::string> descriptions;
    std::vector<std::string> units;
    std::vector<std::int32_t> gains;
    std::vector<float> scales;
    std::vector<float> offsets;
};

struct rotation_channels
{
    std::vector<std::string> labels;
    std::vector<std::string> descriptions;
};

point_channels points_of(const file& f);
analog_channels analogs_of(const file& f);
rotation_channels rotations_of(const file& f);

// count trimmed texts of the list (missing ones ""), blank ones named "uname*<n>" when name_blanks.
std::vector<std::string> fit_texts(const std::vector<std::string>& texts, std::size_t count, bool name_blanks);

} // namespace c3d
