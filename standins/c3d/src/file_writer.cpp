// The three sections of an exported file.
#include "file_writer.h"

#include "file.h"
#include "parameter_regeneration.h"

#include <algorithm>
#include <cmath>

namespace c3d {
namespace {

// Writes a C3D file front to back in one pass: a header block, the parameter section, then the
// frames as floats. write_file sizes the parameter section before any output, because the header
// and the parameters both carry the number of the block where the data starts. The record size
// helpers serve that plan as well as the offsets stored in the records, so the writers must emit
// just the bytes these helpers count. Slabs come from the frame source as one run per component or
// channel and are regrouped frame by frame on the way out.
constexpr std::uint8_t intel = static_cast<std::uint8_t>(processor::intel);
// Blocks count from 1: the header is block 1, so the parameter section starts at byte 512.
constexpr std::uint64_t parameter_block = 2;
constexpr std::uint64_t max_record = 32767; // the offset to the next record is a signed word
constexpr std::uint16_t event_label_key = 12345;

std::uint64_t product(std::vector<std::uint8_t>::const_iterator first, std::vector<std::uint8_t>::const_iterator last)
{
    // An empty range gives 1, so a parameter without dimensions holds one value; a dimension of 0
    // gives no values.
    std::uint64_t n = 1;
    for (; first != last; ++first)
        n *= *first;
    return n;
}

// Values a parameter of its dimensions holds: texts for a character parameter, whose first
// dimension is the text length.
std::uint64_t expected_values(const parameter& p)
{
    const auto& d = p.dimensions;
    // Dimensions {4, 10} mean ten texts of four characters, and {4} alone means one text.
    if (p.type == parameter_type::character)
        return product(d.begin() + (d.empty() ? 0 : 1), d.end());
    return product(d.begin(), d.end());
}

std::uint64_t value_bytes(const parameter& p)
{
    switch (p.type)
    {
    // Multiplying by the text length restores the factor expected_values left out: {4, 10} takes
    // 40 bytes.
    case parameter_type::character: return (p.dimensions.empty() ? 0 : p.dimensions[0]) * expected_values(p);
    case parameter_type::byte: return expected_values(p);
    case parameter_type::integer: return 2 * expected_values(p);
    case parameter_type::real: return 4 * expected_values(p);
    }
    return 0;
}

// Counts the values in the vector that write_parameter will loop over; byte and integer parameters
// share integers.
std::uint64_t values_held(const parameter& p)
{
    switch (p.type)
    {
    case parameter_type::character: return p.texts.size();
    case parameter_type::real: return p.reals.size();
    default: return p.integers.size();
    }
}

// Bytes of a record from its offset word on: the offset to the next record.
std::uint64_t record_tail(const group& g)
{
    // Offset word, description length byte, description: a group with a 10-character description
    // gives 13.
    return 2 + 1 + g.description.size();
}

std::uint64_t record_tail(const parameter& p)
{
    // Offset word, type and dimension count bytes, one byte per dimension, the values, then the
    // description with its length byte. A real scalar without description gives 2 + 2 + 0 + 4 + 1
    // = 9.
    return 2 + 2 + p.dimensions.size() + value_bytes(p) + 1 + p.description.size();
}

template <typename Record>
std::uint64_t record_size(const Record& r)
{
    // The name length, the id and the name come before the offset word, so they count towards the
    // section but not towards the offset.
    return 2 + r.name.size() + record_tail(r);
}

// Checks what the records cannot hold; returns the section's size in bytes.
std::uint64_t section_size(const parameter_set& parameters)
{
    // A group's id is its position from 1, stored negated in a signed byte, which sets this limit.
    if (parameters.groups().size() > 127)
        throw failure("The metadata has " + std::to_string(parameters.groups().size()) +
                      " parameter groups; a C3D file numbers at most 127");
    // The four bytes write_parameters puts before the first record.
    std::uint64_t size = 4;
    for (const auto& g : parameters.groups())
    {
        size += record_size(g);
        for (const auto& p : g.parameters)
        {
            const std::string name = g.name + ":" + p.name;
            // The size is planned from the dimensions but the values are written from the vectors,
            // so a differing count would shift all that follows. A character parameter needs a
            // first dimension because write_parameter takes the text width from it.
            if ((p.type == parameter_type::character && p.dimensions.empty()) || values_held(p) != expected_values(p))
                throw failure("The parameter " + name + " holds " + std::to_string(values_held(p)) +
                              " values, not the number its dimensions give");
            if (record_tail(p) > max_record)
                throw failure("The parameter " + name + " takes " + std::to_string(record_tail(p)) +
                              " bytes; a C3D parameter record holds at most 32767");
            size += record_size(p);
        }
    }
    return size;
}

void write_header(device_writer& out, const export_layout& l, float scale, std::uint64_t data_block)
{
    // Header words saturate instead of wrapping: 70000 becomes 65535 and a negative value becomes
    // 0.
    const auto word = [](std::int64_t value) {
        return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, 65535));
    };
    out.uint8(static_cast<std::uint8_t>(parameter_block));
    out.uint8(0x50);
    out.uint16(word(static_cast<std::int64_t>(l.points.size())));
    // Analog samples per point frame over all channels: 6 channels at ratio 10 give 60.
    out.uint16(word(static_cast<std::int64_t>(l.analogs.size() * l.analog_ratio)));
    // Frame numbers beyond 16 bits are in TRIAL; the header keeps what it can.
    out.uint16(word(l.first_frame));
    out.uint16(word(last_frame(l)));
    out.uint16(word(l.max_interpolation_gap));
    out.float32(scale);
    // The cast keeps the value, since write_file allows at most 255 blocks and so a data block of
    // at most 257.
    out.uint16(static_cast<std::uint16_t>(data_block));
    out.uint16(word(l.analog_ratio));
    out.float32(static_cast<float>(l.point_rate));
    // The fields above fill 24 bytes, or 12 words; these 274 bytes bring the header to 298, so the
    // event key lands on word 150.
    out.zeros(2 * (147 - 12) + 2 * 2); // words 13 to 149: reserved, no label and range section
    // Header events: the first 18, four-character labels.
    const std::size_t events = std::min<std::size_t>(l.events.size(), header_event_slots);
    out.uint16(event_label_key);
    out.uint16(static_cast<std::uint16_t>(events));
    out.zeros(2);
    // Unused slots are written too, as time 0 and an empty label, so that the flags and labels
    // keep their fixed places whatever the event count.
    for (std::size_t i = 0; i < header_event_slots; ++i)
        out.float32(i < events ? l.events[i].time : 0.0F);
    out.zeros(header_event_slots); // display flags, 0: shown
    out.zeros(2);
    for (std::size_t i = 0; i < header_event_slots; ++i)
        out.text(i < events ? l.events[i].label : std::string(), 4);
    out.pad_block();
}

