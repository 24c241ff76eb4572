// Channel lists from the parameters.
#include "channels.h"

#include <array>
#include <cmath>
#include <unordered_set>

namespace c3d {
namespace {

// Turns the parameters of a file into parallel lists for its points, analog channels and
// rotations, where entry i of each list in a result describes the same channel. The counts come
// from the file's layout, not from the length of the parameter lists, which fit_texts cuts or pads
// to match. Points also get a type and a unit, found by looking their finished labels up in the
// lists named here.
struct point_kind
{
    const char* type;
    const char* list;
    const char* unit;
};

// The order matters: points_of stops at the first list that holds a label, so one in both ANGLES
// and FORCES becomes an angle.
constexpr std::array<point_kind, 4> typed_kinds = {{
    {"angle", "ANGLES", "ANGLE_UNITS"},
    {"force", "FORCES", "FORCE_UNITS"},
    {"moment", "MOMENTS", "MOMENT_UNITS"},
    {"power", "POWERS", "POWER_UNITS"},
}};

// The trimmed entries of a list, looked up in constant time: every label is looked up in each.
std::unordered_set<std::string> trimmed_set(const std::vector<std::string>& texts)
{
    std::unordered_set<std::string> out;
    // Trimmed as fit_texts trims the labels, so padding on either side cannot make a lookup miss.
    for (const auto& t : texts)
        out.insert(trim(t));
    return out;
}

} // namespace

std::vector<std::string> fit_texts(const std::vector<std::string>& texts, std::size_t count, bool name_blanks)
{
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        std::string t = i < texts.size() ? trim(texts[i]) : std::string();
        // The number is the channel's position from 1, not a count of blanks: "LASI", "" with
        // count 3 gives "LASI", "uname*2", "uname*3".
        if (t.empty() && name_blanks)
            t = "uname*" + std::to_string(i + 1);
        out.push_back(std::move(t));
    }
    return out;
}

point_channels points_of(const file& f)
{
    const parameter_set& ps = f.parameters;
    const std::size_t count = f.layout.points;
    point_channels out;
    out.labels = fit_texts(ps.merged_texts("POINT", "LABELS"), count, true);
    out.descriptions = fit_texts(ps.merged_texts("POINT", "DESCRIPTIONS"), count, false);
    std::array<std::unordered_set<std::string>, typed_kinds.size()> listed;
    for (std::size_t k = 0; k < typed_kinds.size(); ++k)
        listed[k] = trimmed_set(ps.merged_texts("POINT", typed_kinds[k].list));
    const std::string marker_unit = ps.text("POINT", "UNITS");
    for (const auto& label : out.labels)
    {
        // A label found in none of the typed lists keeps these defaults.
        std::string type = "marker";
        std::string unit = marker_unit;
        for (std::size_t k = 0; k < typed_kinds.size(); ++k)
            if (listed[k].contains(label))
            {
                type = typed_kinds[k].type;
                unit = ps.text("POINT", typed_kinds[k].unit);
                break;
            }
        out.types.push_back(type);
        out.units.push_back(unit);
    }
    return out;
}

analog_channels analogs_of(const file& f)
{
    const parameter_set& ps = f.parameters;
    const data_layout& l = f.layout;
    const std::size_t count = l.analogs;
    analog_channels out;
    out.labels = fit_texts(ps.merged_texts("ANALOG", "LABELS"), count, true);
    out.descriptions = fit_texts(ps.merged_texts("ANALOG", "DESCRIPTIONS"), count, false);
    out.units = fit_texts(ps.merged_texts("ANALOG", "UNITS"), count, false);
    const std::vector<double> gains = ps.merged_numbers("ANALOG", "GAIN");
    for (std::size_t i = 0; i < count; ++i)
    {
        const double g = i < gains.size() ? gains[i] : 0.0;
        // A missing gain, or one outside 0 to 5, becomes 0, and fractions are cut, so 2.7 gives 2.
        // NaN fails the comparison and never reaches the cast.
        out.gains.push_back(g >= 0 && g <= 5 ? static_cast<std::int32_t>(g) : 0);
        // Read without a bounds check: the layout must hold a scale and an offset for each of its
        // analog channels.
        out.scales.push_back(static_cast<float>(l.analog_scales[i]));
        out.offsets.push_back(static_cast<float>(l.analog_offsets[i]));
    }
    return out;
}

rotation_channels rotations_of(const file& f)
{
    const parameter_set& ps = f.parameters;
    rotation_channels out;
    out.labels = fit_texts(ps.merged_texts("ROTATION", "LABELS"), f.layout.rotations, true);
    out.descriptions = fit_texts(ps.merged_texts("ROTATION", "DESCRIPTIONS"), f.layout.rotations, false);
    return out;
}

} // namespace c3d
