// A C3D file as the reader understands it: the header, the parameters, and where and how the data
// section holds its frames. read_file takes the whole content and decodes no sample; the
// functions of data_section.h then decode any run of frames from the same bytes.
#pragma once

#include "byte_order.h"
#include "parameters.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace c3d {

inline constexpr std::uint64_t block_size = 512;
inline constexpr std::size_t header_event_slots = 18;

// A malformed or truncated file; the text says what and where.
class format_error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct header_event
{
    float time = 0;
    std::uint8_t display = 0; // 0 shown, 1 hidden
    std::string label;        // four characters at most, trimmed
};

// The header words (16-bit counts unsigned).
struct header
{
    std::uint8_t parameter_block = 0;
    std::uint16_t points = 0;
    std::uint16_t analog_per_frame = 0;
    std::uint16_t first_frame = 0;
    std::uint16_t last_frame = 0;
    std::uint16_t max_interpolation_gap = 0;
    float scale = 0;
    std::uint16_t data_start = 0;
    std::uint16_t analog_ratio = 0;
    float frame_rate = 0;
    std::vector<header_event> events;
};

// Where the data are and how to read them, from the header and the parameters (rules in layout.h).
struct data_layout
{
    std::uint32_t points = 0;
    std::uint32_t analogs = 0;
    std::uint32_t analog_ratio = 0;
    bool floating = false;
    float point_scale = 1;           // |POINT:SCALE|: the factor of integer coordinates
    double point_rate = 0;
    double analog_rate = 0;
    std::int64_t first_frame = 1;    // number of the first frame (from 1)
    std::uint64_t claimed_frames = 0;
    std::uint64_t frames = 0;        // whole frames the file holds, at most claimed_frames
    std::uint64_t data_offset = 0;
    std::uint64_t frame_bytes = 0;
    bool analog_unsigned = false;
    std::vector<double> analog_offsets;
    std::vector<double> analog_scales;
    double general_scale = 1;

    std::uint32_t rotations = 0;
    std::uint32_t rotation_ratio = 1;
    double rotation_rate = 0;
    std::uint64_t rotation_offset = 0;
    std::uint64_t rotation_samples = 0;

    double start_time() const;
    std::uint64_t analog_samples() const { return frames * analog_ratio; }
};

struct file
{
    c3d::processor processor = c3d::processor::intel;
    c3d::header header;
    parameter_set parameters;
    data_layout layout;
    // What the reader mended or read partly, for the log.
    std::vector<std::string> notes;
};

// Throws format_error.
file read_file(std::span<const std::uint8_t> bytes);

// The parameter group that parameters without a group record of id join.
std::string unnamed_group_name(int id);

} // namespace c3d
