// Where the frames of a C3D file start and how many of them a read takes, decided from all the file
// says of them: the header, POINT:DATA_START, POINT:FRAMES, POINT:LONG_FRAMES, the TRIAL fields,
// where the parameter records end, ROTATION:DATA_START and the file's own length and last bytes. A
// choice the file leaves open is said in the file's notes; claims that agree with the file are
// read silently.
#pragma once

#include "file.h"
#include "file_bytes.h"
#include "parameter_section.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace c3d {

// Where data that would start at the block lie when they cannot be frames: "the header" or "the
// parameter section (bytes b to e)"; empty for a block after them (or between them).
std::string misplaced(std::uint64_t block, const byte_range& parameters);

// The two blocks a file gives for its first frame, header word 9 and POINT:DATA_START. A block at
// or before the parameter section's first (0 among them) gives none; so does one inside the
// parameter records, when the blocks the section declares (declared_end, 0 when it declares none)
// hold it and whole records (records) run from before it to a record in it and end with a last one.
class data_starts
{
public:
    data_starts(std::uint32_t header_block, std::uint32_t parameter_block, std::uint32_t section_block,
                const record_chain& records, std::uint64_t declared_end);

    // Where the parameter records end at the latest: the data block when the two agree or one
    // gives none, the later one when they disagree, at least the end of records a block lies
    // inside; without either, the file's end.
    std::uint64_t records_limit(std::uint64_t file_size) const;

    // Whether the frames of a claim, read from a block, end in the file's last block.
    using fit_test = std::function<bool(std::uint32_t block)>;

    // The block of the first frame once the records are read (they take parameters): the one both
    // give; when they disagree, the one at or after the records' end, and when both are, the one
    // from which a claim's frames end in the file's last block, else the header's (noted). A data
    // block that holds only zero bytes inside the blocks the section declares is noted. A block
    // inside the records gives way to the block after them (or after the declared blocks) from
    // which a claim's frames end in the file's last block (noted). 0 when no block is left.
    std::uint32_t choose(const bytes_view& in, file& f, const byte_range& parameters, const fit_test& fits) const;

    // Throws the refusal of a file that has frames but no block to read them from.
    [[noreturn]] void refuse(const byte_range& parameters) const;

private:
    std::uint32_t header_;
    std::uint32_t parameter_;
    std::uint32_t section_;
    record_chain records_;
    std::uint64_t declared_end_;
    bool header_inside_;
    bool parameter_inside_;

    bool inside_records(std::uint32_t block) const;
    std::uint32_t header_candidate() const { return header_ > section_ && !header_inside_ ? header_ : 0; }
    std::uint32_t parameter_candidate() const
    {
        return parameter_ > section_ && !parameter_inside_ ? parameter_ : 0;
    }
    std::uint32_t agreed() const;
    std::string source() const;
    std::uint32_t after_the_records(file& f, const fit_test& fits) const;
};

// One count of frames the file gives, with its words for the notes.
struct frame_claim
{
    enum class field
    {
        exact,
        real_count,        // a real: exact up to 2^24, the nearest single precision number beyond
        sixteen_bit_count, // an integer POINT:FRAMES: 65535 at the most, or wrapped past it
        capped_last_frame, // the header's last frame at 65535, the most its word holds
    };

    std::uint64_t frames = 0;
    std::string text;   // "the header's frames 1 to 20 (20 frames)", "POINT:FRAMES (21 frames)"
    std::string source; // "the range", "POINT:FRAMES", "POINT:LONG_FRAMES"
    field kind = field::exact;
    bool range = false;

    // Whether the claim says n frames, as far as its field can say it.
    bool agrees_with(std::uint64_t n) const;
};

// What the file says about its frames: the number of its first frame and the claims of their
// number, the range of frame numbers first (TRIAL:ACTUAL_START_FIELD to ACTUAL_END_FIELD when
// both exist and give a range, from frame 1 on, so that files of more than 65535 frames read
// whole; else the header's first and last frame), then POINT:FRAMES and POINT:LONG_FRAMES where
// they are not 0: a count left at 0 is a writer's that did not fill it.
struct frame_claims
{
    std::int64_t first = 1;
    std::int64_t last = 0;
    std::vector<frame_claim> claims;
    // An integer POINT:FRAMES of 0: no claim, but 65536 frames wrapped read so too.
    bool sixteen_bit_zero = false;

