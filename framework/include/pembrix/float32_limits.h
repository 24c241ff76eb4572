// The float64 numbers that a float32 keeps: each finite one below FLT_MAX plus half a unit in the
// last place takes the nearest float32, as IEEE 754 rounding gives it; from there on it would
// become an infinity. Header-only and free of the framework's libraries, so that the store, the
// Python module and plug-ins that link none of them draw the line in the same place.
#pragma once

#include <cmath>
#include <limits>

namespace pembrix {

// FLT_MAX plus half a unit in the last place (2^128 - 2^103): finite values of a smaller
// magnitude round to a finite float32, the others to an infinity.
inline constexpr double float32_rounding_limit = 0x1.ffffffp+127;

// Whether a number is finite and rounds to a finite float32 (NaN and the infinities do not).
constexpr bool rounds_to_finite_float32(double value) noexcept
{
    return value > -float32_rounding_limit && value < float32_rounding_limit;
}

// The nearest float32 (ties to even); an infinity at the limit and beyond; NaN stays NaN. A C++
// conversion of a value beyond the float32 range is left undefined by the language: the
// infinities are given here instead.
inline float nearest_float32(double value) noexcept
{
    if (rounds_to_finite_float32(value) || std::isnan(value))
        return static_cast<float>(value);
    constexpr float infinity = std::numeric_limits<float>::infinity();
    return value < 0.0 ? -infinity : infinity;
}

} // namespace pembrix
