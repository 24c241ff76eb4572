// Byte layouts and number formats of the binary device tables: how one typed value becomes the
// bytes that go to the device and back. Value bytes are numbered from the least significant.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace ostrana::engine {

using device_byte = unsigned char;

enum class byte_order
{
    little,
    big,
    // 16-bit words, the most significant word first, each word low byte first (VAX/DEC files).
    vax_words,
};

// The order the host keeps values in memory; the native tables copy those bytes unchanged.
constexpr byte_order native_order = std::endian::native == std::endian::little ? byte_order::little : byte_order::big;

template <std::size_t Width>
using unsigned_of = std::conditional_t<
    Width == 1, std::uint8_t,
    std::conditional_t<Width == 2, std::uint16_t, std::conditional_t<Width == 4, std::uint32_t, std::uint64_t>>>;

// Device position of value byte k (0 = least significant) in a value of Width bytes.
template <byte_order Order, std::size_t Width>
constexpr std::size_t device_position(std::size_t k)
{
    if constexpr (Order == byte_order::little || Width == 1)
        return k;
    else if constexpr (Order == byte_order::big)
        return Width - 1 - k;
    else
        return (Width - 2 - (k & ~std::size_t{1})) + (k & 1); // word (Width/2 - 1 - k/2), same byte in it
}

template <byte_order Order, typename Bits>
void lay_out(Bits bits, device_byte* device)
{
    for (std::size_t k = 0; k < sizeof(Bits); ++k)
        device[device_position<Order, sizeof(Bits)>(k)] = static_cast<device_byte>(bits >> (8 * k));
}

template <byte_order Order, typename Bits>
Bits gather(const device_byte* device)
{
    Bits bits = 0;
    for (std::size_t k = 0; k < sizeof(Bits); ++k)
        bits = static_cast<Bits>(bits | static_cast<Bits>(Bits{device[device_position<Order, sizeof(Bits)>(k)]} << (8 * k)));
    return bits;
}

// VAX F-floating from and to the bits of an IEEE single. The two formats share their layout up
// to the exponent bias (128 against 127) and the weight of the hidden bit (one half against one),
// so the conversion steps the high byte (sign and seven exponent bits) by one, that is the
// exponent by two. The step is taken modulo 256 and skipped for a zero high byte, which keeps
// the byte trick files of this format were written with: values outside the F range come out
// wrapped rather than refused. Reading, exponent 0 with the sign clear is zero whatever the
// fraction bits (a VAX zero need not clear them).
constexpr std::uint32_t to_f_floating(std::uint32_t ieee)
{
    const std::uint32_t high = ieee >> 24;
    const std::uint32_t stepped = high == 0 ? 0 : (high + 1) & 0xFF;
    return (ieee & 0x00FFFFFF) | (stepped << 24);
}

constexpr std::uint32_t from_f_floating(std::uint32_t vax)
{
    if ((vax & 0xFF800000) == 0)
        return 0;
    const std::uint32_t high = vax >> 24;
    const std::uint32_t stepped = high == 0 ? 0 : high - 1;
    return (vax & 0x00FFFFFF) | (stepped << 24);
}

// VAX G-floating, the 64-bit format of the VAX tables: a sign, an 11-bit exponent biased by 1024
// and 52 fraction bits behind a hidden bit of weight one half, laid out (as a 64-bit value) like
// an IEEE double. It has the precision of a double and nearly its range: magnitudes from 2^-1024
// up to, not including, 2^1023. Exponent zero is zero when the sign is clear (whatever the
// fraction) and the reserved operand when it is set.
namespace g_floating {

constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << 52) - 1;
constexpr int bias = 1024;
constexpr int max_exponent = 2047;
constexpr std::uint64_t reserved_operand = sign_bit;

// Zeros of either sign give true zero (the format has no negative zero); magnitudes below 2^-1024
// become zero, as a VAX does on underflow; infinities, NaNs and magnitudes of 2^1023 and more
// give the reserved operand, the VAX's mark for a value that is not a number.
inline std::uint64_t from_double(double value)
{
    if (value == 0.0)
        return 0;
    if (!std::isfinite(value))
        return reserved_operand;
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent); // in [0.5, 1), the VAX convention
    const int biased = exponent + bias;
    if (biased > max_exponent)
        return reserved_operand;
    if (biased < 1)
        return 0;
    // Exact: a double carries at most 53 significant bits.
    const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    return (std::signbit(value) ? sign_bit : 0) | (static_cast<std::uint64_t>(biased) << 52) |
           (significand & fraction_mask);
}

// The reserved operand reads as a quiet NaN. Exponents 1 and 2 lie below the smallest normal
// double and come back as correctly rounded subnormals; every other value is exact.
inline double to_double(std::uint64_t bits)
{
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const bool negative = (bits & sign_bit) != 0;
    if (biased == 0)
        return negative ? std::numeric_limits<double>::quiet_NaN() : 0.0;
    const auto significand = static_cast<double>((bits & fraction_mask) | (std::uint64_t{1} << 52));
    const double magnitude = std::ldexp(significand, biased - bias - 53);
    return negative ? -magnitude : magnitude;
}

} // namespace g_floating

enum class number_format
{
    plain,      // integers in two's complement, IEEE 754 floating point
    f_floating, // float32 as VAX F-floating
    g_floating, // float64 as VAX G-floating
};

// One value type in one byte order and number format.
template <typename T, byte_order Order, number_format Format = number_format::plain>
struct codec
{
    using value_type = T;
    using bits_type = unsigned_of<sizeof(T)>;
    static constexpr std::size_t width = sizeof(T);

    static void encode(T value, device_byte* device) { lay_out<Order>(to_bits(value), device); }
    static T decode(const device_byte* device) { return from_bits(gather<Order, bits_type>(device)); }

private:
    static bits_type to_bits(T value)
    {
        if constexpr (Format == number_format::f_floating)
            return to_f_floating(std::bit_cast<bits_type>(value));
        else if constexpr (Format == number_format::g_floating)
            return g_floating::from_double(value);
        else if constexpr (std::is_floating_point_v<T>)
            return std::bit_cast<bits_type>(value);
        else
            return static_cast<bits_type>(value);
    }

    static T from_bits(bits_type bits)
    {
        if constexpr (Format == number_format::f_floating)
            return std::bit_cast<T>(from_f_floating(bits));
        else if constexpr (Format == number_format::g_floating)
            return g_floating::to_double(bits);
        else if constexpr (std::is_floating_point_v<T>)
            return std::bit_cast<T>(bits);
        else if constexpr (std::is_same_v<T, bool>)
            return bits != 0; // a bool that held another value than 0 or 1 would be undefined
        else
            return static_cast<T>(bits);
    }
};

} // namespace ostrana::engine
