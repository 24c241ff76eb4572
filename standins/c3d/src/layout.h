// Where a C3D file lands in a data store, where an export takes one from, and the rules this
// plug-in applies where the format or a file leaves a choice. The import, the callables and the
// export follow them.
//
// Reading the file
// - 16-bit counts and block numbers are unsigned. The processor byte of the parameter section
//   (84 Intel, 85 DEC, 86 MIPS) gives the number representation of the whole file. A DEC real
//   whose exponent is 0 and sign clear is zero, whatever its fraction bits.
// - The parameter section is a chain of records read up to the data section or the file's end,
//   also past the blocks it declares (some writers declare too few; logged) and never into the
//   data section, whatever it declares. A record that cannot be read (no name, an unknown type,
//   dimensions or values that run past the next record or into the data section, more dimensions
//   than a store attribute can have: 32, a text's length not counted) is skipped, and a link
//   outside the section ends the chain, each logged with its offset (a link after which the
//   section holds only zero bytes ends it without a word); the rest is kept. A section of which
//   no record can be read fails the file. At most 16 such warnings are listed, then how many more
//   there were. A record whose description does not fit before the next record or the data
//   section (some writers end a record at its data, others write a group's description without
//   its length byte) is read with an empty description; one warning names the first such record
//   and counts the others.
// - Storage is floating point when POINT:SCALE (the header's scale without the parameter) is
//   negative. Points: POINT:USED (header word 2 without it). Analog channels: ANALOG:USED
//   (without it the header's analog values per frame over its samples per frame); samples per
//   frame: header word 10 (without it the analog values per frame over the channels).
// - The data start: header word 9 and POINT:DATA_START, a block at or before the parameter
//   section's first (0 among them) giving none, and so does a block the section declares and its
//   plainly formed records run through to their last: the frames then start after the records
//   where a claim's frames end in the file's last block (logged). Blocks that agree, or one alone:
//   the records end there and the frames start there; a block of zero bytes inside the blocks the
//   section declares is logged. Blocks that disagree: the records are read up to the later one,
//   and the one at or after their end is taken; when both are, the one from which a claim's frames
//   end in the file's last block, else the header's (logged). Neither, with frames to read: the
//   file fails. A ROTATION:DATA_START in the header or the parameter records leaves the rotations
//   unread (logged); one after the frames ends the bytes that may hold them.
// - Frames: the claims are the range (TRIAL:ACTUAL_START_FIELD to ACTUAL_END_FIELD, each two
//   16-bit words, low word first, when both exist and give a range from frame 1 on, so that files
//   of more than 65535 frames read whole; else the header's first and last frame), POINT:FRAMES
//   and POINT:LONG_FRAMES, those two when not 0. A field agrees with a claim it cannot hold: an
//   integer POINT:FRAMES of 65535 or of its low 16 bits, a header's last frame of 65535, a real of
//   its nearest single-precision value. Zero bytes ending the frames are padding only where the
//   frames end on a block's end. More whole frames held (less padding) than the claims say, every
//   claim saying them as far as its field can: those (logged). Claims that agree and that the file
//   holds are read. Else the claim the file holds with only zero bytes after it to the end of its
//   last block: the range when it is one of several, else the smallest (logged); else the largest
//   claim ending in the last block before other bytes; else, every claim held with other bytes
//   after, the range (else the smallest). Else every whole frame up to the largest claim (the
//   agreed one), but the frames of padding no claim held covers (logged); a file holding no frame
//   of them fails. A range of none that fits reads no frame (logged). Frames
//   without a channel take no byte: the agreed claim, else the largest (logged). With no frame to
//   read, only labels back the counts of points, analog channels and rotation signals: a count
//   beyond the labels (POINT:LABELS, ANALOG:LABELS, ROTATION:LABELS with their continuations) is
//   cut to them (logged), so that a damaged count costs nothing.
// - A point sample is invalid when its fourth word, as a signed integer, is negative: its
//   coordinates are then NaN. Integer coordinates are multiplied by |POINT:SCALE|.
// - Analogs: (raw - ANALOG:OFFSET) x ANALOG:SCALE x ANALOG:GEN_SCALE; with ANALOG:FORMAT
//   "UNSIGNED" the raw integers and the offsets are unsigned. A missing scale is 1, offset 0.
// - Lists of more than 255 entries continue in NAME2, NAME3, ... (LABELS2, DESCRIPTIONS2, SCALE2,
//   OFFSET2, UNITS2, ANGLES2, ...); they are read as one list.
// - Names of groups and parameters are upper-cased; '/', '\' and control characters become '_'.
//   Parameters whose group has no group record belong to the group "GROUP_<id>" (id the group
//   number the parameter names). A second group record of one id, and a second parameter of one
//   name in a group, are ignored (logged).
// - Messages and log lines are UTF-8: a byte of a name that belongs to no UTF-8 sequence is
//   written "\xNN" there (the store keeps the name's bytes).
//
// The store, below the group the import runs on
// - "Format/Metadata/<GROUP>": one group per parameter group, one attribute per parameter,
//   Integer as int16, Byte as int8, Real as float32, Char as string. The attribute has the
//   parameter's dimensions, a Char parameter without its first one (the text length): [L] is one
//   text, [L, n] a list of n. Element [i][j][k] is parameter (i, j, k) (the file stores the first
//   index fastest), so FORCE_PLATFORM:CHANNEL of dimensions (6, 2) holds 1, 7, 2, 8, ... Texts are
//   kept as stored (up to a NUL); descriptions and locks are not kept.
// - "Format/Header": int32 "NumberAnalogSamplesPerPointSample", "PointMaximumInterpolationGap",
//   "TotalAnalogSamplesPer3dSample" (analog channels x samples per frame), "FirstFrame",
//   "LastFrame" and "ProcessorType" (84, 85, 86); with header events, "EventTimes" (float32, s),
//   "EventLabels" (string) and "EventDisplayFlags" (int8, 0 shown, 1 hidden), in header order.
// - "Format/Data/Points": float32 [3, P, F], element (c, p, f) coordinate c of point p at frame f.
//   Attributes: "Labels" (trimmed POINT:LABELS; a missing or blank label is "uname*<n>", n from
//   1), "Descriptions" (trimmed), "Types", "Units", float64 "SampleRate" (POINT:RATE), float64
//   "StartTime" = (first frame - 1) / rate, uint64 "NumSamples" = F. "Types": "angle", "force",
//   "moment" or "power" for a label listed in POINT:ANGLES, FORCES, MOMENTS or POWERS (first list
//   that names it), every other point "marker" - POINT:SCALARS too: the type lists, SCALARS and
//   TYPE_GROUPS included, stay in Format/Metadata/POINT, where an export takes them back from.
//   "Units" by type: POINT:UNITS, ANGLE_UNITS, FORCE_UNITS, MOMENT_UNITS, POWER_UNITS.
// - "Format/Data/Analogs": float32 [1, A, S], S = F x samples per frame, scaled. Attributes
//   "Labels" (as for points), "Descriptions", "Units" (trimmed), int32 "Gain" (ANALOG:GAIN codes
//   0 to 5, 0 without the parameter or out of range), float32 "Scales" (ANALOG:SCALE), float32
//   "Offsets" (ANALOG:OFFSET, unsigned when the format says so), "Types" ("Analog"), float32
//   "Scale" (ANALOG:GEN_SCALE), float64 "SampleRate", float64 "StartTime", uint64 "NumSamples".
//   Both sets always exist, with every attribute, also for no point or no channel.
// - "Format/Data/Rotations" (files with a ROTATION group of used signals): float32 [16, R, S],
//   component r * 4 + c holding row r, column c of the pose (the file keeps matrices by
//   columns); a sample whose reliability value is negative is NaN. Attributes "Labels",
//   "Descriptions", "SampleRate", "StartTime", "NumSamples".
//
// Callables (paths are relative to the group the callable runs on; "" is that group)
// - "org.c3d.events-detect": SourceGroup (the acquisition, default ""), DestinationGroup (default
//   "Format/Events", always made, "DeviceType" = "EventToExport"), PartSeparator (default "_").
//   The events of Format/Metadata/EVENT when EVENT:USED is above 0 (times: minutes x 60 +
//   seconds of EVENT:TIMES; CONTEXTS, LABELS, SUBJECTS, DESCRIPTIONS, ICON_IDS; each with its
//   continuations NAME2, ... beyond 255 events), else the header
//   events of Format/Header (no context, subject or description; icon id -1): a file holding
//   both lists the same events twice, and the parameters say more. One float32 set per context
//   and label, named context + label with every PartSeparator removed ("Event" when that leaves
//   nothing), holding the times ascending, in seconds on the base of "StartTime". Attributes
//   "Context", "Label", "Subject", "Description" (the first non-empty one), "Type" (0 "General",
//   1 "Foot Strike", 2 "Foot Off" by icon id, else by the label's aliases, else the label) and
//   int32 "Icons" [1] (the icon id, 0 for -1). A set that exists is rewritten.
// - "org.c3d.detect-rotations": SourceGroup (default "Format"), DestinationGroup (default
//   "Format/Data/Skeleton"). Always makes <Destination>/Segments; for each signal of
//   <Source>/Data/Rotations a group <Destination>/Segments/<label> with float32 "T_SCS"
//   [4, 4, S] (row, column, sample) and float64 "SampleRate" and "StartTime".
// - "org.c3d.forceplate-detect": SourceGroup (the analog channel sets, default
//   "Format/Data/AnalogsExport"), MetadataSourceGroup ("" for <root>/Format/Metadata, else the
//   metadata group itself), DestinationGroup, ForceplateIndex (from 0), ChannelSets (optional:
//   the names of the platform's channel sets in SourceGroup, in CHANNEL's order, at least as many
//   as its type uses; a caller that found them, as the Python module does once for all platforms,
//   hands them so and they are taken as they are). Without ChannelSets, channel numbers of
//   FORCE_PLATFORM:CHANNEL name ANALOG:LABELS entries; entry n is the channel set a read made for
//   it, named as the analog split names the labels (trimmed; "uname*<n>" when blank; a label
//   already taken gets the first free label_1, label_2, ...). A set that carries "OriginalName"
//   is found by it, and only by it: the Python module's read writes it on every analog channel
//   set it makes, with "KeepsOriginalNames" on the analog group, and a relabel carries it over.
//   In a group with "KeepsOriginalNames" a set without "OriginalName" was made after the read
//   and is no platform's, whatever is removed or relabelled; in a group without it (stores of
//   earlier versions, acquisitions made from nothing) such a set is found by its own name. Of two
//   sets keeping one "OriginalName", the one of lower "RelativeSetIndex" (the read's: a channel
//   appended later comes after it). So a removed channel is missing, never replaced by another of
//   its label, and a channel relabelled onto its name stays itself; a missing channel, or an
//   entry below 1 (an export writes 0 for a channel it did not write), fails the detection.
//   Writes float32 "F_HO^LCS"
//   and "M_HO^LCS" [3, 1, N] (force and moment at the platform's own origin, in its frame),
//   float32 "p_SO^LCS" [3], "T_LCS" [4, 4] (platform frame to laboratory, row by row), "Corners"
//   [3, 4] (x, y, z rows of corners 1 to 4), int32 "Type", float64 "SampleRate" and "StartTime"
//   (of the first channel), uint64 "NumSamples".
//   The platform frame from CORNERS c1..c4 (file order): x = unit(c1 - c2),
//   z = unit(x cross (c1 - c4)), y = z cross x; the surface origin is the corners' mean. ORIGIN
//   is the vector from the platform's origin to the surface origin in that frame, normally with
//   a negative z; a file storing it with z > 0 uses the legacy sign, and all three components
//   are negated. Types: 1 (Fx, Fy, Fz, COP x, COP y relative to the surface origin, Tz), 2 (Fx,
//   Fy, Fz, Mx, My, Mz at the origin), 3 (Fx12, Fx34, Fy14, Fy23, Fz1..Fz4: sensors at
//   (+-ORIGIN x, +-ORIGIN y) in the sensor plane, whose centre is the origin; the surface origin
//   is (0, 0, ORIGIN z)), 4 (type 2 after FORCE_PLATFORM:CAL_MATRIX, 6 x 6 per platform).
//
// Writing a file (the handler's "write", from the layout the Python module keeps)
// - Channels: the point groups Format/Data/Angles, Forces, Markers, Moments, Powers (each group
//   the points of its kind) and Format/Data/AnalogsExport; sets [3 (1 for analogs), 1, samples],
//   copies or region references. Points across the five groups, analog channels within theirs, in
//   ascending "RelativeSetIndex"; a second set of an index and label (the split makes one per
//   repeat of a label) is left out, sets without an index come last; two sets of one index and
//   different labels are refused. Label: "Label", else "DisplayName", else the set's name;
//   "Description"; unit "Units", else "Unit"; analog gain code "Gain". A point whose label an
//   earlier point of another kind holds is written as the first free label_1, label_2, ... (with
//   a warning), since the file gives a label one kind.
// - Time base: "SampleRate", "NumSamples" and "StartTime" of Markers (else of the first point
//   group there is); first frame = StartTime x rate + 1, rounded (below 1 refused). Analog rate: the
//   analog group's "SampleRate" (else point rate x samples per frame); samples per frame:
//   Format/Header "NumberAnalogSamplesPerPointSample" (else the group's "NumSamples" over the
//   frames; analog channels with neither are refused). A channel holding fewer samples than the
//   file gives invalid points and NaN samples, one holding more is cut; a warning names each such
//   channel with what it holds. The raw sets
//   Format/Data/Points and Analogs are not read. Without a point or an analog value, frames take no
//   byte: the data section is empty whatever their number.
// - Events: every set of Format/Events, one event per time, with "Context", "Label" (else the
//   set's name after the context), "Subject", "Description", the icon id of "Icons" (-1 when it
//   holds 0, "Type" is not "General" and the set has no "ExplicitIcons": the import stores no
//   icon as 0; an id set as it is carries "ExplicitIcons").
// - The file: Intel (84), floating point; header block, parameters from block 2, data after them,
//   each section padded to whole blocks. Word 4 of a point is 0.0, or -1.0 with 0, 0, 0 for a
//   point without coordinates (NaN). Analog samples are written in their unit. Header events:
//   the first 18 by time, labels cut to 4 characters, shown; word 150 holds 12345.
// - Parameters: every group of Format/Metadata (its own attributes are none), each attribute one
//   parameter by the import's index rule; string Char (as long as its longest text, blanks after
//   shorter ones), float Real, boolean and 8-bit integers Byte, other integers Integer, an
//   integer beyond its type's range the next wider type (Byte, Integer, Real: no value changes).
//   Sub-groups are left out (logged). Regenerated: POINT USED, SCALE (-largest coordinate / 32000,
//   -1 without any), RATE, DATA_START, FRAMES (Real beyond 65535), LONG_FRAMES (when there or
//   beyond 65535), LABELS, DESCRIPTIONS, ANGLES, FORCES, MOMENTS, POWERS (labels of each kind),
//   UNITS, ANGLE_UNITS, FORCE_UNITS, MOMENT_UNITS, POWER_UNITS (the unit of the kind's first
//   point); ANALOG USED, LABELS, DESCRIPTIONS, UNITS, SCALE (1), OFFSET (0), GAIN, GEN_SCALE (1),
//   RATE; FORCE_PLATFORM:CHANNEL numbers, each made that of the written channel it named (found as
//   the platform detection finds it, by "OriginalName" or, as it allows, the set's name; an entry of the
//   platform's TYPE whose channel is not written - removed, or left out by the read - becomes 0,
//   with a warning, so that reading the file skips the platform rather than give it another
//   channel); EVENT (with events, or when the group is there) USED, CONTEXTS, LABELS,
//   DESCRIPTIONS, SUBJECTS, TIMES (0 minutes, the time in seconds), ICON_IDS, GENERIC_FLAGS (0); TRIAL
//   ACTUAL_START_FIELD and ACTUAL_END_FIELD (low word, high word; when the group is there or the
//   last frame is beyond 65535). Lists of more than 255 entries continue in NAME2, NAME3, ...
//   No rotation section is written. The ROTATION group (any letter case) is left out, with a
//   warning, when the acquisition holds rotations (the set Format/Data/Rotations, or a segment
//   group of Format/Data/Skeleton/Segments with its "T_SCS") or when the group describes a
//   rotation section (a DATA_START, or a USED whose first value is a number other than 0), which
//   readers would look for in vain; a group that describes none (USED 0, notes) is written.
// - Names: a file's readers compare them without letter case. A group named POINT, ANALOG, EVENT
//   or TRIAL in other letters is written under that name; a parameter named like a regenerated
//   one in other letters ("rate" in POINT) is left out with a warning (the regenerated one is
//   written). Two other groups, or two other parameters of one group, whose names differ only
//   in letter case are refused.
// - Refused, before anything is written: names that differ only in letter case (above), a dimension above 255, more than 7, texts above 255
//   bytes, a record above 32767 bytes, more than 255 parameter blocks or 127 groups, counts beyond
//   16 bits, frame numbers below 1 (the data would move against the event times) or beyond 32
//   bits, a channel of another shape. A device that refuses bytes fails the export, saying
//   after how many.
#pragma once

