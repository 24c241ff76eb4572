"""Small synthetic C3D files (Intel, floating point) for the Python module's tests: a header,
parameter groups given record by record, point frames, analog channels and an optional ROTATION
section."""

import struct

BLOCK = 512
INTEL = 84
CHAR, BYTE, INTEGER, REAL = -1, 1, 2, 4


class C3DBuilder:
    """Parameters are (group id, name, type, dims, raw bytes); texts are padded with blanks."""

    def __init__(self, points=1, frames=1, rate=100.0):
        self.points = points
        self.frames = frames
        self.rate = rate
        self.records = []
        # frames x points x (x, y, z, residual word)
        self.point_frames = [[(float(f), float(p), 0.0, 0.0) for p in range(points)] for f in range(frames)]
        # Rotation samples: each a list of signals, each 16 reals (the matrix by columns) and a
        # reliability.
        self.rotation_samples = []
        # Analog samples: (frames x analog_ratio) x channels, set by analogs().
        self.analog_ratio = 1
        self.analog_samples = [[] for _ in range(frames)]
        self.group(1, "POINT").group(2, "ANALOG")
        self.integers(1, "USED", [points], []).reals(1, "SCALE", [-1.0], []).reals(1, "RATE", [rate], [])
        self.integers(2, "USED", [0], []).reals(2, "RATE", [rate], [])

    def analogs(self, labels, samples, ratio=1):
        """Analog channels named by labels (LABELS, then LABELS2, ... by 255), samples a list of
        frames x ratio rows of one value per channel, written unscaled."""
        assert len(samples) == self.frames * ratio and all(len(row) == len(labels) for row in samples)
        self.analog_ratio = ratio
        self.analog_samples = [samples[f * ratio:(f + 1) * ratio] for f in range(self.frames)]
        self.records = [r for r in self.records if not (r[0] == 2 and r[1] in ("USED", "RATE"))]
        self.integers(2, "USED", [len(labels)], []).reals(2, "RATE", [self.rate * ratio], [])
        for part, first in enumerate(range(0, len(labels), 255)):
            self.texts(2, "LABELS" + (str(part + 1) if part else ""), labels[first:first + 255], 8)
        return self

    def group(self, group_id, name):
        self.records.append((-group_id, name, None, None, b""))
        return self

    def integers(self, group_id, name, values, dims):
        self.records.append((group_id, name, INTEGER, dims, struct.pack("<%dh" % len(values), *values)))
        return self

    def reals(self, group_id, name, values, dims):
        self.records.append((group_id, name, REAL, dims, struct.pack("<%df" % len(values), *values)))
        return self

    def texts(self, group_id, name, values, length):
        raw = b"".join(v.encode("ascii")[:length].ljust(length, b" ") for v in values)
        self.records.append((group_id, name, CHAR, [length, len(values)], raw))
        return self

    def _parameter_section(self, rotation_block):
        out = bytearray([1, 0x50, 0, INTEL])
        rotation_group = next((-gid for gid, name, *_ in self.records if gid < 0 and name == "ROTATION"), None)
        for i, (gid, name, kind, dims, raw) in enumerate(self.records):
            if gid == rotation_group and name == "DATA_START":
                raw = struct.pack("<h", rotation_block)
            body = bytearray()
            if gid > 0:
                body += struct.pack("<bB", kind, len(dims)) + bytes(dims) + raw
            body += b"\x00"  # no description
            last = i + 1 == len(self.records)
            out += struct.pack("<bb", len(name), gid) + name.encode("ascii")
            out += struct.pack("<h", 0 if last else len(body) + 2) + body
        return out

    def build(self):
        data = bytearray()
        channels = len(self.analog_samples[0][0]) if self.analog_samples and self.analog_samples[0] else 0
        for frame, analog_rows in zip(self.point_frames, self.analog_samples):
            for x, y, z, word in frame:
                data += struct.pack("<4f", x, y, z, word)
            for row in analog_rows:
                data += struct.pack("<%df" % len(row), *row)
        parameter_blocks = (len(self._parameter_section(0)) + BLOCK - 1) // BLOCK
        data_block = 2 + parameter_blocks
        rotation_block = data_block + (len(data) + BLOCK - 1) // BLOCK

        header = bytearray(BLOCK)
        header[0], header[1] = 2, 0x50
        for word, value in ((2, self.points), (3, channels * self.analog_ratio), (4, 1), (5, self.frames), (6, 0),
                            (9, data_block), (10, self.analog_ratio)):
            struct.pack_into("<H", header, 2 * (word - 1), value)
        struct.pack_into("<f", header, 2 * 6, -1.0)
        struct.pack_into("<f", header, 2 * 10, self.rate)

        parameters = self._parameter_section(rotation_block)
        parameters += bytes(parameter_blocks * BLOCK - len(parameters))
        parameters[2] = parameter_blocks
        data += bytes(-len(data) % BLOCK)
        rotations = b"".join(struct.pack("<%df" % len(values), *values)
                             for sample in self.rotation_samples for values in sample)
        return bytes(header + parameters + data) + rotations


