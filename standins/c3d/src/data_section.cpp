// Decoding of the data section. The loops are instantiated per processor and storage, so that
// each value costs a load, a byte shuffle and a store.
#include "data_section.h"

#include <algorithm>
#include <limits>

namespace c3d {
namespace {

// Decodes runs of frames from the file's bytes into arrays where each channel's samples lie
// together. Points and analogs go through dispatch, which picks the loop for the processor and
// storage once per call; rotations take the processor at run time and are read as reals whatever
// the storage. Frame numbers count from first in the file but from 0 in the output. The caller
// must supply an output large enough for the whole run, as no bounds are checked here. Invalid
// points and rotations are stored as this NaN.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

template <processor P, bool Floating>
struct sample_reader
{
    static constexpr std::uint64_t width = Floating ? 4 : 2;

    // A coordinate, in the file's unit.
    static float coordinate(const std::uint8_t* at, float scale)
    {
        // Stored reals are already in the file's unit, so the scale is ignored here; only integers
        // are multiplied by it, in double, and rounded once to float.
        if constexpr (Floating)
            return read_float32(P, at);
        else
            return static_cast<float>(static_cast<double>(read_int16(P, at)) * static_cast<double>(scale));
    }

    // The fourth word says whether the sample is valid: negative when it is not (as a signed
    // integer; a real below -1 truncates to one).
    static bool invalid(const std::uint8_t* at)
    {
        // The limit is -1 because of the truncation: -0.5 would become 0, so it still counts as
        // valid.
        if constexpr (Floating)
            return read_float32(P, at) <= -1.0F;
        else
            return read_int16(P, at) < 0;
    }

