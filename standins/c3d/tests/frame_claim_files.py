"""Small C3D files whose header and parameters disagree about their frames or about where the
frames start, and whose parameter sections declare more or fewer blocks than their records
fill: one table of file shapes, each written in the Intel, DEC and MIPS forms, with the frames
and the warnings a read must give, or the refusal it must make.

    for case in CASES: case.name, case.layout, case.frames, case.warnings(built), case.refusal
    built = build(case.layout, processor)    # built.data, and where its parts lie

The frames a file holds are numbered from 0: point p of frame f at (10 f + 3 p + 1, + 2, + 3),
analog channel A0 at f + 1, so that no frame of data is all zero bytes. A case reads `frames`
frames from where it must start: the frames of data, after the frames of zero bytes of the blocks
before them that it must start at (`lead_blocks`). The table's frames and data starts are what the
writer of each file knows, never worked out from its bytes: check_with_reader() has the
independent reader of testing/python read those frames from that block and confirms that they hold
the values the layout wrote.
"""

import dataclasses
import math
import pathlib
import struct
import sys

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "testing" / "python"))
import c3d_reader  # noqa: E402

BLOCK = 512
INTEL, DEC, MIPS = c3d_reader.INTEL, c3d_reader.DEC, c3d_reader.MIPS
PROCESSORS = {"intel": INTEL, "dec": DEC, "mips": MIPS}
RATE = 100.0
POINT_LABELS = ("P0", "P1")
ANALOG_LABELS = ("A0",)
FAR_LINK = 0x7000  # a link far past any data start of these files


def point_value(frame, point, component):
    return 10.0 * frame + 3.0 * point + component + 1.0


def analog_value(frame):
    return frame + 1.0


class Encoder:
    """Numbers as a processor type writes them (written here, not taken from the plug-in)."""

    def __init__(self, processor):
        self.processor = processor
        self.order = ">" if processor == MIPS else "<"

    def int16(self, value):
        return struct.pack(self.order + "h", value)

    def uint16(self, value):
        return struct.pack(self.order + "H", value)

    def float32(self, value):
        if self.processor != DEC:
            return struct.pack(self.order + "f", value)
        # DEC F-floating: 0.1fff... x 2^(e - 128), its sign, exponent and top fraction bits in
        # the first 16-bit word, the other 16 fraction bits in the second, each little-endian.
        if value == 0:
            return bytes(4)
        mantissa, exponent = math.frexp(abs(value))
        fraction = int(round((mantissa - 0.5) * (1 << 24)))
        high = (0x8000 if value < 0 else 0) | (exponent + 128) << 7 | fraction >> 16
        return struct.pack("<HH", high, fraction & 0xFFFF)


@dataclasses.dataclass(frozen=True)
class Layout:
    """What a file says and holds. None for a data block means the block where the frames are."""
    channels: str = "points"            # "points" (P0 and P1) or "analogs" (A0 alone)
    storage: str = "float"              # "float" or "integer" (16-bit words)
    written: int = 20                   # frames of data after the data start
    first: int = 1                      # the header's first and last frame
    last: int = 20
    frames_parameter: tuple = ("integer", 20)  # POINT:FRAMES (kind, value), None for none
    long_frames: float = None           # POINT:LONG_FRAMES, None for none
    header_data_start: int = None
    data_start_parameter: int = None    # POINT:DATA_START
    declared_blocks: int = None         # None: the blocks the records fill
    filler: int = 0                     # texts of 100 bytes (NOTES:TEXT) that lengthen the records
    zero_blocks: int = 0                # blocks of zero bytes between the records and the frames
    last_link: str = "end"              # the last record's link: "end" (0), "data" (to the frames' block), "far"
    last_description: int = 0           # the length of the last record's description, whose text is not written
    label_count: int = 0                # the labels POINT:LABELS dimensions give (not written); 0: those written
    data: bool = True                   # False: the file ends after its parameter section
    zero_tail: int = 0                  # the last frames of data written as zero bytes
    padded: bool = True                 # the frames padded with zero bytes to the end of their block
    pad_fill: bytes = b""               # bytes other than zero at the start of that padding
    trailing: bytes = b""               # bytes after the frames (and their padding)
    trial: tuple = None                 # TRIAL:ACTUAL_START_FIELD and ACTUAL_END_FIELD, None for none
    rotation: bool = False              # a rotation section (one signal) in the blocks after the frames


@dataclasses.dataclass
class Built:
    data: bytes
    last_record: int     # the offset of the last record
    records_end: int     # the byte after the last record (its description's length byte)
    frames_block: int    # the block of the first frame of data
    declared_end: int    # the byte after the blocks the section declares
    rotation_block: int = 0  # the block of the rotation section, 0 without one


def _record(group_id, name, body):
    return (group_id, name.encode("ascii"), body)


