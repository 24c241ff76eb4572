// Numbers written to the handler's device in the Intel representation of C3D (little-endian,
// IEEE floating point) through the engine's little-endian binary device table. It counts the
// bytes the slots report, so that the file writer knows where it is, and checks each count.
#pragma once

#include "engine.h"

#include <cstdint>
#include <string>

namespace c3d {

class device_writer
{
public:
    explicit device_writer(engine& e);

    void uint8(std::uint8_t value);
    void int8(std::int8_t value);
    void int16(std::int16_t value);
    void uint16(std::uint16_t value);
    void float32(float value);
    void float32s(const float* values, std::uint64_t count);
    // The text's bytes, cut or padded with blanks to width.
    void text(const std::string& value, std::uint64_t width);
    void zeros(std::uint64_t count);
    // Zeros up to the next multiple of 512 bytes.
    void pad_block();

    // Bytes written since the start of the device.
    std::uint64_t position() const { return position_; }

private:
    void count(std::uint64_t reported, std::uint64_t expected);

    const ostrana::binary_device_api& table_;
    ostrana_io_device* device_;
    std::uint64_t position_ = 0;
};

} // namespace c3d
