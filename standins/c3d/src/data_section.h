// Decoding runs of frames of the data section into the store's layouts. The file must be the one
// read_file made from the same bytes, which checked that its frames lie within them.
#pragma once

#include "file.h"

#include <cstdint>
#include <span>

namespace c3d {

// Frames [first, first + count) of the points into out, laid out [3][points][count]:
// coordinate c of point p at frame f is out[(c * points + p) * count + f]. Invalid samples
// (a negative fourth word) are NaN.
void decode_points(const file& f, std::span<const std::uint8_t> bytes, std::uint64_t first, std::uint64_t count,
                   float* out);

// The analog samples of frames [first, first + count) into out, laid out [analogs][count * ratio],
// scaled: (raw - offset) * scale * general scale.
void decode_analogs(const file& f, std::span<const std::uint8_t> bytes, std::uint64_t first, std::uint64_t count,
                    float* out);

// Rotation samples [first, first + count) into out, laid out [16][rotations][count]: element
// (row r, column c) of the pose is component r * 4 + c. Samples whose reliability is negative
// are NaN.
void decode_rotations(const file& f, std::span<const std::uint8_t> bytes, std::uint64_t first, std::uint64_t count,
                      float* out);

} // namespace c3d