def _parameter(e, group_id, name, type_code, dims, raw):
    return _record(group_id, name, struct.pack("bB", type_code, len(dims)) + bytes(dims) + raw + b"\x00")


def _integer(e, group_id, name, value):
    return _parameter(e, group_id, name, 2, [], e.int16(value) if value < 32768 else e.uint16(value))


def _real(e, group_id, name, value):
    return _parameter(e, group_id, name, 4, [], e.float32(value))


def _texts(e, group_id, name, values, length):
    raw = b"".join(v.encode("ascii").ljust(length) for v in values)
    return _parameter(e, group_id, name, -1, [length, len(values)], raw)


def _trial_field(e, name, frame):
    return _parameter(e, 4, name, 2, [2], e.uint16(frame & 0xFFFF) + e.uint16(frame >> 16))


def _records(layout, e, data_start_parameter, rotation_block):
    points = layout.channels == "points"
    integer = layout.storage == "integer"
    records = [_record(-1, "POINT", b"\x00"), _record(-2, "ANALOG", b"\x00"),
               _integer(e, 1, "USED", len(POINT_LABELS) if points else 0),
               _real(e, 1, "SCALE", 0.5 if integer else -1.0), _real(e, 1, "RATE", RATE)]
    if layout.frames_parameter is not None:
        kind, value = layout.frames_parameter
        records.append((_integer if kind == "integer" else _real)(e, 1, "FRAMES", value))
    if layout.long_frames is not None:
        records.append(_real(e, 1, "LONG_FRAMES", layout.long_frames))
    records.append(_integer(e, 1, "DATA_START", data_start_parameter))
    if layout.filler:
        records += [_record(-3, "NOTES", b"\x00"), _texts(e, 3, "TEXT", ["x" * 100] * layout.filler, 100)]
    records += [_integer(e, 2, "USED", 0 if points else len(ANALOG_LABELS)), _real(e, 2, "RATE", RATE),
                _texts(e, 1, "UNITS", ["mm"], 2)]
    if layout.trial is not None:
        records += [_record(-4, "TRIAL", b"\x00"), _trial_field(e, "ACTUAL_START_FIELD", layout.trial[0]),
                    _trial_field(e, "ACTUAL_END_FIELD", layout.trial[1])]
    if layout.rotation:
        records += [_record(-5, "ROTATION", b"\x00"), _integer(e, 5, "USED", 1), _integer(e, 5, "RATIO", 1),
                    _integer(e, 5, "DATA_START", rotation_block), _texts(e, 5, "LABELS", ["R0"], 2)]
    labels = _texts(e, 1, "LABELS", POINT_LABELS, 2) if points else _texts(e, 2, "LABELS", ANALOG_LABELS, 2)
    if layout.label_count:
        group_id, name, body = labels
        labels = (group_id, name, body[:3] + bytes([layout.label_count]) + body[4:])
    records.append(labels)
    return records


def _section(layout, e, data_start_parameter, frames_block, rotation_block=0):
    """The parameter section's bytes up to the end of its last record, and that record's offset
    within them."""
    section = bytearray([1, 0x50, 0, e.processor])
    records = _records(layout, e, data_start_parameter, rotation_block)
    last_link = 0
    for i, (group_id, name, body) in enumerate(records):
        last_record = len(section)
        section += struct.pack("bb", len(name), group_id) + name
        last_link = len(section)
        section += e.uint16(len(body) + 2) + body
    if layout.last_link == "end" or frames_block is None:  # None: only the size is wanted
        section[last_link:last_link + 2] = e.uint16(0)
    elif layout.last_link == "data":
        section[last_link:last_link + 2] = e.uint16((frames_block - 2) * BLOCK - last_link)
    else:
        section[last_link:last_link + 2] = e.uint16(FAR_LINK)
    section[-1] = layout.last_description
    return section, last_record


def _frames(layout, e):
    value = e.int16 if layout.storage == "integer" else e.float32
    scale = 2.0 if layout.storage == "integer" else 1.0  # integers count half millimetres
    out = bytearray()
    for f in range(layout.written):
        if layout.channels == "points":
            for p in range(len(POINT_LABELS)):
                out += b"".join(value(int(point_value(f, p, c) * scale) if scale != 1.0 else point_value(f, p, c))
                                for c in range(3)) + value(0)
        else:
            out += value(int(analog_value(f)) if layout.storage == "integer" else analog_value(f))
    zeros = layout.zero_tail * frame_size(layout)
    return bytes(out[:len(out) - zeros]) + bytes(zeros)


def _rotations(layout, e):
    """One rotation signal of `written` samples: the identity turned by f degrees about z, reliable."""
    out = bytearray()
    for f in range(layout.written):
        c, s = math.cos(math.radians(f)), math.sin(math.radians(f))
        matrix = [c, s, 0.0, 0.0, -s, c, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0]  # by columns
        out += b"".join(e.float32(v) for v in matrix + [1.0])
    return bytes(out) + bytes(-len(out) % BLOCK)