    std::uint64_t largest() const;
    // The number a claim says that every claim says, as far as its field can say it; none when
    // they disagree.
    std::optional<std::uint64_t> agreed() const;
    // Whether every claim says n, as far as its field can say it.
    bool all_agree_with(std::uint64_t n) const;
    // "The header's frames 1 to 20 (20 frames) and POINT:FRAMES (21 frames)", capitalised or not.
    std::string text(bool capital = true) const;
};

frame_claims claims_of(const parameter_set& parameters, const header& h);

// The bytes that may hold frames: from the data start to the rotation section, or to the file's
// end. A writer pads only the last block of its frames, with fewer than 512 zero bytes (some leave
// other bytes there): a region that does not end at a block's end holds no padding.
struct frame_region
{
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::uint64_t frame_bytes = 0;
    std::uint32_t block = 0;          // the data start
    std::uint32_t rotation_block = 0; // the rotation section that ends the region, 0 for the file's end

    std::uint64_t held() const { return begin < end ? (end - begin) / frame_bytes : 0; }
    // Whether the region holds n frames that end in its last block: fewer than 512 bytes after
    // them up to a block's end, or none.
    bool ends_in_last_block(std::uint64_t n) const;
    // Whether the region holds n frames and nothing after them but padding: the zero bytes of its
    // last block.
    bool fits(const bytes_view& in, std::uint64_t n) const;
    // The whole frames held but those lying in the padding: the zero bytes that end the last
    // block when it holds other bytes too.
    std::uint64_t unpadded(const bytes_view& in) const;
    // Whether n frames end where the file's zero padding begins: nothing after them but zero
    // bytes, fewer than a block's worth (a block of zeros after the frames is no padding).
    bool ends_at_zero_padding(const bytes_view& in, std::uint64_t n) const;
    // Whether n frames end inside a block whose other bytes repeat one value (zeros, or a filler
    // such as 0xFF): the padding a writer leaves after its last frame.
    bool padded_after(const bytes_view& in, std::uint64_t n) const;
};

// The region of frames of frame_bytes from block: to the rotation section at rotation_block (0
// for none) when it begins after the data start and no earlier than the end of the frames of the
// smallest claim, else to the file's end.
frame_region region_of(const bytes_view& in, const frame_claims& claims, std::uint32_t block,
                       std::uint64_t frame_bytes, std::uint32_t rotation_block);

// Whether the frames of a claim end in the region's last block: from a data start one block off,
// the frames of no claim do.
bool ends_a_claim(const frame_claims& claims, const frame_region& region);

struct frame_count
{
    std::uint64_t claimed = 0; // the claim taken, or the number settled on
    std::uint64_t frames = 0;  // the frames read
};

// The frames to read from the region: claims that agree and that the region holds, silently, unless
// the region holds more whole frames (less padding) that every claim says as far as its field can
// say it (a capped or wrapped count), which are read (noted), or a header capped at 65535 beside a
// 16-bit POINT:FRAMES of 0 is followed by whole frames of zero bytes (noted); where they disagree,
// the frames the region holds less padding when every claim says them so, else the claim after
// whose frames the region holds nothing but padding (the range when it is one of several, else the
// smallest), else the largest claim whose frames end in its last block before bytes that are not
// all zero, else, where the region holds every claim with other bytes after each, the range (else
// the smallest); else every whole frame up to the largest claim, but those of zero bytes in the
// region's last block that no claim held covers. Noted where chosen. Throws format_error for a
// file that holds no frame of claims that give some.
frame_count count_frames(const bytes_view& in, file& f, const frame_claims& claims, const frame_region& region);

// The frames of a file whose frames take no byte (no channel): the claims' number when they
// agree, else the largest (noted).
frame_count count_frames(file& f, const frame_claims& claims);

} // namespace c3d
