// Exact passage from doubles to the integer element types: the whole number nearest to a double
// (halves to the even neighbour, as numpy.rint rounds) and whether an integer type holds it, so
// that a value computed in double is written into an integer set rounded, never cut or clipped.
#pragma once

#include <concepts>
#include <limits>
#include <optional>

namespace ostrana::signal {

// An integer element type: the C++ integers other than bool.
template <typename T>
concept whole_number_type = std::integral<T> && !std::same_as<T, bool>;

// The whole number nearest to value, a half going to the even neighbour, whatever the
// floating-point rounding mode; none for NaN, infinities and magnitudes of 2^126 or more (so that
// any 64-bit value can still be added to the result).
std::optional<__int128> nearest_whole_number(double value);

// The whole number as T, when T holds it.
template <whole_number_type T>
std::optional<T> whole_number_as(__int128 value)
{
    if (value < static_cast<__int128>(std::numeric_limits<T>::min()) ||
        value > static_cast<__int128>(std::numeric_limits<T>::max()))
        return std::nullopt;
    return static_cast<T>(value);
}

// The value of T nearest to value; none when T does not hold that whole number.
template <whole_number_type T>
std::optional<T> nearest_integer(double value)
{
    const std::optional<__int128> whole = nearest_whole_number(value);
    return whole ? whole_number_as<T>(*whole) : std::nullopt;
}

} // namespace ostrana::signal
