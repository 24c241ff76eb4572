"""Small C3D files whose header and parameters disagree about their frames or about where the
frames start, each beside the intact file it was made from (Intel, floating point, two points of
20 frames; point p of frame f at (10 f + 3 p, 10 f + 3 p + 1, 10 f + 3 p + 2), so P0 of frame 0
is at (0, 1, 2)).

    for case in CASES: case.name, case.data (the file), case.outcome

Each case says what a read must give: the frames of the intact file from a first frame, with the
warnings the read logs, or a refusal naming the reason. check_with_reader() confirms with the
independent reader of testing/python that each file holds what its case says it holds.
"""

import dataclasses
import pathlib
import struct
import sys

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "testing" / "python"))
import c3d_reader  # noqa: E402

BLOCK = 512
FRAMES = 20
POINTS = 2
LABELS = ("P0", "P1")
RATE = 100.0


def point_value(frame, point, component):
    return 10.0 * frame + 3.0 * point + component


@dataclasses.dataclass
class Layout:
    """What the header and the parameters say; the data are always the same 20 frames, right
    after the parameter section (block 3)."""
    first: int = 1
    last: int = FRAMES
    header_data_start: int = 3
    frames_parameter: tuple = ("integer", FRAMES)  # (kind, value), or None for no POINT:FRAMES
    data_start_parameter: int = 3


def _record(group_id, name, body):
    """A parameter or group record; the link is filled in by the section."""
    return [group_id, name.encode("ascii"), body]


def _parameter(group_id, name, type_code, dims, raw):
    return _record(group_id, name, struct.pack("<bB", type_code, len(dims)) + bytes(dims) + raw + b"\x00")


def _integer(group_id, name, value):
    return _parameter(group_id, name, 2, [], struct.pack("<h", value))


def _real(group_id, name, value):
    return _parameter(group_id, name, 4, [], struct.pack("<f", value))


def _texts(group_id, name, values, length):
    raw = b"".join(v.encode("ascii").ljust(length) for v in values)
    return _parameter(group_id, name, -1, [length, len(values)], raw)


def parameter_section(layout):
    """The section's records, without the padding of its block."""
    records = [_record(-1, "POINT", b"\x00"), _record(-2, "ANALOG", b"\x00"),
               _integer(1, "USED", POINTS), _real(1, "SCALE", -1.0), _real(1, "RATE", RATE),
               _integer(1, "DATA_START", layout.data_start_parameter), _texts(1, "LABELS", LABELS, 2),
               _texts(1, "UNITS", ["mm"], 2), _integer(2, "USED", 0), _real(2, "RATE", RATE)]
    if layout.frames_parameter is not None:
        kind, value = layout.frames_parameter
        records.insert(5, (_integer if kind == "integer" else _real)(1, "FRAMES", value))
    section = bytearray([1, 0x50, 1, c3d_reader.INTEL])
    for i, (group_id, name, body) in enumerate(records):
        last = i + 1 == len(records)
        section += struct.pack("<bb", len(name), group_id) + name
        section += struct.pack("<H", 0 if last else len(body) + 2) + body
    assert len(section) <= BLOCK
    return bytes(section)


def build(layout):
    section = parameter_section(layout)
    header = bytearray(BLOCK)
    header[0], header[1] = 2, 0x50
    for word, value in ((2, POINTS), (3, 0), (4, layout.first), (5, layout.last), (9, layout.header_data_start),
                        (10, 1)):
        struct.pack_into("<H", header, 2 * (word - 1), value)
    struct.pack_into("<f", header, 2 * 6, -1.0)
    struct.pack_into("<f", header, 2 * 10, RATE)

    data = bytearray()
    for f in range(FRAMES):
        for p in range(POINTS):
            data += struct.pack("<4f", *(point_value(f, p, c) for c in range(3)), 0.0)
    data += bytes(-len(data) % BLOCK)
    return bytes(header) + section + bytes(BLOCK - len(section)) + bytes(data)


# The parameter section as the plug-in names it: from its first byte to the end of its last record.
SECTION = f"the parameter section (bytes {BLOCK} to {BLOCK + len(parameter_section(Layout()))})"


def disagreement(first, last, counted, parameter, read, source):
    return (f"The header's frames {first} to {last} ({max(last - first + 1, 0)} frames) disagree with "
            f"{parameter} ({counted} frames): reading the {read} frames of {source} from frame {first}")


