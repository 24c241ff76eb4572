// The data start and the number of frames of a C3D file, weighed from the header, the parameters
// and the file's bytes.
#include "frame_extent.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace c3d {
namespace {

std::uint64_t block_offset(std::uint64_t block)
{
    return (block - 1) * block_size;
}

// "1 frame", "20 frames"
std::string counted(std::uint64_t n, const std::string& what)
{
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::optional<std::int64_t> long_field(const parameter_set& parameters, const char* name)
{
    const parameter* p = parameters.find("TRIAL", name);
    if (p == nullptr || p->type != parameter_type::integer || p->integers.size() < 2)
        return std::nullopt;
    return static_cast<std::int64_t>(static_cast<std::uint16_t>(p->integers[0])) +
           65536 * static_cast<std::int64_t>(static_cast<std::uint16_t>(p->integers[1]));
}

// A frame count a real parameter holds: a whole number from 0 to the most frame numbers of 32 bits
// hold; none for another value.
std::optional<std::uint64_t> real_count(std::optional<double> value)
{
    if (!value || !(*value >= 0.0 && *value <= 4294967295.0) || *value != std::floor(*value))
        return std::nullopt;
    return static_cast<std::uint64_t>(*value);
}

// POINT:FRAMES (an integer read unsigned, or a real) and POINT:LONG_FRAMES (a real, for files
// beyond 65535 frames), those that hold a count other than 0.
void add_counts(std::vector<frame_claim>& claims, const parameter_set& ps)
{
    if (const parameter* p = ps.find("POINT", "FRAMES"))
    {
        const bool real = p->type == parameter_type::real;
        const std::optional<std::uint64_t> count =
            real ? real_count(p->number(0)) : std::optional<std::uint64_t>(p->count());
        if (count && *count != 0)
            claims.push_back({*count, "POINT:FRAMES (" + counted(*count, "frame") + ")", "POINT:FRAMES",
                              real                                ? frame_claim::field::real_count
                              : p->type == parameter_type::integer ? frame_claim::field::sixteen_bit_count
                                                                   : frame_claim::field::exact});
    }
    if (const parameter* p = ps.find("POINT", "LONG_FRAMES"); p != nullptr && p->type == parameter_type::real)
        if (const auto count = real_count(p->number(0)); count && *count != 0)
            claims.push_back({*count, "POINT:LONG_FRAMES (" + counted(*count, "frame") + ")", "POINT:LONG_FRAMES",
                              frame_claim::field::real_count});
}

std::string capitalised(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

} // namespace

std::string misplaced(std::uint64_t block, const byte_range& parameters)
{
    const std::uint64_t offset = block_offset(block);
    if (offset < block_size)
        return "the header";
    if (parameters.holds(offset))
        return "the parameter section (bytes " + std::to_string(parameters.begin) + " to " +
               std::to_string(parameters.end) + ")";
    return {};
}

// ---- The data start ------------------------------------------------------------------------------

data_starts::data_starts(std::uint32_t header_block, std::uint32_t parameter_block, std::uint32_t section_block)
    : header_(header_block), parameter_(parameter_block), section_(section_block)
{
}

std::uint32_t data_starts::agreed() const
{
    const std::uint32_t h = header_candidate();
    const std::uint32_t p = parameter_candidate();
    if (h != 0 && p != 0 && h != p)
        return 0;
    return h != 0 ? h : p;
}

std::uint64_t data_starts::records_limit(std::uint64_t file_size) const
{
    const std::uint32_t later = std::max(header_candidate(), parameter_candidate());
    return later != 0 ? std::min(file_size, block_offset(later)) : file_size;
}

std::uint32_t data_starts::choose(const bytes_view& in, file& f, const byte_range& parameters,
                                  std::uint64_t declared_end) const
{
    const std::uint32_t h = header_candidate();
    const std::uint32_t p = parameter_candidate();
    const std::string disagree = "The header's data block " + std::to_string(header_) +
                                 " and POINT:DATA_START's block " + std::to_string(parameter_) + " disagree";
    if (h != 0 && p != 0 && h != p)
    {
        const bool header_after = block_offset(h) >= parameters.end;
        const bool parameter_after = block_offset(p) >= parameters.end;
        if (header_after && parameter_after)
        {
            f.notes.push_back(disagree + ", both after the parameter records (which end at byte " +
                              std::to_string(parameters.end) + "): reading the frames from block " +
                              std::to_string(h) + ", the header's");
            return h;
        }
        if (!header_after && !parameter_after)
            return 0;
        const std::uint32_t taken = header_after ? h : p;
        f.notes.push_back(disagree + ", and the parameter records run to byte " + std::to_string(parameters.end) +
                          ", past the start of block " + std::to_string(header_after ? p : h) +
                          ": reading the frames from block " + std::to_string(taken) + ", " +
                          (header_after ? "the header's" : "POINT:DATA_START's"));
        return taken;
    }
    const std::uint32_t block = agreed();
    if (block == 0)
        return 0;
    // Blocks the section declares beyond the data start are a writer's count gone wrong when the
    // data start holds frames; when it holds only zero bytes, the frames may follow it.
    const std::uint64_t offset = block_offset(block);
    if (declared_end > offset && offset < in.size() && in.zeros(offset, offset + block_size))
    {
        const std::uint64_t declared = (declared_end - parameters.begin) / block_size;
        const char* source = h != 0 && p != 0 ? "the header's and POINT:DATA_START's"
                             : h != 0          ? "the header's"
                                               : "POINT:DATA_START's";
        f.notes.push_back("The data section starts at block " + std::to_string(block) + " (" + source +
                          "), inside the " + counted(declared, "block") +
                          " the parameter section declares (to byte " + std::to_string(declared_end) +
                          "), and that block holds only zero bytes: the frames are read from it");
    }
    return block;
}

void data_starts::refuse(const byte_range& parameters) const
{
    if (header_ == 0 && parameter_ == 0)
        throw format_error("The file has frames but no data section (its data block is 0)");
    const std::uint32_t block = header_ != 0 ? header_ : parameter_;
    std::string where = misplaced(block, parameters);
    if (where.empty())
        where = "the blocks before the parameter section (block " + std::to_string(section_) + ")";
    const char* source = header_ == 0                ? "POINT:DATA_START's"
                         : parameter_ == header_ ? "the header's and POINT:DATA_START's"
                                                  : "the header's";
    throw format_error("The file is damaged: its data section would start in " + where + ", at block " +
                       std::to_string(block) + " (" + source + "), which holds no frame");
}

// ---- The frames --------------------------------------------------------------------------------

bool frame_claim::agrees_with(std::uint64_t n) const
{
    switch (kind)
    {
    case field::sixteen_bit_count: return frames == n || (n > 65535 && (frames == 65535 || frames == n % 65536));
    case field::capped_last_frame: return frames <= n;
    case field::real_count: return static_cast<double>(static_cast<float>(n)) == static_cast<double>(frames);
    case field::exact: break;
    }
    return frames == n;
}

std::uint64_t frame_claims::largest() const
{
    std::uint64_t n = 0;
    for (const frame_claim& c : claims)
        n = std::max(n, c.frames);
    return n;
}

std::optional<std::uint64_t> frame_claims::agreed() const
{
    for (const frame_claim& candidate : claims)
        if (std::all_of(claims.begin(), claims.end(),
                        [&](const frame_claim& c) { return c.agrees_with(candidate.frames); }))
            return candidate.frames;
    return std::nullopt;
}

std::string frame_claims::text() const
{
    std::string out;
    for (std::size_t i = 0; i < claims.size(); ++i)
        out += (i == 0 ? "" : i + 1 == claims.size() ? " and " : ", ") + claims[i].text;
    return capitalised(out);
}

frame_claims claims_of(const parameter_set& ps, const header& h)
{
    frame_claims c;
    c.first = h.first_frame;
    c.last = h.last_frame;
    std::string source = "the header's frames";
    const auto start_field = long_field(ps, "ACTUAL_START_FIELD");
    const auto end_field = long_field(ps, "ACTUAL_END_FIELD");
    if (start_field && end_field)
    {
        c.first = *start_field;
        c.last = *end_field;
        source = "the frames of TRIAL:ACTUAL_START_FIELD to ACTUAL_END_FIELD";
    }
    const std::uint64_t range = c.last >= c.first ? static_cast<std::uint64_t>(c.last - c.first + 1) : 0;
    const bool capped = !(start_field && end_field) && h.last_frame == 65535;
    c.claims.push_back({range,
                        source + " " + std::to_string(c.first) + " to " + std::to_string(c.last) + " (" +
                            counted(range, "frame") + ")",
                        "the range", capped ? frame_claim::field::capped_last_frame : frame_claim::field::exact,
                        true});
    add_counts(c.claims, ps);
    return c;
}

namespace {

// A range of none with no count to go by.
frame_count no_frames(file& f, const frame_claims& c)
{
    if (c.last + 1 < c.first)
        f.notes.push_back(capitalised(c.claims.front().text.substr(0, c.claims.front().text.find(" ("))) +
                          " hold none, and no parameter counts them: the file is read without frames");
    return {};
}

} // namespace

frame_count count_frames(const bytes_view& in, file& f, const frame_claims& c, std::uint64_t data_offset,
                         std::uint64_t frame_bytes, std::uint32_t block)
{
    const std::uint64_t largest = c.largest();
    if (largest == 0)
        return no_frames(f, c);
    const std::uint64_t size = in.size();
    const std::uint64_t held = data_offset < size ? (size - data_offset) / frame_bytes : 0;
    const std::optional<std::uint64_t> agreed = c.agreed();
    if (agreed && *agreed <= held)
        return {*agreed, *agreed};

    // A writer pads only the file's last block, with zeros: the zero bytes that end the file
    // within fewer than 512 bytes of its end. Frames from first_padding on lie in them; those below
    // the smallest claim the file holds are frames all the same.
    const std::uint64_t window = std::max(data_offset, size >= block_size ? size - (block_size - 1) : 0);
    std::uint64_t padding = size;
    while (padding > window && in.byte(padding - 1) == 0)
        --padding;
    const std::uint64_t first_padding =
        padding > data_offset ? (padding - data_offset + frame_bytes - 1) / frame_bytes : 0;
    std::uint64_t smallest_held = 0;
    for (const frame_claim& claim : c.claims)
        if (claim.frames != 0 && claim.frames <= held && (smallest_held == 0 || claim.frames < smallest_held))
            smallest_held = claim.frames;
    const std::uint64_t kept = std::max(std::min(first_padding, held), smallest_held);
    // A claim fits the file when nothing but padding follows its frames and none of them is padding.
    const auto fits = [&](std::uint64_t frames) { return frames >= first_padding && frames <= kept; };

    if (!agreed)
    {
        const frame_claim* taken = nullptr;
        for (const frame_claim& claim : c.claims)
            if (fits(claim.frames) && (taken == nullptr || (!taken->range && claim.frames < taken->frames)))
                taken = &claim;
        if (taken != nullptr)
        {
            const std::uint64_t end = data_offset + taken->frames * frame_bytes;
            f.notes.push_back(c.text() + " disagree: reading the " + counted(taken->frames, "frame") + " of " +
                              taken->source + " from frame " + std::to_string(c.first) + ", after which the file " +
                              (end >= size ? std::string("ends")
                                           : "holds only the " + std::to_string(size - end) +
                                                 " zero bytes that pad its last block"));
            return {taken->frames, taken->frames};
        }
    }

    // No claim fits the file: every whole frame it holds up to the largest claim, but the frames
    // of padding.
    if (data_offset >= size)
        throw format_error("The file is truncated: its data section (block " + std::to_string(block) +
                           ") starts beyond its end (" + std::to_string(size) + " bytes)");
    if (held == 0)
        throw format_error("The file is truncated: it ends before its first frame (" + std::to_string(frame_bytes) +
                           " bytes at offset " + std::to_string(data_offset) + ", " + std::to_string(size) +
                           " bytes in the file)");
    const std::uint64_t claimed = agreed.value_or(largest);
    const std::uint64_t whole = std::min(claimed, held);
    const std::uint64_t frames = std::min(whole, kept);
    const std::string where = counted(held, "whole frame") + " from block " + std::to_string(block);
    f.notes.push_back(c.text() +
                      (agreed ? " claim more frames than the file holds (" + where + ")"
                              : " disagree, and the file's " + where + " fit none of them") +
                      ": reading " + std::to_string(frames) + " from frame " + std::to_string(c.first) +
                      (whole == frames ? ""
                                       : ", leaving out the " + counted(whole - frames, "frame") +
                                             " of zero bytes after them in its last block"));
    return {claimed, frames};
}

frame_count count_frames(file& f, const frame_claims& c)
{
    const std::uint64_t largest = c.largest();
    if (largest == 0)
        return no_frames(f, c);
    if (const std::optional<std::uint64_t> agreed = c.agreed())
        return {*agreed, *agreed};
    const auto taken = std::find_if(c.claims.begin(), c.claims.end(),
                                    [&](const frame_claim& claim) { return claim.frames == largest; });
    f.notes.push_back(c.text() + " disagree, and frames without a channel take no byte to tell them by: reading the " +
                      counted(largest, "frame") + " of " + taken->source + " from frame " + std::to_string(c.first));
    return {largest, largest};
}

} // namespace c3d
