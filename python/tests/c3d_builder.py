"""Small synthetic C3D files (Intel, floating point) for the Python module's tests: a header,
parameter groups given record by record, point frames and an optional ROTATION section."""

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
        self.group(1, "POINT").group(2, "ANALOG")
        self.integers(1, "USED", [points], []).reals(1, "SCALE", [-1.0], []).reals(1, "RATE", [rate], [])
        self.integers(2, "USED", [0], []).reals(2, "RATE", [rate], [])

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
        for frame in self.point_frames:
            for x, y, z, word in frame:
                data += struct.pack("<4f", x, y, z, word)
        parameter_blocks = (len(self._parameter_section(0)) + BLOCK - 1) // BLOCK
        data_block = 2 + parameter_blocks
        rotation_block = data_block + (len(data) + BLOCK - 1) // BLOCK

        header = bytearray(BLOCK)
        header[0], header[1] = 2, 0x50
        for word, value in ((2, self.points), (3, 0), (4, 1), (5, self.frames), (6, 0), (9, data_block), (10, 1)):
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