    // The flag matters for integers only: the bytes FF FF are 65535 when unsigned and -1 when
    // signed.
    static double raw_analog(const std::uint8_t* at, bool is_unsigned)
    {
        if constexpr (Floating)
            return read_float32(P, at);
        else
            return is_unsigned ? static_cast<double>(read_uint16(P, at)) : static_cast<double>(read_int16(P, at));
    }
};

template <processor P, bool Floating>
void points_of(const file& f, const std::uint8_t* data, std::uint64_t first, std::uint64_t count, float* out)
{
    using reader = sample_reader<P, Floating>;
    const data_layout& l = f.layout;
    const std::uint64_t points = l.points;
    float* x = out;
    // The output is three blocks of points * count values: with 2 points and 10 frames, y starts
    // at 20 and z at 40.
    float* y = out + points * count;
    float* z = out + 2 * points * count;
    // A transposition: frames are read in tiles, so that each point's run of a tile fills whole
    // cache lines of the output and the tile's rows of the file stay few pages.
    constexpr std::uint64_t tile = 32;
    for (std::uint64_t start = 0; start < count; start += tile)
    {
        // The last tile may be short: 70 frames are read as 32, 32 and 6.
        const std::uint64_t frames = std::min(tile, count - start);
        const std::uint8_t* row = data + l.data_offset + (first + start) * l.frame_bytes;
        // Each point takes four words, so the row moves on by 16 bytes for reals and 8 for
        // integers.
        for (std::uint64_t p = 0; p < points; ++p, row += 4 * reader::width)
        {
            const std::uint8_t* at = row;
            // The output index moves by one while the input jumps a whole frame to the same point.
            // Point 1 of 70 frames, in the tile starting at 32, begins at output 102.
            for (std::uint64_t i = p * count + start, end = i + frames; i < end; ++i, at += l.frame_bytes)
            {
                if (reader::invalid(at + 3 * reader::width))
                {
                    x[i] = y[i] = z[i] = nan;
                    continue;
                }
                x[i] = reader::coordinate(at, l.point_scale);
                y[i] = reader::coordinate(at + reader::width, l.point_scale);
                z[i] = reader::coordinate(at + 2 * reader::width, l.point_scale);
            }
        }
    }
}

template <processor P, bool Floating>
void analogs_of(const file& f, const std::uint8_t* data, std::uint64_t first, std::uint64_t count, float* out)
{
    using reader = sample_reader<P, Floating>;
    const data_layout& l = f.layout;
    const std::uint64_t samples = count * l.analog_ratio;
    for (std::uint64_t frame = 0; frame < count; ++frame)
    {
        // The analog words follow the points' four words each within a frame, so those are skipped
        // first.
        const std::uint8_t* at = data + l.data_offset + (first + frame) * l.frame_bytes + 4 * l.points * reader::width;
        // The file stores every channel of one sample before the next sample. The input pointer
        // only moves forward, so the nesting of these loops must match that order.
        for (std::uint64_t s = 0; s < l.analog_ratio; ++s)
            for (std::uint64_t a = 0; a < l.analogs; ++a, at += reader::width)
            {
                const double raw = reader::raw_analog(at, l.analog_unsigned);
                // Worked in double up to the final store: raw 2148 with offset 2048, scale 0.5 and
                // general scale 0.1 gives 5.
                const double value = (raw - l.analog_offsets[a]) * l.analog_scales[a] * l.general_scale;
                // With 5 frames at ratio 10, channel 1, frame 2, sample 3 goes to 50 + 20 + 3 =
                // 73.
                out[a * samples + frame * l.analog_ratio + s] = static_cast<float>(value);
            }
    }
}

// Takes a class template because a function template cannot be a template argument; points_body
// and analogs_body exist to wrap the loops for it.
template <template <processor, bool> class Body>
void dispatch(const file& f, const std::uint8_t* data, std::uint64_t first, std::uint64_t count, float* out)
{
    const bool floating = f.layout.floating;
    switch (f.processor)
    {
    case processor::intel: return floating ? Body<processor::intel, true>::run(f, data, first, count, out)
                                           : Body<processor::intel, false>::run(f, data, first, count, out);
    case processor::dec: return floating ? Body<processor::dec, true>::run(f, data, first, count, out)
                                         : Body<processor::dec, false>::run(f, data, first, count, out);
    case processor::mips: return floating ? Body<processor::mips, true>::run(f, data, first, count, out)
                                          : Body<processor::mips, false>::run(f, data, first, count, out);
    }
}

template <processor P, bool Floating>
struct points_body
{
    static void run(const file& f, const std::uint8_t* d, std::uint64_t first, std::uint64_t count, float* out)
    {
        points_of<P, Floating>(f, d, first, count, out);
    }
};

template <processor P, bool Floating>
struct analogs_body
{
    static void run(const file& f, const std::uint8_t* d, std::uint64_t first, std::uint64_t count, float* out)
    {
        analogs_of<P, Floating>(f, d, first, count, out);
    }
};

} // namespace

void decode_points(const file& f, std::span<const std::uint8_t> bytes, std::uint64_t first, std::uint64_t count,
                   float* out)
{
    dispatch<points_body>(f, bytes.data(), first, count, out);
}

void decode_analogs(const file& f, std::span<const std::uint8_t> bytes, std::uint64_t first, std::uint64_t count,
                    float* out)
{
    dispatch<analogs_body>(f, bytes.data(), first, count, out);
}

void decode_rotations(const file& f, std::span<const std::uint8_t> bytes, std::uint64_t first, std::uint64_t count,
                      float* out)
{
    const data_layout& l = f.layout;
    const std::uint64_t signals = l.rotations;
    for (std::uint64_t s = 0; s < count; ++s)
    {
        // A signal is 17 four-byte reals per sample, 16 matrix values and then the reliability, so
        // two signals make a stride of 136 bytes.
        const std::uint8_t* at = bytes.data() + l.rotation_offset + (first + s) * 17 * 4 * signals;
        for (std::uint64_t k = 0; k < signals; ++k, at += 17 * 4)
        {
            // Unlike the points' test, any value below zero counts, -0.5 included.
            const bool invalid = read_float32(f.processor, at + 16 * 4) < 0.0F;
            // The file keeps each matrix by columns: value j is row j % 4 of column j / 4.
            for (std::uint64_t j = 0; j < 16; ++j)
            {
                // Turns column order into row order: value 6 is row 2 of column 1, hence component
                // 9.
                const std::uint64_t component = (j % 4) * 4 + j / 4;
                out[(component * signals + k) * count + s] = invalid ? nan : read_float32(f.processor, at + 4 * j);
            }
        }
    }
}

} // namespace c3d
