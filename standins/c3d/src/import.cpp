// Writing a read C3D file into the store.
#include "import.h"

#include "channels.h"
#include "data_section.h"
#include "element_order.h"
#include "layout.h"

#include <algorithm>
#include <limits>

namespace c3d {
namespace {

// Values decoded per write: the data go to the store in slabs of frames, so that an import needs
// little memory beside the file and the store.
constexpr std::uint64_t slab_values = std::uint64_t{1} << 22;

// Converts element by element. A value outside T wraps modulo its range, so a byte held as 200 is
// stored as the int8 -56.
template <typename T>
std::vector<T> narrowed(const std::vector<std::int16_t>& values)
{
    return std::vector<T>(values.begin(), values.end());
}

// Empty store dimensions mean a single value, written with put; anything else is an array and goes
// through put_values. Texts take one path for both, since put_texts is given the dimensions either
// way.
void write_parameter(engine& e, group_handle group, const parameter& p)
{
    const dimensions dims = p.store_dimensions();
    switch (p.type)
    {
    case parameter_type::character:
        // The file varies the first index fastest, the store the last. Values 1 to 6 of dimensions
        // (2, 3) are therefore written as 1, 3, 5, 2, 4, 6.
        e.put_texts(group, p.name, to_row_major(p.texts, dims), dims);
        return;
    case parameter_type::byte:
        // A single value is taken with at(0), so an empty list throws instead of reading past its
        // end.
        if (dims.empty())
            return e.put(group, p.name, static_cast<std::int8_t>(p.integers.at(0)));
        return e.put_values(group, p.name, to_row_major(narrowed<std::int8_t>(p.integers), dims), dims);
    case parameter_type::integer:
        if (dims.empty())
            return e.put(group, p.name, p.integers.at(0));
        return e.put_values(group, p.name, to_row_major(p.integers, dims), dims);
    case parameter_type::real:
        if (dims.empty())
            return e.put(group, p.name, p.reals.at(0));
        return e.put_values(group, p.name, to_row_major(p.reals, dims), dims);
    }
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647, so a huge count or frame number
// keeps its sign.
std::int32_t clamp32(std::int64_t value)
{
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void write_header(engine& e, group_handle format, const file& f)
{
    const data_layout& l = f.layout;
    group_handle header = e.create_group(format, names::header_group);
    e.put(header, "NumberAnalogSamplesPerPointSample", static_cast<std::int32_t>(l.analog_ratio));
    e.put(header, "PointMaximumInterpolationGap", static_cast<std::int32_t>(f.header.max_interpolation_gap));
    // The product is formed in 64 bits and clamped afterwards; multiplying in 32 bits could wrap
    // before the clamp saw it.
    e.put(header, "TotalAnalogSamplesPer3dSample",
          clamp32(static_cast<std::int64_t>(l.analogs) * static_cast<std::int64_t>(l.analog_ratio)));
    e.put(header, "FirstFrame", clamp32(l.first_frame));
    // The last frame is inclusive, hence the -1: first frame 1 with 100 claimed frames gives 100.
    // It follows the claimed count, while the sets are sized by l.frames, so the two can differ.
    e.put(header, "LastFrame", clamp32(l.first_frame + static_cast<std::int64_t>(l.claimed_frames) - 1));
    e.put(header, "ProcessorType", static_cast<std::int32_t>(f.processor));
    const auto& events = f.header.events;
    // Without events none of the three event attributes is created, so a reader must allow for
    // their absence.
    if (events.empty())
        return;
    // Three parallel lists: index i is the same event in each, so they must be filled together and
    // share one dimension.
    std::vector<float> times;
    std::vector<std::string> labels;
    std::vector<std::int8_t> flags;
    for (const auto& event : events)
    {
        times.push_back(event.time);
        labels.push_back(event.label);
        flags.push_back(static_cast<std::int8_t>(event.display));
    }
    const dimensions dims{static_cast<std::int64_t>(events.size())};
    e.put_values(header, "EventTimes", times, dims);
    e.put_texts(header, "EventLabels", labels, dims);
    e.put_values(header, "EventDisplayFlags", flags, dims);
}

// The time attributes every imported set carries.
void put_timing(engine& e, set_handle set, double rate, double start, std::uint64_t samples)
{
    // Rate and sample count are those of the set itself, while the callers here pass the same
    // start time for points, analogs and rotations.
    e.put(set, "SampleRate", rate);
    e.put(set, "StartTime", start);
    e.put(set, "NumSamples", samples);
}

// The store's dimensions are signed. Inside a braced list an unsigned 64-bit count would be a
// narrowing error, so counts pass through here first.
std::int64_t extent(std::uint64_t n)
{
    return static_cast<std::int64_t>(n);
}

// Decodes and writes frames slab by slab; decode(first, count, buffer) fills values_per_frame *
// count values laid out as the set's leading dimensions by count.
template <typename Decode>
void write_in_slabs(engine& e, set_handle set, std::uint64_t frames, std::uint64_t values_per_frame,
                    const dimensions& leading, std::uint64_t samples_per_frame, Decode decode)
{
    // Also protects the division below from a frame without values. The set itself already exists
    // by then and keeps its attributes.
    if (frames == 0 || values_per_frame == 0)
        return;
    // A frame larger than the slab limit is still written whole, one frame at a time; a slab of 0
    // would never end the loop.
    const std::uint64_t slab = std::max<std::uint64_t>(1, slab_values / values_per_frame);
    // Sized for the largest slab and reused; a shorter last slab fills only the front.
    std::vector<float> buffer(std::min(slab, frames) * values_per_frame);
    for (std::uint64_t first = 0; first < frames; first += slab)
    {
        const std::uint64_t count = std::min(slab, frames - first);
        decode(first, count, buffer.data());
        // A slab spans the leading dimensions in full and moves only along the last one, which
        // counts samples, not frames. With 8 analog channels at ratio 10, a slab is 52428 frames,
        // so the second starts at sample 524280.
        dimensions offsets(leading.size(), 0);
        offsets.push_back(extent(first * samples_per_frame));
        dimensions counts = leading;
        counts.push_back(extent(count * samples_per_frame));
        e.write(set, buffer.data(), offsets, counts);
    }
}

void write_points(engine& e, group_handle data, const file& f, std::span<const std::uint8_t> bytes)
{
    const data_layout& l = f.layout;
    const point_channels channels = points_of(f);
    const dimensions list{extent(l.points)};
    // Dimensions are component, point, frame. The time dimension comes last because write_in_slabs
    // appends its offset and count after the leading ones.
    set_handle set = e.create_set(data, names::points_set, OSTRANA_ELEMENT_FLOAT32, {3, extent(l.points), extent(l.frames)});
    e.put_texts(set, "Labels", channels.labels, list);
    e.put_texts(set, "Descriptions", channels.descriptions, list);
    e.put_texts(set, "Types", channels.types, list);
    e.put_texts(set, "Units", channels.units, list);
    put_timing(e, set, l.point_rate, l.start_time(), l.frames);
    // The factor is widened to 64 bits before multiplying. One sample per frame makes frame and
    // sample offsets equal here.
    write_in_slabs(e, set, l.frames, 3 * std::uint64_t{l.points}, {3, extent(l.points)}, 1,
                   [&](std::uint64_t first, std::uint64_t count, float* out) { decode_points(f, bytes, first, count, out); });
}

void write_analogs(engine& e, group_handle data, const file& f, std::span<const std::uint8_t> bytes)
{
    const data_layout& l = f.layout;
    const analog_channels channels = analogs_of(f);
    const dimensions list{extent(l.analogs)};
    // The last dimension is in samples, and must equal frames times analog_ratio for the slabs
    // written below to fill it.
    set_handle set =
        e.create_set(data, names::analogs_set, OSTRANA_ELEMENT_FLOAT32, {1, extent(l.analogs), extent(l.analog_samples())});
    e.put_texts(set, "Labels", channels.labels, list);
    e.put_texts(set, "Descriptions", channels.descriptions, list);
    e.put_texts(set, "Units", channels.units, list);
    e.put_values(set, "Gain", channels.gains, list);
    e.put_values(set, "Scales", channels.scales, list);
    e.put_values(set, "Offsets", channels.offsets, list);
    e.put_texts(set, "Types", std::vector<std::string>(l.analogs, "Analog"), list);
    e.put(set, "Scale", static_cast<float>(l.general_scale));
    put_timing(e, set, l.analog_rate, l.start_time(), l.analog_samples());
    // The loop and decode_analogs count in frames; the analog_ratio argument turns those into
    // sample offsets for the store. Passing analog_samples as the frame count would apply the
    // ratio twice.
    write_in_slabs(e, set, l.frames, std::uint64_t{l.analogs} * l.analog_ratio, {1, extent(l.analogs)}, l.analog_ratio,
                   [&](std::uint64_t first, std::uint64_t count, float* out) { decode_analogs(f, bytes, first, count, out); });
}

void write_rotations(engine& e, group_handle data, const file& f, std::span<const std::uint8_t> bytes)
{
    const data_layout& l = f.layout;
    // Unlike points and analogs, no set is made when there is nothing to hold, so its presence
    // tells that the file has rotations.
    if (l.rotations == 0)
        return;
    const rotation_channels channels = rotations_of(f);
    const dimensions list{extent(l.rotations)};
    set_handle set = e.create_set(data, names::rotations_set, OSTRANA_ELEMENT_FLOAT32,
                                  {16, extent(l.rotations), extent(l.rotation_samples)});
    e.put_texts(set, "Labels", channels.labels, list);
    e.put_texts(set, "Descriptions", channels.descriptions, list);
    put_timing(e, set, l.rotation_rate, l.start_time(), l.rotation_samples);
    // Rotations run on their own rate and length, so their samples take the place of frames, with
    // a ratio of 1. Each pose is 16 values.
    write_in_slabs(e, set, l.rotation_samples, 16 * std::uint64_t{l.rotations}, {16, extent(l.rotations)}, 1,
                   [&](std::uint64_t first, std::uint64_t count, float* out) {
                       decode_rotations(f, bytes, first, count, out);
                   });
}

} // namespace

device_content::device_content(engine& e)
{
    ostrana_io_device* device = e.device();
    if (device == nullptr)
        throw failure("No device to read from");
    // The sign is checked before the conversion to size_t, where a negative size would turn into a
    // huge one.
    const std::int64_t size = e.device_table().size(device);
    if (size < 0)
        throw failure("The device has no size");
    const char* memory = e.device_table().data(device);
    if (memory != nullptr)
    {
        // Nothing is copied here, so the bytes stay valid only as long as the device keeps this
        // memory.
        view_ = {reinterpret_cast<const std::uint8_t*>(memory), static_cast<std::size_t>(size)};
        return;
    }
    copy_.resize(static_cast<std::size_t>(size));
    // The read starts at the device's current position, so it is moved to the beginning first.
    e.bytes_table().seek_begin(device, 0);
    e.bytes_table().read_uint8_array(device, copy_.data(), copy_.size());
    // The view points into copy_, so it is set after the resize, and copy_ must not be resized
    // again while the view is used.
    view_ = copy_;
}

void import_metadata(engine& e, const file& f)
{
    group_handle format = e.create_group(e.root(), names::format_group);
    group_handle metadata = e.create_group(format, names::metadata_group);
    // Group and parameter names become store names as they stand, so they must already be free of
    // characters such as '/'.
    for (const auto& g : f.parameters.groups())
    {
        group_handle group = e.create_group(metadata, g.name);
        for (const auto& p : g.parameters)
            write_parameter(e, group, p);
    }
    write_header(e, format, f);
}

// The layout in f says where the frames lie in bytes, so both must come from the same file
// content.
void import_data(engine& e, const file& f, std::span<const std::uint8_t> bytes)
{
    group_handle format = e.create_group(e.root(), names::format_group);
    group_handle data = e.create_group(format, names::data_group);
    write_points(e, data, f, bytes);
    write_analogs(e, data, f, bytes);
    write_rotations(e, data, f, bytes);
}

void log_notes(engine& e, const file& f)
{
    // Notes are passed on as warnings in the order they were gathered; none of them stops the
    // import.
    for (const auto& note : f.notes)
        e.warning(note);
}

} // namespace c3d
