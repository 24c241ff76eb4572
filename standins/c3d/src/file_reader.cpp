// Reading the header and the parameter section of a C3D file, and working out the layout of its
// data section. Every offset comes from the file, so each is checked against the content's size
// before anything is read at it.
#include "file.h"
#include "file_bytes.h"
#include "frame_extent.h"
#include "parameter_section.h"

#include <algorithm>
#include <cmath>

namespace c3d {
namespace {

std::string hex_byte(std::uint8_t value)
{
    constexpr const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[value >> 4] + digits[value & 15];
}

// Header word n counted from 1, as the format's documents count them.
std::uint64_t word(int n)
{
    return 2 * static_cast<std::uint64_t>(n - 1);
}

header read_header(const bytes_view& in)
{
    header h;
    h.parameter_block = in.byte(0);
    h.points = in.uint16(word(2));
    h.analog_per_frame = in.uint16(word(3));
    h.first_frame = in.uint16(word(4));
    h.last_frame = in.uint16(word(5));
    h.max_interpolation_gap = in.uint16(word(6));
    h.scale = in.float32(word(7));
    h.data_start = in.uint16(word(9));
    h.analog_ratio = in.uint16(word(10));
    h.frame_rate = in.float32(word(11));
    const std::size_t events = std::min<std::size_t>(in.uint16(word(151)), header_event_slots);
    for (std::size_t i = 0; i < events; ++i)
    {
        header_event e;
        e.time = in.float32(word(153) + 4 * i);
        e.display = in.byte(word(189) + i);
        e.label = trim(in.text(word(199) + 4 * i, 4));
        h.events.push_back(std::move(e));
    }
    return h;
}

std::vector<double> analog_list(const parameter_set& parameters, const char* name, std::uint32_t count,
                                double missing)
{
    std::vector<double> values = parameters.merged_numbers("ANALOG", name);
    values.resize(count, missing);
    return values;
}

// With no frame to read, only labels back a count of channels: a count from damaged bytes would
// otherwise cost a channel each for nothing. Returns what the labels back, noting a cut.
std::uint32_t backed_count(file& f, const char* group, std::uint32_t declared, const char* what)
{
    const std::size_t labels = f.parameters.merged_texts(group, "LABELS").size();
    if (declared <= labels)
        return declared;
    f.notes.push_back("The file declares " + std::to_string(declared) + " " + what + " but holds no frame and " +
                      std::to_string(labels) + " " + group + " labels: reading " + std::to_string(labels) + " " + what);
    return static_cast<std::uint32_t>(labels);
}

// The channels and their scales: POINT:USED (header word 2 without it), ANALOG:USED (without it
// the header's analog values per frame over its samples per frame). Without frames to read,
// only the labels back the counts.
void lay_out_channels(file& f, bool frameless)
{
    const parameter_set& ps = f.parameters;
    const header& h = f.header;
    data_layout& l = f.layout;
    l.points = ps.count("POINT", "USED").value_or(h.points);
    if (frameless)
        l.points = backed_count(f, "POINT", l.points, "points");
    const double scale = ps.number("POINT", "SCALE").value_or(h.scale);
    l.floating = scale < 0;
    l.point_scale = static_cast<float>(std::fabs(scale));
    l.point_rate = ps.number("POINT", "RATE").value_or(h.frame_rate);

    std::uint32_t ratio = h.analog_ratio;
    if (auto used = ps.count("ANALOG", "USED"))
        l.analogs = *used;
    else
        l.analogs = ratio != 0 ? h.analog_per_frame / ratio : 0;
    if (frameless)
        l.analogs = backed_count(f, "ANALOG", l.analogs, "analog channels");
    if (l.analogs != 0 && ratio == 0)
        ratio = h.analog_per_frame / l.analogs;
    if (l.analogs != 0 && ratio == 0)
        throw format_error("The file has " + std::to_string(l.analogs) +
                           " analog channels but no analog samples per frame");
    l.analog_ratio = ratio;
    l.analog_rate = ps.number("ANALOG", "RATE").value_or(l.point_rate * ratio);
    l.analog_unsigned = ps.text("ANALOG", "FORMAT") == "UNSIGNED";
    l.analog_offsets = analog_list(ps, "OFFSET", l.analogs, 0.0);
    if (l.analog_unsigned)
        for (double& o : l.analog_offsets)
            if (o < 0)
                o += 65536.0;
    l.analog_scales = analog_list(ps, "SCALE", l.analogs, 1.0);
    l.general_scale = ps.number("ANALOG", "GEN_SCALE").value_or(1.0);

    const std::uint64_t width = l.floating ? 4 : 2;
    l.frame_bytes = width * (4 * static_cast<std::uint64_t>(l.points) +
                             static_cast<std::uint64_t>(l.analogs) * l.analog_ratio);
}

void work_out_layout(const bytes_view& in, file& f, const byte_range& parameters, const data_starts& starts)
{
    const parameter_set& ps = f.parameters;
    data_layout& l = f.layout;

    const frame_claims claims = claims_of(ps, f.header);
    l.first_frame = claims.first;
    const bool has_frames = claims.largest() != 0;

    // A rotation section read after the frames ends the bytes that may hold them.
    const auto rotations = ps.count("ROTATION", "USED").value_or(0);
    const auto rotation_block = ps.count("ROTATION", "DATA_START").value_or(0);
    const std::string rotations_misplaced = rotation_block != 0 ? misplaced(rotation_block, parameters) : "";
    const std::uint32_t rotations_read = rotations != 0 && rotations_misplaced.empty() ? rotation_block : 0;

    // The size of a frame weighs the data starts: the claims' frames must end in the file's last
    // block from the one taken.
    if (has_frames)
        lay_out_channels(f, false);
    const auto region = [&](std::uint32_t block) {
        return region_of(in, claims, block, l.frame_bytes, rotations_read);
    };
    const std::uint32_t block = starts.choose(in, f, parameters, [&](std::uint32_t b) {
        return has_frames && l.frame_bytes != 0 && ends_a_claim(claims, region(b));
    });
    if (!has_frames)
        lay_out_channels(f, true);
    frame_count count;
    if (l.frame_bytes != 0 && has_frames)
    {
        if (block == 0)
            starts.refuse(parameters);
        l.data_offset = (static_cast<std::uint64_t>(block) - 1) * block_size;
        count = count_frames(in, f, claims, region(block));
    }
    else
        count = count_frames(f, claims);
    l.claimed_frames = count.claimed;
    l.frames = count.frames;
    // Claims of frames the file turns out not to hold back no channel either.
    if (has_frames && l.frames == 0)
        lay_out_channels(f, true);

    if (rotations != 0 && rotation_block != 0 && !rotations_misplaced.empty())
        f.notes.push_back("The rotation section (ROTATION:DATA_START, block " + std::to_string(rotation_block) +
                          ") would start in " + rotations_misplaced + ": the rotations are not read");
    else if (rotations != 0 && rotation_block != 0)
    {
        l.rotations = rotations;
        l.rotation_ratio = std::max<std::uint32_t>(ps.count("ROTATION", "RATIO").value_or(1), 1);
        l.rotation_rate = ps.number("ROTATION", "RATE").value_or(l.point_rate * l.rotation_ratio);
        l.rotation_offset = (static_cast<std::uint64_t>(rotation_block) - 1) * block_size;
        const std::uint64_t sample_bytes = 17 * 4 * static_cast<std::uint64_t>(rotations);
        const std::uint64_t wanted = l.frames * l.rotation_ratio;
        const std::uint64_t held = l.rotation_offset < in.size() ? (in.size() - l.rotation_offset) / sample_bytes : 0;
        l.rotation_samples = std::min(wanted, held);
        if (l.rotation_samples < wanted)
            f.notes.push_back("The rotation section holds " + std::to_string(l.rotation_samples) + " of " +
                              std::to_string(wanted) + " samples: reading those");
        if (l.rotation_samples == 0)
            l.rotations = backed_count(f, "ROTATION", l.rotations, "rotation signals");
    }
}

} // namespace

double data_layout::start_time() const
{
    return point_rate > 0 ? static_cast<double>(first_frame - 1) / point_rate : 0.0;
}

std::string unnamed_group_name(int id)
{
    return "GROUP_" + std::to_string(id);
}

file read_file(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < block_size)
        throw format_error("The file is shorter than a C3D header: " + std::to_string(bytes.size()) + " bytes");
    if (bytes[1] != 0x50)
        throw format_error("Not a C3D file: its second byte is " + hex_byte(bytes[1]) + ", not 0x50");
    const std::uint8_t parameter_block = bytes[0];
    const std::uint64_t start = (static_cast<std::uint64_t>(parameter_block) - 1) * block_size;
    if (parameter_block == 0 || start + 4 > bytes.size())
        throw format_error("The file is truncated or damaged: its parameter section (block " +
                           std::to_string(parameter_block) + ") lies outside the file");
    const std::uint8_t code = bytes[start + 3];
    if (!is_processor(code))
        throw format_error("Unknown processor type " + std::to_string(code) + " (84 Intel, 85 DEC, 86 MIPS)");

    file f;
    f.processor = static_cast<processor>(code);
    const bytes_view in(bytes, f.processor);
    f.header = read_header(in);
    // The section runs to the data section (POINT:DATA_START being one of the places a file gives
    // for it), else to the file's end; its records never run into the data.
    const std::uint8_t blocks = bytes[start + 2];
    const std::uint64_t declared_end = blocks == 0 ? in.size() : start + blocks * block_size;
    const data_starts starts(f.header.data_start, point_data_start(in, start), parameter_block,
                             whole_records(in, start), blocks == 0 ? 0 : declared_end);
    const byte_range parameters =
        read_parameter_section(in, start, declared_end, starts.records_limit(in.size()), f);
    work_out_layout(in, f, parameters, starts);
    return f;
}

} // namespace c3d
