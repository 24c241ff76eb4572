// Parsing of the vertical axis texts.
#include <ostrana/classical_mechanics/vertical_axis.h>

namespace ostrana::classical_mechanics {

// Turns a sign followed by an upper case X, Y or Z into a signed unit vector, and any other text
// into none: "-Y" puts -1 at index 1.
std::optional<std::array<float, 3>> parse_vertical_axis(std::string_view text)
{
    if (text.size() != 2 || (text[0] != '+' && text[0] != '-') || text[1] < 'X' || text[1] > 'Z')
        return std::nullopt;
    const float sign = text[0] == '+' ? 1.0f : -1.0f;
    std::array<float, 3> axis {sign * 0.0f, sign * 0.0f, sign * 0.0f};
    axis[static_cast<std::size_t>(text[1] - 'X')] = sign;
    return axis;
}

} // namespace ostrana::classical_mechanics