// A record's offset to the next one; 0 for the last record, which ends the section.
std::int16_t offset(std::uint64_t tail, bool last)
{
    // Parameter tails were checked against max_record in section_size, so they fit the signed
    // word.
    return last ? 0 : static_cast<std::int16_t>(tail);
}

// The order of fields here must match record_tail. The id is the positive number of the owning
// group, whose own record carries it negated; that sign tells the two kinds of record apart.
void write_parameter(device_writer& out, const parameter& p, std::int8_t id, bool last)
{
    out.int8(static_cast<std::int8_t>(p.name.size()));
    out.int8(id);
    out.text(p.name, p.name.size());
    out.int16(offset(record_tail(p), last));
    out.int8(static_cast<std::int8_t>(p.type));
    out.uint8(static_cast<std::uint8_t>(p.dimensions.size()));
    for (auto d : p.dimensions)
        out.uint8(d);
    switch (p.type)
    {
    case parameter_type::character:
        // Each text takes the full width of the first dimension, whatever its own length, as
        // value_bytes assumes.
        for (const auto& t : p.texts)
            out.text(t, p.dimensions[0]);
        break;
    case parameter_type::byte:
        for (auto v : p.integers)
            out.int8(static_cast<std::int8_t>(v));
        break;
    case parameter_type::integer:
        for (auto v : p.integers)
            out.int16(v);
        break;
    case parameter_type::real:
        out.float32s(p.reals.data(), p.reals.size());
        break;
    }
    out.uint8(static_cast<std::uint8_t>(p.description.size()));
    out.text(p.description, p.description.size());
}

