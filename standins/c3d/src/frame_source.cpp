// Slabs of frames from the channel sets.
#include "frame_source.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace c3d {
namespace {

// Reads ranges of frames from the channel sets into flat buffers, one block per channel. The
// constructor derives the frames per slab from the values in a frame; points and analogs then make
// one read_channel call per channel, and floating_point_scale walks the point slabs once. Engine
// and layout are held by reference, so both must outlive the source.
constexpr std::uint64_t slab_values = std::uint64_t{1} << 22;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Samples [first, first + count) of components [0, components) of one channel into out, laid
// out [components][count]; what the set does not hold stays NaN.
void read_channel(engine& e, const export_channel& c, std::int64_t components, std::uint64_t first,
                  std::uint64_t count, float* out, std::vector<float>& buffer)
{
    // Filling first covers both the early return and a channel that ends inside the range.
    std::fill(out, out + components * static_cast<std::int64_t>(count), nan);
    // Also keeps the unsigned subtraction below from wrapping.
    if (first >= c.samples)
        return;
    const std::uint64_t held = std::min(count, c.samples - first);
    buffer.resize(static_cast<std::size_t>(components) * held);
    try
    {
        e.read(c.set, buffer.data(), {0, 0, static_cast<std::int64_t>(first)},
               {components, 1, static_cast<std::int64_t>(held)});
    }
    catch (const failure&)
    {
        throw failure("The values of the channel '" + c.label + "' cannot be read as numbers");
    }
    // Components lie held apart in buffer but count apart in out: with count 10 and held 4,
    // component 1 goes from buffer[4..7] to out[10..13], and out[14..19] stays NaN.
    for (std::int64_t k = 0; k < components; ++k)
        std::copy_n(buffer.data() + k * static_cast<std::int64_t>(held), held,
                    out + k * static_cast<std::int64_t>(count));
}

} // namespace

frame_source::frame_source(engine& e, const export_layout& layout) : e_(e), layout_(layout)
{
    const std::uint64_t per_frame =
        3 * layout.points.size() + static_cast<std::uint64_t>(layout.analogs.size()) * layout.analog_ratio;
    // With 50 points and 16 analog channels at ratio 10, a frame has 310 values and a slab 13530
    // frames. At least one frame is needed for a loop over slabs to advance.
    slab_ = std::max<std::uint64_t>(1, slab_values / std::max<std::uint64_t>(per_frame, 1));
}

void frame_source::points(std::uint64_t first, std::uint64_t count, std::vector<float>& out)
{
    out.resize(3 * layout_.points.size() * count);
    std::vector<float> buffer;
    for (std::size_t p = 0; p < layout_.points.size(); ++p)
        read_channel(e_, layout_.points[p], 3, first, count, out.data() + 3 * p * count, buffer);
}

void frame_source::analogs(std::uint64_t first, std::uint64_t count, std::vector<float>& out)
{
    // Scales frames to samples: at ratio 10, first 5 and count 3 read samples 50 to 79.
    const std::uint64_t ratio = layout_.analog_ratio;
    out.resize(layout_.analogs.size() * count * ratio);
    std::vector<float> buffer;
    for (std::size_t a = 0; a < layout_.analogs.size(); ++a)
        read_channel(e_, layout_.analogs[a], 1, first * ratio, count * ratio, out.data() + a * count * ratio, buffer);
}

float floating_point_scale(frame_source& source, const export_layout& layout)
{
    double largest = 0;
    std::vector<float> values;
    if (layout.points.empty())
        return -1.0F;
    for (std::uint64_t first = 0; first < layout.frames; first += source.slab_frames())
    {
        source.points(first, std::min(source.slab_frames(), layout.frames - first), values);
        for (float v : values)
            if (std::isfinite(v))
                largest = std::max(largest, std::fabs(static_cast<double>(v)));
    }
    const auto scale = static_cast<float>(-largest / 32000.0);
    // A largest coordinate of 0 gives a zero scale, which is not normal and so becomes -1, as does
    // a subnormal one.
    return std::isnormal(scale) ? scale : -1.0F;
}

} // namespace c3d
