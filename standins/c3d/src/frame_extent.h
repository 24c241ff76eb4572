// Where the frames of a C3D file start and how many of them a read takes, decided from all the file
// says of them: the header, POINT:DATA_START, POINT:FRAMES, POINT:LONG_FRAMES, the TRIAL fields,
// where the parameter records end, and the file's own length and last bytes. A choice the file
// leaves open is said in the file's notes; claims that agree with the file are read silently.
#pragma once

#include "file.h"
#include "file_bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace c3d {

// Where data that would start at the block lie when they cannot be frames: "the header" or "the
// parameter section (bytes b to e)"; empty for a block after them (or between them).
std::string misplaced(std::uint64_t block, const byte_range& parameters);

// The two blocks a file gives for its first frame, header word 9 and POINT:DATA_START. A block at
// or before the parameter section's first (0 among them) gives none.
class data_starts
{
public:
    data_starts(std::uint32_t header_block, std::uint32_t parameter_block, std::uint32_t section_block);

    // Where the parameter records end at the latest: the data block when the two agree or one
    // gives none, the later one when they disagree; without either, the file's end.
    std::uint64_t records_limit(std::uint64_t file_size) const;

    // The block of the first frame once the records are read (they take parameters): the one both
    // give; when they disagree, the one at or after the records' end, the header's when both are
    // (noted). A data block that holds only zero bytes inside the blocks the section declares
    // (declared_end, 0 when it declares none) is noted. 0 when neither gives a block.
    std::uint32_t choose(const bytes_view& in, file& f, const byte_range& parameters,
                         std::uint64_t declared_end) const;

    // Throws the refusal of a file that has frames but no block to read them from.
    [[noreturn]] void refuse(const byte_range& parameters) const;

private:
    std::uint32_t header_;
    std::uint32_t parameter_;
    std::uint32_t section_;

    std::uint32_t header_candidate() const { return header_ > section_ ? header_ : 0; }
    std::uint32_t parameter_candidate() const { return parameter_ > section_ ? parameter_ : 0; }
    std::uint32_t agreed() const;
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
// both exist and give a range, so that files of more than 65535 frames read whole; else the
// header's first and last frame), then POINT:FRAMES and POINT:LONG_FRAMES where they are not 0:
// a count left at 0 is a writer's that did not fill it.
struct frame_claims
{
    std::int64_t first = 1;
    std::int64_t last = 0;
    std::vector<frame_claim> claims;

    std::uint64_t largest() const;
    // The number every claim says, as far as its field can say it; none when they disagree.
    std::optional<std::uint64_t> agreed() const;
    // "The header's frames 1 to 20 (20 frames) and POINT:FRAMES (21 frames)".
    std::string text() const;
};

frame_claims claims_of(const parameter_set& parameters, const header& h);

struct frame_count
{
    std::uint64_t claimed = 0; // the claim taken, or the largest
    std::uint64_t frames = 0;  // the frames read
};

// The frames to read from data_offset (in block), each frame_bytes long: claims that agree and
// that the file holds, silently; where they disagree, the one after whose frames the file holds
// nothing but the zero bytes that pad its last block (the range when it is one of several, else
// the smallest); where none does, every whole frame up to the largest claim, but those of zero
// bytes in the file's last block. Noted where chosen. Throws format_error for a file that holds
// no frame of claims that give some.
frame_count count_frames(const bytes_view& in, file& f, const frame_claims& claims, std::uint64_t data_offset,
                         std::uint64_t frame_bytes, std::uint32_t block);

// The frames of a file whose frames take no byte (no channel): the claims' number when they
// agree, else the largest (noted).
frame_count count_frames(file& f, const frame_claims& claims);

} // namespace c3d