namespace c3d::names {

inline constexpr const char* format_group = "Format";
inline constexpr const char* metadata_group = "Metadata";
inline constexpr const char* header_group = "Header";
inline constexpr const char* data_group = "Data";
inline constexpr const char* points_set = "Points";
inline constexpr const char* analogs_set = "Analogs";
inline constexpr const char* rotations_set = "Rotations";
// Under Format/Data: one group per segment, its poses in "T_SCS" (what "org.c3d.detect-rotations"
// makes from the rotation set, and what the module's qvtGetRotations reads).
inline constexpr const char* segments_path = "Skeleton/Segments";
inline constexpr const char* pose_set = "T_SCS";
inline constexpr const char* metadata_path = "Format/Metadata";
inline constexpr const char* header_path = "Format/Header";
// On an analog channel set that a relabel moved: the name of its set before, which the platform
// channels keep finding it by.
inline constexpr const char* original_name = "OriginalName";
// On the analog group of an acquisition whose read gave every channel set it made its name in
// "OriginalName": a set without one was made after the read, and no platform's channel.
inline constexpr const char* keeps_original_names = "KeepsOriginalNames";
// On an event set whose "Icons" holds the id as it was set, 0 included (without it, 0 stands for
// no id unless "Type" is "General").
inline constexpr const char* explicit_icons = "ExplicitIcons";
// On a point group: the Python module's metadata edits set the unit parameter of its kind
// (POINT:UNITS for the markers, ANGLE_UNITS for the angles, ...), which an export writes from the
// unit of the kind's first point when it has one: the export then says when that is not the value
// set.
inline constexpr const char* unit_parameter_set = "UnitParameterSet";

} // namespace c3d::names
