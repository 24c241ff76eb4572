// Where a ground reaction wrench is expressed, and the texts that name those places.
#pragma once

#include <string>
#include <string_view>

namespace ostrana::classical_mechanics {

enum class wrench_location
{
    centre_of_pressure,   // "COP"
    point_of_application, // "POA"
    surface_origin,       // "SO"
    hardware_origin,      // "HO"
};

// The text with every character passed through the C library's toupper.
std::string upper_case(std::string_view text);

// Parses an upper-case location text ("POA", "POINT-OF-APPLICATION", "POINTOFAPPLICATION", and
// likewise for COP with CENTRE, SO and HO). On success sets location, replaces text by the
// canonical short text and answers true; otherwise changes nothing.
bool parse_wrench_location(std::string& text, wrench_location& location);

} // namespace ostrana::classical_mechanics
