// Typed writes through the little-endian binary device table.
#include "device_writer.h"

#include "file.h"

#include <algorithm>
#include <vector>

namespace c3d {

// Moves the device to offset 0, so that it agrees with position_, which starts at 0 and is
// advanced only in count.
device_writer::device_writer(engine& e) : table_(e.bytes_table()), device_(e.device())
{
    if (device_ == nullptr)
        throw failure("No device to write the C3D file to");
    table_.seek_begin(device_, 0);
}

// Every write ends here. position_ moves only after a full write, so the offset in the message is
// where the refused value starts.
void device_writer::count(std::uint64_t reported, std::uint64_t expected)
{
    if (reported != expected)
        throw failure("The device took " + std::to_string(reported) + " of " + std::to_string(expected) +
                      " bytes at offset " + std::to_string(position_));
    position_ += reported;
}

void device_writer::uint8(std::uint8_t value)
{
    count(table_.write_uint8(device_, value), 1);
}

void device_writer::int8(std::int8_t value)
{
    count(table_.write_int8(device_, value), 1);
}

void device_writer::int16(std::int16_t value)
{
    count(table_.write_int16(device_, value), 2);
}

void device_writer::uint16(std::uint16_t value)
{
    count(table_.write_uint16(device_, value), 2);
}

void device_writer::float32(float value)
{
    count(table_.write_float32(device_, value), 4);
}

// Arrays go value by value (the table's array slots do the same), so that the position stays
// exact when the device refuses one.
void device_writer::float32s(const float* values, std::uint64_t n)
{
    for (std::uint64_t i = 0; i < n; ++i)
        float32(values[i]);
}

void device_writer::text(const std::string& value, std::uint64_t width)
{
    // The width counts bytes, not characters: "POINT" at width 4 gives "POIN", at width 8 "POINT"
    // and three blanks.
    const auto kept = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(value.size(), width));
    std::vector<std::uint8_t> bytes(value.begin(), value.begin() + kept);
    bytes.resize(width, ' ');
    for (std::uint8_t b : bytes)
        uint8(b);
}

void device_writer::zeros(std::uint64_t n)
{
    for (std::uint64_t i = 0; i < n; ++i)
        count(table_.write_zeros(device_, 1), 1);
}

void device_writer::pad_block()
{
    // The outer remainder keeps a full block from gaining another. With blocks of 512, position
    // 1000 leaves 488, so 24 zeros follow; position 1024 leaves 0, and 512 % 512 adds none.
    zeros((block_size - position_ % block_size) % block_size);
}

} // namespace c3d