def header_only_file(path, points, analogs, frames=2):
    """A header that claims the channels (points and analog channels, one analog sample per frame),
    frames of zeros and an empty parameter section: the channels take the names of unnamed
    channels, "uname*<n>". Each count goes up to 65535, the most a header word holds."""
    header = bytearray(2 * BLOCK)
    header[0], header[1] = 2, 0x50
    for word, value in ((2, points), (3, analogs), (4, 1), (5, frames), (9, 3), (10, 1)):
        struct.pack_into("<H", header, 2 * (word - 1), value)
    struct.pack_into("<f", header, 12, -1.0)
    struct.pack_into("<f", header, 20, 100.0)
    header[BLOCK:BLOCK + 4] = bytes([1, 0x50, 1, 84])
    samples = bytes(frames * 4 * (4 * points + analogs))
    padding = bytes(-len(samples) % BLOCK)
    path.write_bytes(bytes(header) + samples + padding)


def rewrite_parameters(data, edit):
    """A C3D file's bytes with its parameter section laid out anew, record by record, as another
    writer would: edit(group id, name, data, description) gives the bytes that follow a record's
    link (a parameter's type, dimensions and values are data, a group's data is empty), or None
    for the record as it was. The links are little-endian (Intel and DEC files) and the section
    keeps its blocks, so the records must still fit in them."""
    data = bytearray(data)
    start = (data[0] - 1) * BLOCK
    end = start + data[start + 2] * BLOCK
    records = []
    pos = start + 4
    while pos + 2 <= end:
        length, group_id = struct.unpack_from("<bb", data, pos)
        if length == 0 or group_id == 0:
            break
        link = pos + 2 + abs(length)
        step = struct.unpack_from("<H", data, link)[0]
        body = link + 2
        values_end = body
        if group_id > 0:
            kind, rank = struct.unpack_from("<bB", data, body)
            count = 1
            for extent in data[body + 2:body + 2 + rank]:
                count *= extent
            values_end = body + 2 + rank + count * abs(kind)
        description = bytes(data[values_end + 1:values_end + 1 + data[values_end]])
        old_body = bytes(data[body:values_end + 1 + len(description)])
        name = bytes(data[pos + 2:link])
        new_body = edit(group_id, name, bytes(data[body:values_end]), description)
        records.append((bytes(data[pos:link]), old_body if new_body is None else new_body))
        if step == 0:
            break
        pos = link + step
    section = bytearray(data[start:start + 4])
    for i, (head, body) in enumerate(records):
        last = i + 1 == len(records)
        section += head + struct.pack("<H", 0 if last else len(body) + 2) + body
    assert len(section) <= end - start, "the records no longer fit in the section's blocks"
    data[start:end] = section + bytes(end - start - len(section))
    return bytes(data)
