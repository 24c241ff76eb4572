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
void add_counts(frame_claims& c, const parameter_set& ps)
{
    std::vector<frame_claim>& claims = c.claims;
    if (const parameter* p = ps.find("POINT", "FRAMES"))
    {
        const bool real = p->type == parameter_type::real;
        const std::optional<std::uint64_t> count =
            real ? real_count(p->number(0)) : std::optional<std::uint64_t>(p->count());
        c.sixteen_bit_zero = p->type == parameter_type::integer && count == 0u;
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

namespace {

// Said of a block the read takes because the claims fit the file from it.
constexpr const char* fitting = "where the frames of a claim end in the file's last block";

} // namespace

data_starts::data_starts(std::uint32_t header_block, std::uint32_t parameter_block, std::uint32_t section_block,
                         const record_chain& records, std::uint64_t declared_end)
    : header_(header_block), parameter_(parameter_block), section_(section_block), records_(records),
      declared_end_(declared_end), header_inside_(inside_records(header_block)),
      parameter_inside_(inside_records(parameter_block))
{
}

bool data_starts::inside_records(std::uint32_t block) const
{
    if (block <= section_ || !records_.whole || declared_end_ == 0)
        return false;
    const std::uint64_t offset = block_offset(block);
    return offset < declared_end_ && records_.last_head >= offset;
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
    if (later != 0)
        return std::min(file_size, block_offset(later));
    if (header_inside_ || parameter_inside_)
        return std::min(file_size, records_.end);
    return file_size;
}

std::string data_starts::source() const
{
    return header_ == 0 || header_ <= section_ ? "POINT:DATA_START's"
           : parameter_ == header_             ? "the header's and POINT:DATA_START's"
                                               : "the header's";
}

std::uint32_t data_starts::after_the_records(file& f, const fit_test& fits) const
{
    const std::uint64_t section = block_offset(section_);
    const auto after = static_cast<std::uint32_t>((records_.end + block_size - 1) / block_size + 1);
    const auto declared = static_cast<std::uint32_t>(declared_end_ / block_size + 1);
    for (const std::uint32_t block : {after, declared})
        if (fits(block))
        {
            const std::uint32_t named = header_inside_ ? header_ : parameter_;
            f.notes.push_back("The data block " + std::to_string(named) + " (" + source() +
                              ") lies inside the parameter section: the " +
                              counted((declared_end_ - section) / block_size, "block") +
                              " it declares hold its records, linked up to the last, which ends at byte " +
                              std::to_string(records_.end) + "; reading the frames from block " +
                              std::to_string(block) + ", after them, " + fitting);
            return block;
        }
    return 0;
}

std::uint32_t data_starts::choose(const bytes_view& in, file& f, const byte_range& parameters,
                                  const fit_test& fits) const
{
    const std::uint32_t h = header_ > section_ ? header_ : 0;
    const std::uint32_t p = parameter_ > section_ ? parameter_ : 0;
    const std::string disagree = "The header's data block " + std::to_string(header_) +
                                 " and POINT:DATA_START's block " + std::to_string(parameter_) + " disagree";
    if (h != 0 && p != 0 && h != p)
    {
        const bool header_after = !header_inside_ && block_offset(h) >= parameters.end;
        const bool parameter_after = !parameter_inside_ && block_offset(p) >= parameters.end;
        if (header_after && parameter_after)
        {
            // A block off by some is read as frames all the same: the one from which the claims
            // fit the file is the writer's.
            const bool parameter_taken = !fits(h) && fits(p);
            f.notes.push_back(disagree + ", both after the parameter records (which end at byte " +
                              std::to_string(parameters.end) + "): reading the frames from block " +
                              std::to_string(parameter_taken ? p : h) + ", " +
                              (parameter_taken ? std::string("POINT:DATA_START's, ") + fitting : "the header's"));
            return parameter_taken ? p : h;
        }
        if (!header_after && !parameter_after)
            return header_inside_ || parameter_inside_ ? after_the_records(f, fits) : 0;
        const std::uint32_t taken = header_after ? h : p;
        f.notes.push_back(disagree + ", and the parameter records run to byte " + std::to_string(parameters.end) +
                          ", past the start of block " + std::to_string(header_after ? p : h) +
                          ": reading the frames from block " + std::to_string(taken) + ", " +
                          (header_after ? "the header's" : "POINT:DATA_START's"));
        return taken;
    }
    if (header_inside_ || parameter_inside_)
        return after_the_records(f, fits);
    const std::uint32_t block = agreed();
    if (block == 0)
        return 0;
    // Blocks the section declares beyond the data start are a writer's count gone wrong when the
    // data start holds frames; when it holds only zero bytes, the frames may follow it.
    const std::uint64_t offset = block_offset(block);
    if (declared_end_ > offset && offset < in.size() && in.zeros(offset, offset + block_size))
    {
        const std::uint64_t declared = (declared_end_ - parameters.begin) / block_size;
        f.notes.push_back("The data section starts at block " + std::to_string(block) + " (" + source() +
                          "), inside the " + counted(declared, "block") +
                          " the parameter section declares (to byte " + std::to_string(declared_end_) +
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

bool frame_claims::all_agree_with(std::uint64_t n) const
{
    return std::all_of(claims.begin(), claims.end(), [&](const frame_claim& c) { return c.agrees_with(n); });
}

std::optional<std::uint64_t> frame_claims::agreed() const
{
    for (const frame_claim& candidate : claims)
        if (all_agree_with(candidate.frames))
            return candidate.frames;
    return std::nullopt;
}

std::string frame_claims::text(bool capital) const
{
    std::string out;
    for (std::size_t i = 0; i < claims.size(); ++i)
        out += (i == 0 ? "" : i + 1 == claims.size() ? " and " : ", ") + claims[i].text;
    return capital ? capitalised(out) : out;
}

frame_claims claims_of(const parameter_set& ps, const header& h)
{
    frame_claims c;
    c.first = h.first_frame;
    c.last = h.last_frame;
    std::string source = "the header's frames";
    const auto start_field = long_field(ps, "ACTUAL_START_FIELD");
    const auto end_field = long_field(ps, "ACTUAL_END_FIELD");
    // Fields left at 0, or ending before they start, give no range: the header's is taken.
    const bool trial = start_field && end_field && *start_field >= 1 && *end_field >= *start_field;
    if (trial)
    {
        c.first = *start_field;
        c.last = *end_field;
        source = "the frames of TRIAL:ACTUAL_START_FIELD to ACTUAL_END_FIELD";
    }
    const std::uint64_t range = c.last >= c.first ? static_cast<std::uint64_t>(c.last - c.first + 1) : 0;
    const bool capped = !trial && h.last_frame == 65535;
    c.claims.push_back({range,
                        source + " " + std::to_string(c.first) + " to " + std::to_string(c.last) + " (" +
                            counted(range, "frame") + ")",
                        "the range", capped ? frame_claim::field::capped_last_frame : frame_claim::field::exact,
                        true});
    add_counts(c, ps);
    return c;
}

// ---- The region of frames --------------------------------------------------------------------------

bool frame_region::ends_in_last_block(std::uint64_t n) const
{
    if (n > held())
        return false;
    const std::uint64_t after = begin + n * frame_bytes;
    return after >= end || (end % block_size == 0 && end - after < block_size);
}

bool frame_region::fits(const bytes_view& in, std::uint64_t n) const
{
    return ends_in_last_block(n) && in.zeros(begin + n * frame_bytes, end);
}

std::uint64_t frame_region::unpadded(const bytes_view& in) const
{
    const std::uint64_t whole = held();
    if (whole == 0 || end % block_size != 0)
        return whole;
    // Padding is fewer than 512 bytes: a last block of zero bytes alone holds frames of zeros.
    std::uint64_t zeros_from = end;
    const std::uint64_t last_block = end - block_size;
    while (zeros_from > last_block && in.byte(zeros_from - 1) == 0)
        --zeros_from;
    if (zeros_from == last_block)
        return whole;
    return std::min(whole, (zeros_from - begin + frame_bytes - 1) / frame_bytes);
}

bool frame_region::ends_at_zero_padding(const bytes_view& in, std::uint64_t n) const
{
    return fits(in, n) && (end % block_size != 0 || end - begin < block_size || !in.zeros(end - block_size, end));
}

bool frame_region::padded_after(const bytes_view& in, std::uint64_t n) const
{
    const std::uint64_t after = begin + n * frame_bytes;
    if (n == 0 || after >= end || (after - begin) % block_size == 0)
        return false;
    const std::uint64_t block_end = std::min(end, after + block_size - (after - begin) % block_size);
    const auto filler = in.byte(after);
    for (std::uint64_t i = after + 1; i < block_end; ++i)
        if (in.byte(i) != filler)
            return false;
    return true;
}

frame_region region_of(const bytes_view& in, const frame_claims& c, std::uint32_t block, std::uint64_t frame_bytes,
                       std::uint32_t rotation_block)
{
    frame_region r;
    r.begin = block_offset(block);
    r.end = in.size();
    r.frame_bytes = frame_bytes;
    r.block = block;
    // The rotation section ends the frames when it begins after the frames of some claim.
    std::uint64_t smallest = 0;
    for (const frame_claim& claim : c.claims)
        if (claim.frames != 0 && (smallest == 0 || claim.frames < smallest))
            smallest = claim.frames;
    const std::uint64_t rotations = rotation_block != 0 ? block_offset(rotation_block) : 0;
    if (rotations > r.begin && rotations <= in.size() && (rotations - r.begin) / frame_bytes >= smallest)
    {
        r.end = rotations;
        r.rotation_block = rotation_block;
    }
    return r;
}

bool ends_a_claim(const frame_claims& c, const frame_region& r)
{
    return std::any_of(c.claims.begin(), c.claims.end(),
                       [&](const frame_claim& claim) { return claim.frames != 0 && r.ends_in_last_block(claim.frames); });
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

// "32 whole frames from block 3", with " to the rotation section (block 5)" where it ends them.
std::string whole_frames(const frame_region& r, std::uint64_t n)
{
    return counted(n, "whole frame") + " from block " + std::to_string(r.block) +
           (r.rotation_block != 0 ? " to the rotation section (block " + std::to_string(r.rotation_block) + ")"
                                  : "");
}

// What follows n frames that end in the region's last block.
std::string after_frames(const bytes_view& in, const frame_region& r, std::uint64_t n)
{
    const std::uint64_t end = r.begin + n * r.frame_bytes;
    if (end >= r.end)
        return r.rotation_block != 0 ? "the rotation section begins (block " + std::to_string(r.rotation_block) + ")"
                                     : "the file ends";
    const std::string before =
        r.rotation_block != 0 ? " before the rotation section (block " + std::to_string(r.rotation_block) + ")" : "";
    if (in.zeros(end, r.end))
        return "the file holds only the " + std::to_string(r.end - end) + " zero bytes that pad its last block" +
               before;
    return "the file holds only the " + std::to_string(r.end - end) + " bytes that end its last block" + before +
           ", not all of them zero";
}

} // namespace

frame_count count_frames(const bytes_view& in, file& f, const frame_claims& c, const frame_region& r)
{
    const std::uint64_t largest = c.largest();
    if (largest == 0)
        return no_frames(f, c);
    const std::uint64_t held = r.held();
    const std::uint64_t kept = r.unpadded(in);
    const std::optional<std::uint64_t> agreed = c.agreed();
    const std::string from = " from frame " + std::to_string(c.first);

    // Fields that hold no more than 16 bits (a header capped at 65535, a count wrapped or capped)
    // say the frames the file holds, less padding, when that number agrees with every one of them,
    // the frames end where the file's zero padding begins, and no claim's frames are followed by
    // padding of their own (whatever the file holds after that is no frame).
    const bool beyond_the_fields =
        kept != 0 && (!agreed || kept > *agreed) && c.all_agree_with(kept) && r.ends_at_zero_padding(in, kept) &&
        std::none_of(c.claims.begin(), c.claims.end(), [&](const frame_claim& claim) {
            return claim.frames < kept && r.padded_after(in, claim.frames);
        });
    if (beyond_the_fields)
    {
        f.notes.push_back("The file holds " + whole_frames(r, kept) + ", as many as " + c.text(false) +
                          " say as far as their fields hold a count: reading " + std::to_string(kept) + from);
        return {kept, kept};
    }
    if (agreed && *agreed <= held)
    {
        // A header capped at 65535 beside a 16-bit count of 0 (65536 wrapped, or not filled) says
        // no more: whole frames after the capped count are taken for padding or trailing bytes,
        // which they may not be.
        if (held > *agreed && c.sixteen_bit_zero && c.claims.front().kind == frame_claim::field::capped_last_frame)
        {
            const std::uint64_t after = r.begin + *agreed * r.frame_bytes;
            const bool zeros = in.zeros(after, r.end);
            f.notes.push_back(c.text() + ", beside POINT:FRAMES 0, say no more than " + counted(*agreed, "frame") +
                              ", and the file holds " + whole_frames(r, held) + ", " +
                              counted(held - *agreed, "frame") +
                              (zeros ? " of zero bytes" : " of bytes that are not all zero") + " after them" +
                              (r.ends_in_last_block(*agreed) ? " in its last block" : "") + ": reading " +
                              std::to_string(*agreed) + from +
                              (zeros ? ", taking those for padding" : ", leaving those out"));
        }
        return {*agreed, *agreed};
    }

    if (!agreed)
    {
        const auto take = [&](const frame_claim& claim, const std::string& after) {
            f.notes.push_back(c.text() + " disagree" + after + ": reading the " + counted(claim.frames, "frame") +
                              " of " + claim.source + from +
                              (after.empty() ? ", after which " + after_frames(in, r, claim.frames) : ""));
            return frame_count{claim.frames, claim.frames};
        };
        // The claim after whose frames the file holds nothing but padding; the range among several.
        const frame_claim* taken = nullptr;
        for (const frame_claim& claim : c.claims)
            if (r.fits(in, claim.frames) && (taken == nullptr || (!taken->range && claim.frames < taken->frames)))
                taken = &claim;
        if (taken != nullptr)
            return take(*taken, "");
        // Some writers leave other bytes than zero in the padding of their last block: a claim
        // whose frames end there is taken, the largest, since the bytes between such claims are
        // frames one of them covers.
        for (const frame_claim& claim : c.claims)
            if (r.ends_in_last_block(claim.frames) && (taken == nullptr || claim.frames > taken->frames))
                taken = &claim;
        if (taken != nullptr)
            return take(*taken, "");
        // The file holds the frames of each claim and other bytes after them all: the range, else
        // the smallest claim, never up to the largest, which would read those bytes as frames.
        if (largest <= held)
        {
            for (const frame_claim& claim : c.claims)
                if (claim.frames != 0 && (taken == nullptr || (!taken->range && claim.frames < taken->frames)))
                    taken = &claim;
            return take(*taken, ", and the file holds the frames of each with bytes after them that are no padding");
        }
    }

    // No claim fits the file (a truncated file, a count that wrapped, a capped header): every whole
    // frame it holds up to the largest claim, but the frames of zero bytes in its last block that
    // no claim held covers.
    if (r.begin >= in.size())
        throw format_error("The file is truncated: its data section (block " + std::to_string(r.block) +
                           ") starts beyond its end (" + std::to_string(in.size()) + " bytes)");
    if (held == 0)
        throw format_error("The file is truncated: it ends before its first frame (" + std::to_string(r.frame_bytes) +
                           " bytes at offset " + std::to_string(r.begin) + ", " + std::to_string(in.size()) +
                           " bytes in the file)");
    const std::uint64_t claimed = agreed.value_or(largest);
    std::uint64_t covered = 0;
    for (const frame_claim& claim : c.claims)
        if (claim.frames <= held)
            covered = std::max(covered, claim.frames);
    const std::uint64_t whole = std::min(claimed, held);
    const std::uint64_t frames = std::min(whole, std::max(kept, covered));
    const std::string where = whole_frames(r, held);
    f.notes.push_back(c.text() +
                      (agreed ? " claim more frames than the file holds (" + where + ")"
                              : " disagree, and the file's " + where + " fit none of them") +
                      ": reading " + std::to_string(frames) + from +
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
