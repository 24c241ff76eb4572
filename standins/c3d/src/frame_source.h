// The frames of an export's channel sets, read slab by slab in the order the data section lays
// them out, so that an export needs little memory beside the store. A channel that holds fewer
// samples than the file's frames gives NaN for the missing ones.
#pragma once

#include "engine.h"
#include "export_layout.h"

#include <cstdint>
#include <vector>

namespace c3d {

class frame_source
{
public:
    frame_source(engine& e, const export_layout& layout);

    // Frames per slab: a slab holds a few million values.
    std::uint64_t slab_frames() const { return slab_; }

    // Frames [first, first + count) of the points: component c of point p at frame f is
    // out[(p * 3 + c) * count + f].
    void points(std::uint64_t first, std::uint64_t count, std::vector<float>& out);

    // The analog samples of frames [first, first + count): sample s of channel a is
    // out[a * count * ratio + s].
    void analogs(std::uint64_t first, std::uint64_t count, std::vector<float>& out);

private:
    engine& e_;
    const export_layout& layout_;
    std::uint64_t slab_;
};

// POINT:SCALE for floating point storage: minus the largest coordinate over 32000, so that the
// file could be converted to integers; -1 without any finite coordinate.
float floating_point_scale(frame_source& source, const export_layout& layout);

} // namespace c3d
