// The C++ types of the numeric element type codes, so that a callable can read, change and write
// a set's values in the set's own type, where a trip through float32 would round large integers
// and float64 values.
#pragma once

#include "engine_tables.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace ostrana::signal {

// Calls visit with a value of the C++ type of a numeric element type code: the eight integer
// types and the two floating-point ones. False for any other code (booleans, texts, 0).
template <typename Visit>
bool with_numeric_type(std::uint8_t code, Visit&& visit)
{
    switch (code)
    {
    case OSTRANA_ELEMENT_INT8: visit(std::int8_t{}); return true;
    case OSTRANA_ELEMENT_UINT8: visit(std::uint8_t{}); return true;
    case OSTRANA_ELEMENT_INT16: visit(std::int16_t{}); return true;
    case OSTRANA_ELEMENT_UINT16: visit(std::uint16_t{}); return true;
    case OSTRANA_ELEMENT_INT32: visit(std::int32_t{}); return true;
    case OSTRANA_ELEMENT_UINT32: visit(std::uint32_t{}); return true;
    case OSTRANA_ELEMENT_INT64: visit(std::int64_t{}); return true;
    case OSTRANA_ELEMENT_UINT64: visit(std::uint64_t{}); return true;
    case OSTRANA_ELEMENT_FLOAT32: visit(float{}); return true;
    case OSTRANA_ELEMENT_FLOAT64: visit(double{}); return true;
    default: return false;
    }
}

// The element type code of a numeric C++ type.
template <typename T>
constexpr std::uint8_t element_code()
{
    if constexpr (std::is_same_v<T, std::int8_t>)
        return OSTRANA_ELEMENT_INT8;
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        return OSTRANA_ELEMENT_UINT8;
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return OSTRANA_ELEMENT_INT16;
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return OSTRANA_ELEMENT_UINT16;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return OSTRANA_ELEMENT_INT32;
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return OSTRANA_ELEMENT_UINT32;
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return OSTRANA_ELEMENT_INT64;
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return OSTRANA_ELEMENT_UINT64;
    else if constexpr (std::is_same_v<T, float>)
        return OSTRANA_ELEMENT_FLOAT32;
    else
    {
        static_assert(std::is_same_v<T, double>, "a numeric element type");
        return OSTRANA_ELEMENT_FLOAT64;
    }
}

// The size in bytes of one value of a numeric element type code; 0 for any other code.
inline std::size_t numeric_size(std::uint8_t code)
{
    std::size_t size = 0;
    with_numeric_type(code, [&]<typename T>(T) { size = sizeof(T); });
    return size;
}

// The name of a numeric element type code in messages ("int8" .. "uint64", "float32",
// "float64"); empty for others.
const char* element_type_name(std::uint8_t code);

// The text of a whole number, for messages: it may lie beyond the 64-bit range of printf.
std::string whole_number_text(__int128 value);

} // namespace ostrana::signal