@dataclasses.dataclass
class Case:
    name: str
    layout: Layout
    # Frames read from the intact file's 20 and the first frame's number, with the warnings; or the
    # refusal's reason (None for a read).
    frames: int = FRAMES
    first_frame: int = 1
    warnings: tuple = ()
    refusal: str = None

    @property
    def data(self):
        return build(self.layout)


CASES = [
    Case("header-agrees", Layout()),
    Case("last-before-first", Layout(first=100, last=2), first_frame=100,
         warnings=(disagreement(100, 2, 20, "POINT:FRAMES", 20, "POINT:FRAMES"),)),
    Case("real-frames-parameter", Layout(first=100, last=2, frames_parameter=("real", 20.0)), first_frame=100,
         warnings=(disagreement(100, 2, 20, "POINT:FRAMES", 20, "POINT:FRAMES"),)),
    Case("last-before-first-without-a-count", Layout(first=100, last=2, frames_parameter=None), frames=0,
         first_frame=100, warnings=("The header's frames 100 to 2 hold none, and no parameter counts them: the file "
                                    "is read without frames",)),
    Case("header-claims-fewer", Layout(last=10),
         warnings=(disagreement(1, 10, 20, "POINT:FRAMES", 20, "POINT:FRAMES"),)),
    # A count smaller than the range the file holds (POINT:FRAMES wrapped past 65,535): every frame is read.
    Case("parameter-claims-fewer", Layout(frames_parameter=("integer", 10)),
         warnings=(disagreement(1, 20, 10, "POINT:FRAMES", 20, "the range"),)),
    Case("parameter-claims-more-than-held", Layout(frames_parameter=("integer", 1000)),
         warnings=(disagreement(1, 20, 1000, "POINT:FRAMES", 20, "the range"),)),
    Case("data-in-the-parameter-section", Layout(header_data_start=2, data_start_parameter=2),
         refusal=f"its data section would start in {SECTION}, at block 2 (the header's and POINT:DATA_START's), "
                 "which holds no frame"),
    Case("data-in-the-header", Layout(header_data_start=1, data_start_parameter=1),
         refusal="its data section would start in the header, at block 1 (the header's and POINT:DATA_START's), "
                 "which holds no frame"),
    Case("only-the-parameter-in-the-parameter-section", Layout(header_data_start=0, data_start_parameter=2),
         refusal=f"its data section would start in {SECTION}, at block 2 (POINT:DATA_START's), which holds no frame"),
    Case("the-header-in-the-parameter-section", Layout(header_data_start=2),
         warnings=(f"The header's data block 2 lies in {SECTION}: reading the frames from block 3, that of "
                   "POINT:DATA_START",)),
    Case("the-parameter-in-the-parameter-section", Layout(data_start_parameter=2)),
]

INTACT = Case("intact", Layout())


def check_with_reader():
    """Each file holds what its case says: the reader finds the header's words and the parameters
    of its layout, and the bytes after the parameter section are the intact file's 20 frames.
    Returns the reader of the intact file."""
    intact = c3d_reader.C3DFile(INTACT.data)
    assert (intact.frames, intact.first_frame, intact.point_labels) == (FRAMES, 1, list(LABELS))
    assert intact.points[:, :, :3].tolist() == [[[point_value(f, p, c) for c in range(3)] for p in range(POINTS)]
                                                for f in range(FRAMES)]
    for case in CASES:
        layout = case.layout
        with np.errstate(invalid="ignore"):  # it decodes the frames of the damaged ones as it finds them
            file = c3d_reader.C3DFile(case.data)
        header = file.header
        assert (header["first_frame"], header["last_frame"], header["data_start"]) == (
            layout.first, layout.last, layout.header_data_start), case.name
        assert file.unsigned("POINT", "DATA_START") == layout.data_start_parameter, case.name
        frames = file.parameter("POINT", "FRAMES")
        if layout.frames_parameter is None:
            assert frames is None, case.name
        else:
            assert frames.numbers().tolist() == [layout.frames_parameter[1]], case.name
        assert case.data[2 * BLOCK:] == INTACT.data[2 * BLOCK:], case.name
    return intact


def expected_points(case, intact):
    """The (frames, points, 3) coordinates a read of the case gives: the intact file's first ones."""
    return intact.points[:case.frames, :, :3]