// Groups numbered from 1 in order, each followed by its parameters.
void write_parameters(device_writer& out, const parameter_set& parameters, std::uint64_t blocks)
{
    out.uint8(1);
    out.uint8(0x50);
    // Fits the byte because write_file refuses more than 255 blocks.
    out.uint8(static_cast<std::uint8_t>(blocks));
    out.uint8(intel);
    const auto& groups = parameters.groups();
    for (std::size_t i = 0; i < groups.size(); ++i)
    {
        const group& g = groups[i];
        const auto id = static_cast<std::int8_t>(i + 1);
        const bool last_group = i + 1 == groups.size();
        out.int8(static_cast<std::int8_t>(g.name.size()));
        out.int8(static_cast<std::int8_t>(-id));
        out.text(g.name, g.name.size());
        // A group record ends the section only if it is the last group and has no parameters;
        // otherwise the last group's final parameter gets the 0 offset.
        out.int16(offset(record_tail(g), last_group && g.parameters.empty()));
        out.uint8(static_cast<std::uint8_t>(g.description.size()));
        out.text(g.description, g.description.size());
        for (std::size_t k = 0; k < g.parameters.size(); ++k)
            write_parameter(out, g.parameters[k], id, last_group && k + 1 == g.parameters.size());
    }
    out.pad_block();
}

// Frames slab by slab: per frame the points (x, y, z and the residual word: 0 for a point, -1
// for one without coordinates), then the analog samples, sample by sample.
void write_data(device_writer& out, const export_layout& l, frame_source& frames)
{
    const std::uint64_t points = l.points.size();
    const std::uint64_t analogs = l.analogs.size();
    // Without channels the ratio is taken as 0, so the early return and the sample loop need no
    // separate test for them.
    const std::uint64_t ratio = analogs != 0 ? l.analog_ratio : 0;
    // Frames without a value take no byte: however many the file claims, there is nothing to write.
    if (points == 0 && ratio == 0)
        return;
    std::vector<float> xyz;
    std::vector<float> samples;
    std::vector<float> slab;
    // The last slab may be shorter: 250 frames in slabs of 100 are read as 100, 100 and 50.
    for (std::uint64_t first = 0; first < l.frames; first += frames.slab_frames())
    {
        const std::uint64_t count = std::min(frames.slab_frames(), l.frames - first);
        frames.points(first, count, xyz);
        frames.analogs(first, count, samples);
        slab.clear();
        for (std::uint64_t f = 0; f < count; ++f)
        {
            for (std::uint64_t p = 0; p < points; ++p)
            {
                // Each coordinate is a run of count values, three runs per point. With count 100,
                // point 1 at frame 2 has x at 302, y at 402 and z at 502.
                const float x = xyz[(3 * p) * count + f];
                const float y = xyz[(3 * p + 1) * count + f];
                const float z = xyz[(3 * p + 2) * count + f];
                // One missing coordinate makes the whole point missing; its other coordinates are
                // written as 0.
                if (std::isnan(x) || std::isnan(y) || std::isnan(z))
                    slab.insert(slab.end(), {0.0F, 0.0F, 0.0F, -1.0F});
                else
                    slab.insert(slab.end(), {x, y, z, 0.0F});
            }
            for (std::uint64_t s = 0; s < ratio; ++s)
                for (std::uint64_t a = 0; a < analogs; ++a)
                    slab.push_back(samples[a * count * ratio + f * ratio + s]);
        }
        out.float32s(slab.data(), slab.size());
    }
    out.pad_block();
}

} // namespace

void write_file(device_writer& out, const export_layout& layout, parameter_set& parameters, float point_scale,
                frame_source& frames)
{
    // Rounds up to whole blocks: 1024 bytes take 2, 1025 take 3.
    const std::uint64_t blocks = (section_size(parameters) + block_size - 1) / block_size;
    if (blocks > 255)
        throw failure("The parameters take " + std::to_string(blocks) +
                      " blocks of 512 bytes; a C3D parameter section holds at most 255");
    const std::uint64_t data_block = parameter_block + blocks;
    // Must come after the sizing, which yields the number, and before write_parameters, which
    // writes it.
    set_data_start(parameters, static_cast<std::uint16_t>(data_block));
    write_header(out, layout, point_scale, data_block);
    write_parameters(out, parameters, blocks);
    // Checks the plan against the bytes written: with 3 parameter blocks the data block is 5 and
    // the position must be 2048. Otherwise the header and DATA_START would point to the wrong
    // place.
    if (out.position() != (data_block - 1) * block_size)
        throw failure("The parameter section took another size than planned");
    write_data(out, layout, frames);
}

} // namespace c3d