def build(layout, processor):
    e = Encoder(processor)
    record_blocks = -(-len(_section(layout, e, 0, None)[0]) // BLOCK)
    frames_block = 2 + record_blocks + layout.zero_blocks
    header_block = frames_block if layout.header_data_start is None else layout.header_data_start
    parameter_block = frames_block if layout.data_start_parameter is None else layout.data_start_parameter
    data = _frames(layout, e) if layout.data else b""
    if layout.padded:
        padding = -len(data) % BLOCK
        data += layout.pad_fill[:padding] + bytes(padding - len(layout.pad_fill[:padding]))
    rotation_block = frames_block + len(data) // BLOCK if layout.rotation else 0
    section, last_record = _section(layout, e, parameter_block, frames_block, rotation_block)
    records_end = BLOCK + len(section)
    declared = record_blocks if layout.declared_blocks is None else layout.declared_blocks
    section[2] = declared
    section += bytes((record_blocks + layout.zero_blocks) * BLOCK - len(section))

    integer = layout.storage == "integer"
    points = len(POINT_LABELS) if layout.channels == "points" else 0
    analogs = 0 if layout.channels == "points" else len(ANALOG_LABELS)
    header = bytearray(BLOCK)
    header[0], header[1] = 2, 0x50
    for word, value in ((2, points), (3, analogs), (4, layout.first), (5, layout.last), (9, header_block),
                        (10, 1)):
        header[2 * (word - 1):2 * word] = e.uint16(value)
    header[12:16] = e.float32(0.5 if integer else -1.0)
    header[20:24] = e.float32(RATE)

    if layout.rotation:
        data += _rotations(layout, e)
    data += layout.trailing
    return Built(bytes(header) + bytes(section) + data, BLOCK + last_record, records_end, frames_block,
                 BLOCK + BLOCK * (declared if declared else 0), rotation_block)


# ---- The warnings of a read, as the plug-in words them -----------------------------------------

def counted(n, what):
    return f"{n} {what}{'' if n == 1 else 's'}"


def gives_range(trial):
    return trial is not None and 1 <= trial[0] <= trial[1]


def range_text(layout):
    if gives_range(layout.trial):
        first, last = layout.trial
        return (f"the frames of TRIAL:ACTUAL_START_FIELD to ACTUAL_END_FIELD {first} to {last} "
                f"({counted(last - first + 1, 'frame')})")
    first, last = layout.first, layout.last
    return f"the header's frames {first} to {last} ({counted(max(last - first + 1, 0), 'frame')})"


def claims_text(layout, capital=True):
    """The frame counts a layout gives: the range, then the parameters not 0."""
    parts = [range_text(layout)]
    if layout.frames_parameter is not None and layout.frames_parameter[1] != 0:
        parts.append(f"POINT:FRAMES ({counted(int(layout.frames_parameter[1]), 'frame')})")
    if layout.long_frames:
        parts.append(f"POINT:LONG_FRAMES ({counted(int(layout.long_frames), 'frame')})")
    text = parts[0] if len(parts) == 1 else ", ".join(parts[:-1]) + " and " + parts[-1]
    return text[0].upper() + text[1:] if capital else text


def first_frame(layout):
    return layout.trial[0] if gives_range(layout.trial) else layout.first


def frame_size(layout):
    width = 2 if layout.storage == "integer" else 4
    return width * (4 * len(POINT_LABELS) if layout.channels == "points" else len(ANALOG_LABELS))


def _region_end(built):
    """Where the frames' bytes end: at the rotation section, else at the end of the file."""
    return (built.rotation_block - 1) * BLOCK if built.rotation_block else len(built.data)


def _where(built, whole):
    rotation = f" to the rotation section (block {built.rotation_block})" if built.rotation_block else ""
    return f"{counted(whole, 'whole frame')} from block {built.frames_block}{rotation}"


def chosen(source, read):
    """The warning of claims that disagree, of which the file holds one with at most padding after it."""
    def text(layout, built):
        end = (built.frames_block - 1) * BLOCK + read * frame_size(layout)
        tail = _region_end(built) - end
        before = f" before the rotation section (block {built.rotation_block})" if built.rotation_block else ""
        if tail and any(built.data[end:_region_end(built)]):
            after = f"the file holds only the {tail} bytes that end its last block{before}, not all of them zero"
        elif tail:
            after = f"the file holds only the {tail} zero bytes that pad its last block{before}"
        else:
            after = f"the rotation section begins (block {built.rotation_block})" if built.rotation_block else \
                "the file ends"
        return (f"{claims_text(layout)} disagree: reading the {counted(read, 'frame')} of {source} from frame "
                f"{first_frame(layout)}, after which {after}")
    return text


def unpadded(source, read):
    """The warning of claims that disagree, the file holding the frames of each and bytes other than
    padding after them all."""
    def text(layout, built):
        return (f"{claims_text(layout)} disagree, and the file holds the frames of each with bytes after them that "
                f"are no padding: reading the {counted(read, 'frame')} of {source} from frame {first_frame(layout)}")
    return text


def held(read, left_out=0, agree=False):
    """The warning of claims none of which the file holds with at most padding after it."""
    def text(layout, built):
        whole = (_region_end(built) - (built.frames_block - 1) * BLOCK) // frame_size(layout)
        where = _where(built, whole)
        start = (f"{claims_text(layout)} claim more frames than the file holds ({where})" if agree
                 else f"{claims_text(layout)} disagree, and the file's {where} fit none of them")
        rest = (f", leaving out the {counted(left_out, 'frame')} of zero bytes after them in its last block"
                if left_out else "")
        return f"{start}: reading {read} from frame {first_frame(layout)}{rest}"
    return text


def beyond_the_fields(read):
    """The warning of a file holding more frames than its claims say, as many as their fields can say."""
    def text(layout, built):
        return (f"The file holds {_where(built, read)}, as many as {claims_text(layout, capital=False)} say as far "
                f"as their fields hold a count: reading {read} from frame {first_frame(layout)}")
    return text


def zero_count_beside_a_capped_header(layout, built):
    """The warning of a header capped at 65535 beside POINT:FRAMES 0, whole frames after its range."""
    size = frame_size(layout)
    end = (built.frames_block - 1) * BLOCK + layout.written * size
    whole = (_region_end(built) - (built.frames_block - 1) * BLOCK) // size
    zeros = not any(built.data[end:_region_end(built)])
    where = " in its last block" if _region_end(built) - end < BLOCK else ""
    return (f"{claims_text(layout)}, beside POINT:FRAMES 0, say no more than {counted(layout.written, 'frame')}, "
            f"and the file holds {_where(built, whole)}, {counted(whole - layout.written, 'frame')} of "
            f"{'zero bytes' if zeros else 'bytes that are not all zero'} after them{where}: reading "
            f"{layout.written} from frame {first_frame(layout)}, "
            f"{'taking those for padding' if zeros else 'leaving those out'}")


FITTING = "where the frames of a claim end in the file's last block"


def data_start_chosen(block, both_after):
    """The warning of a header and a POINT:DATA_START that disagree."""
    def text(layout, built):
        h = built.frames_block if layout.header_data_start is None else layout.header_data_start
        d = built.frames_block if layout.data_start_parameter is None else layout.data_start_parameter
        start = f"The header's data block {h} and POINT:DATA_START's block {d} disagree"
        if both_after:
            which = "the header's" if block == h else "POINT:DATA_START's, " + FITTING
            return (f"{start}, both after the parameter records (which end at byte {built.records_end}): reading "
                    f"the frames from block {block}, {which}")
        other = d if block == h else h
        return (f"{start}, and the parameter records run to byte {built.records_end}, past the start of block "
                f"{other}: reading the frames from block {block}, "
                f"{'the header' + chr(39) + 's' if block == h else 'POINT:DATA_START' + chr(39) + 's'}")
    return text


def _data_start_source(layout):
    given = [layout.header_data_start, layout.data_start_parameter]
    if all(g is not None and g > 1 for g in given) or all(g is None for g in given):
        return "the header's and POINT:DATA_START's"
    return "the header's" if layout.header_data_start not in (None, 0) else "POINT:DATA_START's"


def data_start_in_the_records(layout, built):
    """The warning of data starts that name a block the declared section's records run through."""
    block = layout.header_data_start or layout.data_start_parameter
    declared = built.declared_end // BLOCK - 1
    return (f"The data block {block} ({_data_start_source(layout)}) lies inside the parameter section: the "
            f"{counted(declared, 'block')} it declares hold its records, linked up to the last, which ends at byte "
            f"{built.records_end}; reading the frames from block {built.frames_block}, after them, {FITTING}")


def zero_data_block(layout, built):
    blocks = built.declared_end // BLOCK - 1
    return (f"The data section starts at block {built.frames_block - layout.zero_blocks} (the header's and "
            f"POINT:DATA_START's), inside the {counted(blocks, 'block')} the parameter section declares (to byte "
            f"{built.declared_end}), and that block holds only zero bytes: the frames are read from it")


def under_declared(layout, built):
    declared = built.declared_end // BLOCK - 1
    return (f"The parameter section declares {counted(declared, 'block')} (to byte "
            f"{built.declared_end}), but its parameters run to byte {built.records_end}: those beyond are read too")


def description_into_the_data(layout, built):
    return (f"The parameter POINT:LABELS at offset {built.last_record} is read without a description: its "
            f"description ({layout.last_description} bytes at offset {built.records_end}) does not fit before the "
            f"end of the parameter section (which ends at byte {(built.frames_block - 1) * BLOCK})")


def labels_into_the_data(layout, built):
    values = built.last_record + 2 + len("LABELS") + 2 + 4  # after the link, type, rank and dimensions
    return (f"The parameter POINT:LABELS at offset {built.last_record} is not read: its values "
            f"({2 * layout.label_count} bytes at offset {values}) do not fit before the end of the parameter section "
            f"(which ends at byte {(built.frames_block - 1) * BLOCK})")


def section_text(built):
    return f"the parameter section (bytes {BLOCK} to {built.records_end})"


@dataclasses.dataclass
class Case:
    name: str
    layout: Layout
    frames: int = 20                 # frames read
    claimed: int = None              # the frames the header's last frame is set from; None: frames
    lead_blocks: int = 0             # blocks of zero bytes before the frames of data that the read starts at
    first_frame: int = 1
    warning_texts: tuple = ()        # texts, or functions of (layout, built) giving them
    labels: tuple = None             # the channels' labels, when not those the file gives
    refusal: object = None           # text, or a function of built giving it; None for a read

    def claimed_frames(self):
        return self.frames if self.claimed is None else self.claimed

    def warnings(self, built):
        return [w(self.layout, built) if callable(w) else w for w in self.warning_texts]

    def refusal_text(self, built):
        return self.refusal(built) if callable(self.refusal) else self.refusal


A = Layout  # shorthand in the table
ANALOGS = dict(channels="analogs")
# Texts of 700 bytes: with them the records fill two blocks.
LONG = dict(filler=7)
# Bytes other than zero after the frames, where no padding is.
GARBAGE = dict(padded=False, trailing=bytes(range(1, 256)) * 4)

CASES = [
    # Claims that agree, held by the file: silent.
    Case("header-agrees", A()),
    Case("header-agrees-integer-storage", A(storage="integer")),
    Case("analogs-only-agree", A(**ANALOGS)),
    # POINT:FRAMES left at 0 by a writer that did not fill it.
    Case("frames-parameter-zero", A(frames_parameter=("integer", 0))),
    Case("frames-parameter-zero-analogs", A(frames_parameter=("integer", 0), **ANALOGS)),
    # Frames of zero bytes at the end are frames, padded or not.
    Case("last-frames-zero", A(zero_tail=3)),
    Case("last-frames-zero-unpadded", A(zero_tail=3, padded=False)),
    Case("bytes-after-the-frames", A(**GARBAGE)),
    # TRIAL fields that give no range are no range: the header's is.
    Case("trial-fields-end-before-their-start", A(trial=(101, 0))),
    Case("trial-fields-zero", A(trial=(0, 0))),
    Case("trial-fields-agree", A(first=1, last=20, trial=(101, 120)), first_frame=101),
    # A rotation section after the frames' blocks.
    Case("rotation-section", A(rotation=True)),

    # Claims that disagree: the one the file holds with nothing but padding after it.
    Case("last-before-first", A(first=100, last=2), first_frame=100,
         warning_texts=(chosen("POINT:FRAMES", 20),)),
    Case("real-frames-parameter", A(first=100, last=2, frames_parameter=("real", 20.0)), first_frame=100,
         warning_texts=(chosen("POINT:FRAMES", 20),)),
    Case("header-claims-fewer", A(last=10), warning_texts=(chosen("POINT:FRAMES", 20),)),
    Case("parameter-claims-fewer", A(frames_parameter=("integer", 10)), warning_texts=(chosen("the range", 20),)),
    Case("parameter-claims-more-than-held", A(frames_parameter=("integer", 1000)),
         warning_texts=(chosen("the range", 20),)),
    # Block padding is no frame: POINT:FRAMES one more than the frames, or a stale LONG_FRAMES.
    Case("frames-parameter-one-more", A(frames_parameter=("integer", 21)), warning_texts=(chosen("the range", 20),)),
    Case("frames-parameter-one-more-integer-storage", A(storage="integer", frames_parameter=("integer", 21)),
         warning_texts=(chosen("the range", 20),)),
    Case("frames-parameter-one-more-analogs", A(frames_parameter=("integer", 21), **ANALOGS),
         warning_texts=(chosen("the range", 20),)),
    Case("stale-long-frames", A(long_frames=25.0), warning_texts=(chosen("the range", 20),)),
    Case("stale-long-frames-analogs", A(long_frames=25.0, **ANALOGS), warning_texts=(chosen("the range", 20),)),
    # The frames of one claim end where a rotation section begins: the padding before it is no frame.
    Case("frames-parameter-one-more-rotation", A(frames_parameter=("integer", 21), rotation=True),
         warning_texts=(chosen("the range", 20),)),
    Case("stale-long-frames-rotation", A(long_frames=25.0, rotation=True), warning_texts=(chosen("the range", 20),)),
    # The only claim that fits the file covers frames of zero bytes: they are frames all the same.
    Case("parameter-claims-fewer-last-frames-zero", A(frames_parameter=("integer", 10), zero_tail=3),
         warning_texts=(chosen("the range", 20),)),
    Case("parameter-claims-fewer-last-frames-zero-unpadded",
         A(frames_parameter=("integer", 10), zero_tail=3, padded=False), warning_texts=(chosen("the range", 20),)),
    Case("header-claims-fewer-last-frames-zero", A(last=10, zero_tail=3),
         warning_texts=(chosen("POINT:FRAMES", 20),)),
    Case("stale-long-frames-fewer-last-frames-zero", A(long_frames=10.0, zero_tail=3),
         warning_texts=(chosen("the range", 20),)),
    Case("parameter-claims-fewer-analogs-integer-last-frames-zero",
         A(storage="integer", frames_parameter=("integer", 10), zero_tail=4, **ANALOGS),
         warning_texts=(chosen("the range", 20),)),
    Case("range-wider-count-fewer-analogs", A(last=100, frames_parameter=("integer", 10), **ANALOGS), frames=100,
         warning_texts=(chosen("the range", 100),)),
    # Two claims fit, the smaller one's frames followed by frames of zero bytes: the range.
    Case("parameter-claims-fewer-by-frames-of-zero-bytes", A(frames_parameter=("integer", 18), zero_tail=3),
         warning_texts=(chosen("the range", 20),)),
    Case("header-claims-one-more", A(last=21), frames=21, warning_texts=(chosen("the range", 21),)),
    # Not padded: the zero bytes after the smaller claim are frames; the larger one alone fits.
    Case("parameter-claims-fewer-by-frames-of-zero-bytes-unpadded",
         A(frames_parameter=("integer", 18), zero_tail=3, padded=False), warning_texts=(chosen("the range", 20),)),
    # Bytes other than zero in the padding of the last block (some writers leave them there): the
    # largest claim whose frames end in that block.
    Case("header-claims-fewer-bytes-in-the-padding", A(last=10, pad_fill=b"EVNT" * 8),
         warning_texts=(chosen("POINT:FRAMES", 20),)),
    Case("parameter-claims-more-than-held-bytes-in-the-padding", A(frames_parameter=("integer", 1000),
                                                                   pad_fill=b"EVNT" * 8),
         warning_texts=(chosen("the range", 20),)),
    Case("header-claims-fewer-bytes-in-the-padding-analogs", A(last=10, pad_fill=b"EVNT" * 8, **ANALOGS),
         warning_texts=(chosen("POINT:FRAMES", 20),)),
    # Every claim held, bytes other than padding after each: the range, never up to the largest.
    Case("trial-range-frames-parameter-one-more-bytes-after",
         A(trial=(1, 20), frames_parameter=("integer", 21), **GARBAGE), warning_texts=(unpadded("the range", 20),)),
    Case("frames-parameter-one-more-bytes-after", A(frames_parameter=("integer", 21), **GARBAGE),
         warning_texts=(unpadded("the range", 20),)),
    Case("range-of-none-bytes-after", A(last=0, **GARBAGE), warning_texts=(unpadded("POINT:FRAMES", 20),)),
    # A header range of none, the file ending after its parameters: no frame, with a warning.
    Case("no-frames-after-the-parameters", A(first=1, last=0, data=False), frames=0,
         warning_texts=(chosen("the range", 0),)),
    Case("last-before-first-without-a-count", A(first=100, last=2, frames_parameter=None), frames=0,
         first_frame=100, warning_texts=("The header's frames 100 to 2 hold none, and no parameter counts them: the "
                                         "file is read without frames",)),

    # None of the claims held with only padding after: every whole frame up to the largest claim,
    # zero frames of the last block left out.
    Case("range-wider-count-fewer", A(last=100, frames_parameter=("integer", 10)), claimed=100,
         warning_texts=(held(20, left_out=12),)),
    # Header capped at 65535, POINT:FRAMES wrapped past 65536 (70000), 60000 frames held.
    Case("capped-header-wrapped-count",
         A(written=60000, last=65535, frames_parameter=("integer", 70000 - 65536), **ANALOGS), claimed=65535,
         frames=60000, warning_texts=(held(60000, left_out=32),)),
    # Claims that agree on more than the file holds, the last block's data followed by zeros.
    Case("truncated-last-frame-then-zeros", A(last=1149, frames_parameter=("integer", 1149)), claimed=1149,
         warning_texts=(held(20, left_out=12, agree=True),)),
    # A file cut off after 10 frames, not at a block's end: its last frames of zero bytes are frames.
    Case("truncated-last-frames-zero", A(written=10, zero_tail=2, padded=False), frames=10, claimed=20,
         warning_texts=(held(10, agree=True),)),
    # A header range of none, POINT:FRAMES beyond a data block of zero bytes, which is no padding:
    # the frames of zeros it holds.
    Case("range-of-none-zero-block", A(last=0, written=0, trailing=bytes(BLOCK)), frames=16, claimed=20,
         warning_texts=(held(16),)),
    # The same with one analog channel, whose 20 frames the block holds with padding after them.
    Case("range-of-none-zero-block-analogs", A(last=0, written=0, trailing=bytes(BLOCK), **ANALOGS),
         warning_texts=(chosen("POINT:FRAMES", 20),)),
    # Beyond 65535 frames: the frames the file holds, less padding, agree with every field as far as
    # it holds a count (a header capped at 65535, a 16-bit count wrapped or capped, or 0).
    Case("capped-header-wrapped-count-all-held", A(written=70000, last=65535,
                                                   frames_parameter=("integer", 70000 - 65536), **ANALOGS),
         frames=70000, warning_texts=(beyond_the_fields(70000),)),
    Case("capped-header-capped-count-all-held", A(written=70000, last=65535, frames_parameter=("integer", 65535),
                                                  **ANALOGS),
         frames=70000, warning_texts=(beyond_the_fields(70000),)),
    Case("capped-header-count-0-65536-held", A(written=65536, last=65535, frames_parameter=("integer", 0),
                                               **ANALOGS),
         frames=65536, warning_texts=(beyond_the_fields(65536),)),
    # 65535 frames held, a whole frame of zero bytes in the padding after them: frames the capped
    # header and a count of 0 may hide, said.
    Case("capped-header-count-0-zero-frame-after", A(written=65535, last=65535, frames_parameter=("integer", 0),
                                                     **ANALOGS),
         frames=65535, warning_texts=(zero_count_beside_a_capped_header,)),
    # 65535 frames held and bytes after them that are no frames: other bytes than zero in the
    # padding of their block, or a block of zero or other bytes after it. The claim of 65535
    # stands; beside POINT:FRAMES 0 the bytes after them are said.
    *(Case(f"capped-header-65535-held-{shape}-count-{count}",
           A(written=65535, last=65535, frames_parameter=("integer", count), **ANALOGS, **extra),
           frames=65535, warning_texts=(zero_count_beside_a_capped_header,) if count == 0 else ())
      for shape, extra in (("filler-in-padding", dict(pad_fill=b"\xff" * 4)),
                           ("zero-block-after", dict(trailing=bytes(BLOCK))),
                           ("other-block-after", dict(trailing=bytes(range(256)) * 2)))
      for count in (65535, 0)),

    # Data starts that agree (or one says none) and lie after the section's first block: the
    # records are read up to them, never into them, whatever the section declares.
    Case("sections-blocks-declared-beyond-the-data", A(declared_blocks=10, last_link="data")),
    Case("sections-blocks-declared-none", A(declared_blocks=0, last_link="data")),
    Case("records-fill-two-blocks-declared-beyond", A(declared_blocks=12, last_link="data", **LONG)),
    Case("last-link-far-past-the-data", A(last_link="far")),
    Case("last-link-far-past-the-data-analogs", A(last_link="far", **ANALOGS)),
    # A record whose values would run into the data: left out, the other records kept; one whose
    # description would, read without it.
    Case("labels-into-the-data", A(filler=3, label_count=200), labels=("uname*1", "uname*2"),
         warning_texts=(labels_into_the_data,)),
    Case("a-description-into-the-data", A(filler=3, last_description=255), warning_texts=(description_into_the_data,)),
    Case("the-header-in-the-parameter-section", A(header_data_start=2)),
    Case("the-header-at-block-0", A(header_data_start=0)),
    Case("the-parameter-in-the-parameter-section", A(data_start_parameter=2)),
    Case("the-parameter-at-block-0", A(data_start_parameter=0)),
    # Both data starts name a block of zero bytes inside the declared section, the frames after it.
    Case("data-start-at-a-zero-block-inside-the-section", A(declared_blocks=2, zero_blocks=1,
                                                            header_data_start=3, data_start_parameter=3),
         lead_blocks=1, warning_texts=(zero_data_block,)),

    # Data starts that disagree: the one at or after the records' end; the header's when both are.
    Case("records-run-into-the-headers-data-block", A(declared_blocks=1, header_data_start=3, data_start_parameter=4,
                                                      **LONG),
         warning_texts=(under_declared, data_start_chosen(4, both_after=False))),
    Case("both-after-the-records-the-headers-right", A(data_start_parameter=5),
         warning_texts=(data_start_chosen(3, both_after=True),)),
    # Both after the records, the header's wrong: POINT:DATA_START's, from which the claims fit the file.
    Case("both-after-the-records-the-headers-a-block-late",
         A(written=40, last=40, frames_parameter=("integer", 40), header_data_start=4),
         frames=40, warning_texts=(data_start_chosen(3, both_after=True),)),
    Case("both-after-the-records-the-headers-beyond-the-file", A(header_data_start=100),
         warning_texts=(data_start_chosen(3, both_after=True),)),
    Case("both-after-the-records-the-headers-a-block-late-bytes-in-the-padding",
         A(written=40, last=40, frames_parameter=("integer", 40), header_data_start=4, pad_fill=b"EVNT" * 8),
         frames=40, warning_texts=(data_start_chosen(3, both_after=True),)),

    # Data starts inside well-formed records that the declared blocks hold and that end with a last
    # record: the frames are read from after the records where the claims fit the file there.
    Case("both-data-starts-inside-the-declared-records",
         A(declared_blocks=2, header_data_start=3, data_start_parameter=3, **LONG),
         warning_texts=(data_start_in_the_records,)),
    Case("the-header-inside-the-declared-records",
         A(declared_blocks=2, header_data_start=3, data_start_parameter=0, **LONG),
         warning_texts=(data_start_in_the_records,)),

    # No data start after the parameter section's first block: refused.
    Case("data-in-the-parameter-section", A(header_data_start=2, data_start_parameter=2),
         refusal=lambda built: f"its data section would start in {section_text(built)}, at block 2 (the header's "
                               "and POINT:DATA_START's), which holds no frame"),
    Case("data-in-the-header", A(header_data_start=1, data_start_parameter=1),
         refusal="its data section would start in the header, at block 1 (the header's and POINT:DATA_START's), "
                 "which holds no frame"),
    Case("only-the-parameter-in-the-parameter-section", A(header_data_start=0, data_start_parameter=2),
         refusal=lambda built: f"its data section would start in {section_text(built)}, at block 2 "
                               "(POINT:DATA_START's), which holds no frame"),
    # Inside the declared records, and no claim fits the file after them.
    Case("both-data-starts-inside-the-declared-records-unproven",
         A(declared_blocks=2, header_data_start=3, data_start_parameter=3, **LONG, **GARBAGE),
         refusal=lambda built: f"its data section would start in {section_text(built)}, at block 3 (the header's "
                               "and POINT:DATA_START's), which holds no frame"),
]


def files():
    """(case, processor name, built file) for every case in every processor's form."""
    for case in CASES:
        for name, processor in PROCESSORS.items():
            yield case, name, build(case.layout, processor)


def _data_frames(case):
    """For each frame a read of the case gives, the frame of data it holds; None for zero bytes (the
    blocks before the frames it starts at, frames written as zero bytes, padding)."""
    layout = case.layout
    lead = min(case.lead_blocks * BLOCK // frame_size(layout), case.frames)
    data = layout.written - layout.zero_tail if layout.data else 0
    return [None if f < lead or f - lead >= data else f - lead for f in range(case.frames)]


def expected_points(case):
    """The (frames, points, 3) coordinates a read of the case gives."""
    if case.layout.channels != "points":
        return np.zeros((case.frames, 0, 3))
    return np.array([[[0.0 if f is None else point_value(f, p, c) for c in range(3)] for p in range(len(POINT_LABELS))]
                     for f in _data_frames(case)], dtype=np.float64).reshape(case.frames, len(POINT_LABELS), 3)


def expected_analogs(case):
    """The (samples, channels) analog values a read of the case gives."""
    if case.layout.channels != "analogs":
        return np.zeros((case.frames, 0))
    frames = np.array([-1 if f is None else f for f in _data_frames(case)], dtype=np.float64)
    return np.where(frames < 0, 0.0, frames + 1.0).reshape(case.frames, 1)


def labels(case):
    if case.labels is not None:
        return list(case.labels)
    return list(POINT_LABELS if case.layout.channels == "points" else ANALOG_LABELS)


def check_with_reader(case, built):
    """The file holds what its layout says, and the independent reader, told where the frames the
    case reads start and how many they are (what the file's writer knows), reads the values the
    layout wrote there. Returns the reader."""
    layout = case.layout
    file = c3d_reader.C3DFile(built.data, data_block=built.frames_block - case.lead_blocks, frames=case.frames,
                              claimed=case.claimed_frames())
    assert file.header["first_frame"] == layout.first and file.header["last_frame"] == layout.last, case.name
    frames = file.parameter("POINT", "FRAMES")
    assert (frames is None) == (layout.frames_parameter is None), case.name
    if frames is not None:
        assert int(frames.numbers()[0]) & 0xFFFF == int(layout.frames_parameter[1]) & 0xFFFF, case.name
    assert (file.frames, file.first_frame) == (case.frames, case.first_frame), (case.name, file.frames)
    assert file.point_labels == (labels(case) if layout.channels == "points" else []), case.name
    np.testing.assert_array_equal(file.points[:, :, :3], expected_points(case), err_msg=case.name)
    np.testing.assert_array_equal(file.analogs, expected_analogs(case), err_msg=case.name)
    return file
