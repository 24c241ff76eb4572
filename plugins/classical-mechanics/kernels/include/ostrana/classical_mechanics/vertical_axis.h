// The laboratory's vertical axis as the callables name it: "+X", "-X", "+Y", "-Y", "+Z" or "-Z".
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace ostrana::classical_mechanics {

// The signed unit vector of the text ("-Y" gives (-0, -1, -0)); none unless the text is exactly
// a sign and an upper-case axis letter.
std::optional<std::array<float, 3>> parse_vertical_axis(std::string_view text);

} // namespace ostrana::classical_mechanics
