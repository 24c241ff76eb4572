// Location texts of the ground reaction wrench.
#include <ostrana/classical_mechanics/wrench_location.h>

#include <array>
#include <cctype>

namespace ostrana::classical_mechanics {
namespace {

// Recognises the accepted spellings of a wrench location and reduces them to one enumerator and
// one short name. parse_wrench_location compares exactly, so lower case text matches only after
// passing through upper_case.
struct location_names
{
    wrench_location location;
    const char* canonical;
    std::array<const char*, 3> accepted;
};

// In matching order: the first entry that accepts the text wins.
constexpr std::array<location_names, 4> names {{
    {wrench_location::point_of_application, "POA", {"POA", "POINT-OF-APPLICATION", "POINTOFAPPLICATION"}},
    {wrench_location::centre_of_pressure, "COP", {"COP", "CENTRE-OF-PRESSURE", "CENTREOFPRESSURE"}},
    {wrench_location::surface_origin, "SO", {"SO", "SURFACE-ORIGIN", "SURFACEORIGIN"}},
    {wrench_location::hardware_origin, "HO", {"HO", "HARDWARE-ORIGIN", "HARDWAREORIGIN"}},
}};

} // namespace

std::string upper_case(std::string_view text)
{
    std::string out(text);
    // std::toupper is undefined for negative values other than EOF, which a signed char can hold,
    // hence the cast to unsigned char first.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool parse_wrench_location(std::string& text, wrench_location& location)
{
    // On a match text itself is rewritten: "CENTRE-OF-PRESSURE" becomes "COP". Without one, text
    // and location keep their values.
    for (const location_names& entry : names)
        for (const char* accepted : entry.accepted)
            if (text == accepted)
            {
                location = entry.location;
                text = entry.canonical;
                return true;
            }
    return false;
}

} // namespace ostrana::classical_mechanics
