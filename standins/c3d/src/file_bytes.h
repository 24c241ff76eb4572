// The bytes of a C3D file as its readers see them: numbers in the file's processor form at offsets
// the callers have checked, and ranges of offsets.
#pragma once

#include "byte_order.h"

#include <cstdint>
#include <span>
#include <string>

namespace c3d {

// Bytes of the file, read where the callers have checked that they lie.
class bytes_view
{
public:
    bytes_view(std::span<const std::uint8_t> bytes, c3d::processor p) : bytes_(bytes), processor_(p) {}

    std::uint64_t size() const { return bytes_.size(); }

    std::uint8_t byte(std::uint64_t offset) const { return bytes_[offset]; }
    std::int8_t signed_byte(std::uint64_t offset) const { return static_cast<std::int8_t>(bytes_[offset]); }
    std::uint16_t uint16(std::uint64_t offset) const { return read_uint16(processor_, bytes_.data() + offset); }
    std::int16_t int16(std::uint64_t offset) const { return read_int16(processor_, bytes_.data() + offset); }
    float float32(std::uint64_t offset) const { return read_float32(processor_, bytes_.data() + offset); }
    std::string text(std::uint64_t offset, std::uint64_t length) const
    {
        const auto* first = reinterpret_cast<const char*>(bytes_.data() + offset);
        std::string t(first, static_cast<std::size_t>(length));
        return t.substr(0, t.find('\0'));
    }

    // Whether bytes [begin, end) of the file, as far as it has them, are all zero.
    bool zeros(std::uint64_t begin, std::uint64_t end) const
    {
        for (std::uint64_t at = begin; at < end && at < bytes_.size(); ++at)
            if (bytes_[at] != 0)
                return false;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    c3d::processor processor_;
};

// Bytes [begin, end) of the file.
struct byte_range
{
    std::uint64_t begin = 0;
    std::uint64_t end = 0;

    bool holds(std::uint64_t offset) const { return offset >= begin && offset < end; }
};

} // namespace c3d
