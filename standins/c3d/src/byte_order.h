// The numbers of a C3D file in the representation of its processor type: Intel (little-endian),
// DEC (little-endian integers, VAX F-floating reals) and MIPS (big-endian). The conversions are
// those of the engine's binary device tables 1, 3 and 2; the reader decodes from the device's
// memory with them because the tables make one device call per value.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace c3d {

static_assert(std::endian::native == std::endian::little, "the decoders assume a little-endian host");

enum class processor : std::uint8_t
{
    intel = 84,
    dec = 85,
    mips = 86,
};

constexpr bool is_processor(std::uint8_t code)
{
    return code >= static_cast<std::uint8_t>(processor::intel) && code <= static_cast<std::uint8_t>(processor::mips);
}

inline std::uint16_t read_uint16(processor p, const std::uint8_t* bytes)
{
    if (p == processor::mips)
        return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
    return static_cast<std::uint16_t>(bytes[1] << 8 | bytes[0]);
}

inline std::int16_t read_int16(processor p, const std::uint8_t* bytes)
{
    return static_cast<std::int16_t>(read_uint16(p, bytes));
}

inline float read_float32(processor p, const std::uint8_t* bytes)
{
    std::uint32_t word = 0;
    switch (p)
    {
    case processor::intel:
        word = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
               static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
        break;
    case processor::mips:
        word = static_cast<std::uint32_t>(bytes[3]) | static_cast<std::uint32_t>(bytes[2]) << 8 |
               static_cast<std::uint32_t>(bytes[1]) << 16 | static_cast<std::uint32_t>(bytes[0]) << 24;
        break;
    case processor::dec:
        // F-floating keeps its two 16-bit words high word first, and its exponent, biased by
        // 128 with a hidden bit worth one half, is two above the IEEE one: lowering the top
        // byte by one divides by four. A zero top byte stays zero, as in the engine's table.
        // Exponent 0 with the sign clear is zero, whatever the fraction bits.
        if (bytes[1] == 0 && bytes[0] < 0x80)
            return 0.0F;
        word = static_cast<std::uint32_t>(bytes[2]) | static_cast<std::uint32_t>(bytes[3]) << 8 |
               static_cast<std::uint32_t>(bytes[0]) << 16 |
               static_cast<std::uint32_t>(bytes[1] == 0 ? 0 : bytes[1] - 1) << 24;
        break;
    }
    float value = 0;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

} // namespace c3d
