// The plug-in decodes the numbers of the data section itself; they must read as the engine's binary
// device tables for the same processor read them.
#include "byte_order.h"
#include "c3d_test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>

namespace {

struct processor_case
{
    c3d::processor processor;
    ostrana::engine_api_id table;
};

const processor_case processors[] = {
    {c3d::processor::intel, ostrana::engine_api_id::binary_device_little_endian_v1},
    {c3d::processor::dec, ostrana::engine_api_id::binary_device_vax_v1},
    {c3d::processor::mips, ostrana::engine_api_id::binary_device_big_endian_v1},
};

TEST(C3dByteOrder, DecodersReadAsTheEngineTablesOnRandomBytes)
{
    std::mt19937 random(7);
    for (const auto& [processor, id] : processors)
    {
        const auto& table = *static_cast<const ostrana::binary_device_api*>(ostrana::engine_call(id));
        for (int i = 0; i < 20000; ++i)
        {
            std::uint8_t bytes[4];
            const std::uint32_t word = random();
            std::memcpy(bytes, &word, 4);
            pembrix::io_buffer device;
            device.open(reinterpret_cast<const char*>(bytes), 4);
            const float expected = table.read_float32(&device);
            device.seek(0, 0);
            const std::int16_t expected_int = table.read_int16(&device);
            const float got = c3d::read_float32(processor, bytes);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected))
                << "processor " << int(processor) << " word " << word;
            ASSERT_EQ(c3d::read_int16(processor, bytes), expected_int);
        }
    }
}

TEST(C3dByteOrder, KnownValuesOfEachProcessor)
{
    // 1.0 and -2.5 in each representation, from the format descriptions.
    const std::uint8_t one_intel[] = {0x00, 0x00, 0x80, 0x3F};
    const std::uint8_t one_mips[] = {0x3F, 0x80, 0x00, 0x00};
    const std::uint8_t one_dec[] = {0x80, 0x40, 0x00, 0x00};
    const std::uint8_t minus_dec[] = {0x20, 0xC1, 0x00, 0x00};
    EXPECT_EQ(c3d::read_float32(c3d::processor::intel, one_intel), 1.0F);
    EXPECT_EQ(c3d::read_float32(c3d::processor::mips, one_mips), 1.0F);
    EXPECT_EQ(c3d::read_float32(c3d::processor::dec, one_dec), 1.0F);
    EXPECT_EQ(c3d::read_float32(c3d::processor::dec, minus_dec), -2.5F);
    const std::uint8_t word[] = {0x34, 0x12};
    EXPECT_EQ(c3d::read_int16(c3d::processor::intel, word), 0x1234);
    EXPECT_EQ(c3d::read_int16(c3d::processor::dec, word), 0x1234);
    EXPECT_EQ(c3d::read_int16(c3d::processor::mips, word), 0x3412);
}

// The VAX architecture defines F-floating zero as exponent 0 with the sign clear, whatever the
// fraction bits; a file may hold such a zero with stray low bits (the last case read as 4.58e-41
// when those bits were taken for an IEEE subnormal).
TEST(C3dByteOrder, ADecZeroIsZeroWhateverItsFractionBits)
{
    const auto& table = *static_cast<const ostrana::binary_device_api*>(
        ostrana::engine_call(ostrana::engine_api_id::binary_device_vax_v1));
    const std::uint8_t zeros[][4] = {
        {0x00, 0x00, 0x00, 0x00}, {0x01, 0x00, 0x00, 0x00}, {0x7F, 0x00, 0xFF, 0xFF}, {0x00, 0x00, 0xB2, 0x7F},
    };
    for (const auto& bytes : zeros)
    {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(c3d::read_float32(c3d::processor::dec, bytes)), 0u)
            << int(bytes[0]) << " " << int(bytes[2]) << " " << int(bytes[3]);
        pembrix::io_buffer device;
        device.open(reinterpret_cast<const char*>(bytes), 4);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(table.read_float32(&device)), 0u);
    }
    // Exponent 1 is the smallest magnitude, not zero.
    const std::uint8_t smallest[] = {0x80, 0x00, 0x00, 0x00};
    EXPECT_GT(c3d::read_float32(c3d::processor::dec, smallest), 0.0F);
}

} // namespace
