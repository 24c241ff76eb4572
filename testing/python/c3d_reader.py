"""A small, self-contained reader of C3D files (standard library and NumPy only).

It serves the tests as an independent reference: the C3D plug-in's import, the Python module
and the C3D export are checked against what this module reads from the same bytes. It follows
the public description of the format and decodes every number itself (no engine table, no
other C3D library).

    c3d = C3DFile.open("walk.c3d")   # or C3DFile(raw_bytes)
    c3d.header                       # the header words, by name
    c3d.parameters["POINT"]["RATE"]  # Parameter: type, dims, value, locked, description
    c3d.points                       # (frames, points, 4): x, y, z, residual
    c3d.analogs                      # (samples, channels), scaled
    c3d.events()                     # list of dictionaries
    c3d.force_platforms()            # list of dictionaries

Rules this reader applies where the format leaves a choice (the plug-in documents the same):
- Counts and block numbers stored as 16-bit words are unsigned.
- Storage is floating point when POINT:SCALE (the header's scale when the parameter is
  missing) is negative.
- A point sample is invalid when its fourth word, as a signed integer, is negative: x, y and z
  are then NaN and the residual -1. Otherwise the residual is the word's low byte times
  |POINT:SCALE|.
- Analogs: (raw - ANALOG:OFFSET) * ANALOG:SCALE * ANALOG:GEN_SCALE; raw values and offsets are
  unsigned 16-bit when ANALOG:FORMAT is "UNSIGNED" (integer storage). Missing scales read 1,
  missing offsets 0.
- Data start: header word 9 and POINT:DATA_START, a block at or before the parameter section's
  first counting as none. When they agree (or one is none) the parameter records are read up to
  that block, whatever the section declares, a record whose name or values reach into it left
  out (one whose description does, read without it) and a link past it ending the records. When
  they disagree the records are read up to the later one, and the frames start at the one at or
  after the records' end, the header's when both are. Neither: no data section.
- Frames: the range of frame numbers (TRIAL:ACTUAL_START_FIELD and TRIAL:ACTUAL_END_FIELD, two
  16-bit words each, low word first, when both exist and give a range from frame 1 on, else the
  header's first and last frame), as many of them as the file holds whole from the data start.
  This reader weighs no other count (POINT:FRAMES, LONG_FRAMES) and no padding: where a file's
  counts disagree, a caller that wrote the file gives the block of its frames and their number
  instead (C3DFile(data, data_block, frames, claimed)), and the reader reads those, choosing
  nothing. `choices` lists where this reader had to choose.
- Parameters whose group has no group record belong to a group named "GROUP_<id>"; a second
  record of one group, and a second parameter of one name in a group, are ignored.
- Texts are cut at their first NUL; labels, units and descriptions lose their ASCII blanks at
  both ends; a missing or blank point or analog label reads "uname*<n>" (n from 1).
- Events: those of the EVENT group when EVENT:USED is above 0, else the header's.
- Force platforms: the frame from CORNERS c1..c4: x = unit(c1 - c2), z = unit(x cross (c1 - c4)),
  y = z cross x, the surface origin at the corners' mean; ORIGIN, the vector from the platform's
  origin to the surface origin, is negated when its z is positive (only its z for type 3, whose
  x and y are sensor offsets).
- Lists of more than 255 entries continue in NAME2, NAME3, ... (LABELS2, DESCRIPTIONS2, ...).
"""

import math
import struct

import numpy as np

INTEL, DEC, MIPS = 84, 85, 86
BLOCK = 512

POINT_KINDS = (("angle", "ANGLES", "ANGLE_UNITS"), ("force", "FORCES", "FORCE_UNITS"),
               ("moment", "MOMENTS", "MOMENT_UNITS"), ("power", "POWERS", "POWER_UNITS"),
               ("scalar", "SCALARS", "SCALAR_UNITS"))


class C3DError(ValueError):
    """The bytes are not a C3D file this reader can make sense of."""


class Parameter:
    """One parameter: type code (-1 char, 1 byte, 2 integer, 4 real), dimensions in the file's
    order, and the value. Numeric values are arrays of shape dims with element [i, j, ...]
    the parameter's (i, j, ...) (the file stores the first index fastest); a char parameter
    loses its first dimension (the text length): a str for dims [L], an array of str
    otherwise. Scalars (no dimension) are 0-d arrays."""

    def __init__(self, name, type_code, dims, value, locked, description):
        self.name = name
        self.type_code = type_code
        self.dims = tuple(dims)
        self.value = value
        self.locked = locked
        self.description = description

    def texts(self):
        """The value as a flat list of strings (file order of the remaining dimensions)."""
        if isinstance(self.value, str):
            return [self.value]
        return [str(t) for t in np.asarray(self.value).flatten(order="F")]

    def numbers(self):
        """The value as a flat float64 array in file order."""
        return np.asarray(self.value, dtype=np.float64).flatten(order="F")


class _Decoder:
    """Numbers of one processor type."""

    def __init__(self, processor):
        if processor not in (INTEL, DEC, MIPS):
            raise C3DError("unknown processor type %d" % processor)
        self.processor = processor
        self.order = ">" if processor == MIPS else "<"

    def int16(self, raw):
        return np.frombuffer(raw, dtype=self.order + "i2").astype(np.int64)

    def uint16(self, raw):
        return np.frombuffer(raw, dtype=self.order + "u2").astype(np.int64)

    def float32(self, raw):
        if self.processor != DEC:
            return np.frombuffer(raw, dtype=self.order + "f4").astype(np.float64)
        # DEC F-floating: two little-endian 16-bit words, the first holding the sign, the
        # 8-bit exponent (bias 128) and the top 7 fraction bits; value 0.1fff... x 2^(e-128).
        words = np.frombuffer(raw, dtype="<u2").reshape(-1, 2).astype(np.int64)
        high, low = words[:, 0], words[:, 1]
        sign = np.where(high & 0x8000, -1.0, 1.0)
        exponent = (high >> 7) & 0xFF
        fraction = ((high & 0x7F) << 16) | low
        mantissa = 0.5 + fraction / float(1 << 24)
        value = sign * np.ldexp(mantissa, (exponent - 128).astype(np.int64))
        return np.where(exponent == 0, 0.0, value)

    def one_int16(self, raw):
        return int(self.int16(raw)[0])

    def one_uint16(self, raw):
        return int(self.uint16(raw)[0])

    def one_float(self, raw):
        return float(self.float32(raw)[0])


def _text(raw):
    return raw.split(b"\0", 1)[0].decode("latin-1")


def _trim(text):
    """Without ASCII blanks at either end."""
    return text.strip(" \t\n\r\f\v")


class C3DFile:
    """Everything of one file, read at construction."""

    @classmethod
    def open(cls, path):
        with open(path, "rb") as f:
            return cls(f.read())

    def __init__(self, data, data_block=None, frames=None, claimed=None):
        """data_block and frames, when given, are what the file's writer knows: the block its frames
        start at and how many it wrote (claimed: how many its header's range was meant to count,
        frames when not given). The records are then read up to that block and those frames read,
        the reader choosing neither."""
        self.data = bytes(data)
        self.given_block, self.given_frames = data_block, frames
        self.given_claim = frames if claimed is None else claimed
        if len(self.data) < BLOCK:
            raise C3DError("shorter than the header")
        if self.data[1] != 0x50:
            raise C3DError("the second byte is not 0x50")
        self.parameter_block = self.data[0]
        start = (self.parameter_block - 1) * BLOCK
        if self.parameter_block < 1 or start + 4 > len(self.data):
            raise C3DError("the parameter section lies outside the file")
        self.parameter_blocks = self.data[start + 2]
        self.processor = self.data[start + 3]
        self.decoder = _Decoder(self.processor)
        self.header = self._read_header()
        self.groups = {}
        self.parameters = {}
        self.choices = []   # what the file left open, in words of this reader
        self._read_parameters(start)
        self._read_layout()
        self.points, self.analogs = self._read_data()
        self.rotations = self._read_rotations()

    # ---- header ---------------------------------------------------------------------------

    def _word(self, n, kind="u"):
        """Header word n, counted from 1."""
        raw = self.data[2 * (n - 1): 2 * n]
        return self.decoder.one_uint16(raw) if kind == "u" else self.decoder.one_int16(raw)

    def _header_float(self, n):
        return self.decoder.one_float(self.data[2 * (n - 1): 2 * (n + 1)])

    def _read_header(self):
        d = self.decoder
        h = {
            "parameter_block": self.data[0],
            "points": self._word(2),
            "analog_per_frame": self._word(3),
            "first_frame": self._word(4),
            "last_frame": self._word(5),
            "max_interpolation_gap": self._word(6),
            "scale": self._header_float(7),
            "data_start": self._word(9),
            "analog_ratio": self._word(10),
            "frame_rate": self._header_float(11),
            "label_range_key": self._word(148),
            "label_range_block": self._word(149),
            "event_label_key": self._word(150),
            "event_count": self._word(151),
        }
        count = min(h["event_count"], 18)
        times = d.float32(self.data[2 * 152: 2 * 152 + 4 * 18])
        flags = self.data[2 * 188: 2 * 188 + 18]
        labels = self.data[2 * 198: 2 * 198 + 4 * 18]
        h["events"] = [{"time": float(times[i]), "display": flags[i],
                        "label": _text(labels[4 * i: 4 * i + 4])} for i in range(count)]
        return h

    # ---- parameters ---------------------------------------------------------------------------

    def _point_data_start(self, start):
        """POINT:DATA_START, looked up by following every record's link as far as the file goes."""
        d = self.decoder
        first_names = {}
        found = []
        pos = start + 4
        while pos + 2 <= len(self.data):
            length, group_id = struct.unpack("bb", self.data[pos:pos + 2])
            link = pos + 2 + abs(length)
            if length == 0 or group_id == 0 or link + 2 > len(self.data):
                break
            name = self.data[pos + 2:link].decode("latin-1").upper()
            if group_id < 0:
                first_names.setdefault(-group_id, name)
            elif name == "DATA_START":
                found.append((group_id, link + 2))
            step = d.one_uint16(self.data[link:link + 2])
            if step == 0:
                break
            pos = link + step
        for group_id, body in found:
            if first_names.get(group_id) != "POINT":
                continue
            type_code, rank = struct.unpack("bB", self.data[body:body + 2])
            at = body + 2 + rank
            dims = list(self.data[body + 2:at])
            if 0 in dims or at + abs(type_code) > len(self.data):
                return 0
            if type_code == 1:
                return self.data[at]
            if type_code == 2:
                return d.one_uint16(self.data[at:at + 2])
            if type_code == 4:
                value = d.one_float(self.data[at:at + 4])
                return int(value) if 0 <= value <= 65535 else 0
            return 0
        return 0

    def _read_parameters(self, start):
        header_block = self.header["data_start"]
        parameter_block = self._point_data_start(start)
        after_section = [b if b > self.parameter_block else 0 for b in (header_block, parameter_block)]
        later = max(after_section) if self.given_block is None else self.given_block
        end = min(len(self.data), (later - 1) * BLOCK if later else len(self.data))
        records_end = self._read_records(start, end)
        declared_end = start + BLOCK * self.parameter_blocks if self.parameter_blocks else 0
        if records_end > (declared_end or len(self.data)):
            self.choices.append("the records run past the blocks the section declares")
        h, p = after_section
        if self.given_block is not None:
            self.data_block = self.given_block
        elif h and p and h != p:
            self.choices.append("the data starts disagree")
            starts = [b for b in (h, p) if (b - 1) * BLOCK >= records_end]
            self.data_block = starts[0] if starts else 0
        else:
            self.data_block = h or p
            offset = (self.data_block - 1) * BLOCK
            if (self.data_block and offset < declared_end and offset < len(self.data)
                    and not any(self.data[offset:offset + BLOCK])):
                self.choices.append("the data start is a block of zero bytes inside the declared section")

    def _read_records(self, start, end):
        """The records from start up to end (never into it); returns where the last one ends."""
        d = self.decoder
        names = {}           # group id -> name
        descriptions = {}
        locks = {}
        pending = []          # (group id, Parameter)
        records_end = start + 4
        pos = start + 4
        while pos + 2 <= end:
            length = struct.unpack("b", self.data[pos:pos + 1])[0]
            group_id = struct.unpack("b", self.data[pos + 1:pos + 2])[0]
            if length == 0 or group_id == 0:
                break
            locked = length < 0
            length = abs(length)
            name = self.data[pos + 2: pos + 2 + length].decode("latin-1").upper()
            link = pos + 2 + length
            if link + 2 > end:
                self.choices.append("a record runs into the data")
                break
            step = d.one_uint16(self.data[link: link + 2])
            body = link + 2
            if group_id < 0:
                size = self.data[body] if body < end else 0
                record_end = min(body + 1 + size, end)
                if -group_id not in names:      # a second record of one group is ignored
                    descriptions[-group_id] = self.data[body + 1: body + 1 + size].decode("latin-1")
                    names[-group_id] = name
                    locks[-group_id] = locked
            else:
                parameter, record_end = self._read_parameter(name, body, end, locked)
                if parameter is None:
                    self.choices.append("a record runs into the data")
                else:
                    pending.append((group_id, parameter))
            records_end = max(records_end, record_end)
            if step == 0:
                break
            if link + step > end:
                if any(self.data[record_end:end]):
                    self.choices.append("a link leads past records")
                break
            pos = link + step
        for gid, name in names.items():
            self.groups.setdefault(name, {"id": gid, "description": descriptions[gid], "locked": locks[gid]})
            self.parameters.setdefault(name, {})
        for gid, parameter in pending:
            group = names.get(gid, "GROUP_%d" % gid)
            self.groups.setdefault(group, {"id": gid, "description": "", "locked": False})
            self.parameters.setdefault(group, {}).setdefault(parameter.name, parameter)
        return records_end

    def _read_parameter(self, name, body, end, locked):
        d = self.decoder
        type_code = struct.unpack("b", self.data[body: body + 1])[0]
        rank = self.data[body + 1]
        dims = list(self.data[body + 2: body + 2 + rank])
        values_at = body + 2 + rank
        width = abs(type_code)
        if width not in (1, 2, 4):
            raise C3DError("parameter %s has type %d" % (name, type_code))
        count = int(np.prod(dims)) if dims else 1
        values_end = values_at + count * width
        if values_end + 1 > end:
            return None, values_end
        raw = self.data[values_at: values_end]
        size = self.data[values_end]
        if values_end + 1 + size > end:   # a description running into the data: read without it
            size = 0
            self.choices.append("a description runs into the data")
        description = self.data[values_end + 1: values_end + 1 + size].decode("latin-1")
        if type_code == -1:
            value = self._texts(raw, dims)
        else:
            if type_code == 1:
                flat = np.frombuffer(raw, dtype="i1").astype(np.int64)
            elif type_code == 2:
                flat = d.int16(raw)
            else:
                flat = d.float32(raw)
            value = flat.reshape(dims, order="F") if dims else flat.reshape(())
        return Parameter(name, type_code, dims, value, locked, description), values_end + 1 + size

    @staticmethod
    def _texts(raw, dims):
        if not dims:
            return _text(raw)
        width = dims[0]
        rest = dims[1:]
        count = int(np.prod(rest)) if rest else 1
        texts = [_text(raw[i * width: (i + 1) * width]) for i in range(count)]
        if not rest:
            return texts[0]
        out = np.empty(count, dtype=object)
        out[:] = texts
        return out.reshape(rest, order="F")

    def parameter(self, group, name):
        return self.parameters.get(group, {}).get(name)

    def number(self, group, name, default=None, index=0):
        p = self.parameter(group, name)
        if p is None or p.type_code == -1:
            return default
        values = p.numbers()
        return float(values[index]) if values.size > index else default

    def unsigned(self, group, name, default=None):
        """A 16-bit count read as unsigned."""
        p = self.parameter(group, name)
        if p is None or p.type_code == -1 or p.numbers().size == 0:
            return default
        value = int(p.numbers()[0])
        return value + 65536 if p.type_code == 2 and value < 0 else value

    def merged_texts(self, group, name):
        """NAME, then NAME2, NAME3, ... as one list of texts."""
        out = []
        p = self.parameter(group, name)
        n = 2
        while p is not None:
            out += p.texts()
            p = self.parameter(group, "%s%d" % (name, n))
            n += 1
        return out

    def merged_numbers(self, group, name):
        out = []
        p = self.parameter(group, name)
        n = 2
        while p is not None:
            out += list(p.numbers())
            p = self.parameter(group, "%s%d" % (name, n))
            n += 1
        return np.array(out, dtype=np.float64)

    # ---- layout -----------------------------------------------------------------------------------

    def _read_layout(self):
        h = self.header
        self.point_count = self.unsigned("POINT", "USED", h["points"])
        scale = self.number("POINT", "SCALE", h["scale"])
        self.is_float = scale < 0
        self.point_scale = abs(scale)
        self.point_rate = self.number("POINT", "RATE", h["frame_rate"])
        self.analog_count = self.unsigned("ANALOG", "USED", None)
        ratio = h["analog_ratio"]
        if self.analog_count is None:
            self.analog_count = h["analog_per_frame"] // ratio if ratio else 0
        if self.analog_count and not ratio:
            ratio = h["analog_per_frame"] // self.analog_count
        if self.analog_count and not ratio:
            raise C3DError("analog channels without analog samples per frame")
        self.analog_ratio = ratio
        self.analog_rate = self.number("ANALOG", "RATE", self.point_rate * ratio)
        start = self.parameter("TRIAL", "ACTUAL_START_FIELD")
        stop = self.parameter("TRIAL", "ACTUAL_END_FIELD")
        first, last = h["first_frame"], h["last_frame"]
        if start is not None and stop is not None and start.numbers().size >= 2 and stop.numbers().size >= 2:
            words = [int(v) & 0xFFFF for v in list(start.numbers()[:2]) + list(stop.numbers()[:2])]
            trial_first, trial_last = words[0] + 65536 * words[1], words[2] + 65536 * words[3]
            if 1 <= trial_first <= trial_last:     # fields that give a range
                first, last = trial_first, trial_last
        self.first_frame = first
        self.data_offset = (self.data_block - 1) * BLOCK if self.data_block else 0
        width = 4 if self.is_float else 2
        self.frame_size = width * (4 * self.point_count + self.analog_count * self.analog_ratio)
        if self.given_frames is not None:
            self.claimed_frames, self.frames = self.given_claim, self.given_frames
        else:
            self.claimed_frames, self.frames = self._frames(max(last - first + 1, 0))
        self.start_time = (self.first_frame - 1) / self.point_rate if self.point_rate > 0 else 0.0

    def _frames(self, span):
        """(frames claimed, frames read): the range's frames, as many of them as the file holds whole."""
        if not self.frame_size:
            return span, span
        if not self.data_block:
            if span:
                raise C3DError("no data section")
            return 0, 0
        held = max(len(self.data) - self.data_offset, 0) // self.frame_size
        if span > held:
            self.choices.append("the range claims more frames than the file holds")
        return span, min(span, held)

    # ---- data -------------------------------------------------------------------------------------

    def _read_data(self):
        d = self.decoder
        frames, points, channels, ratio = self.frames, self.point_count, self.analog_count, self.analog_ratio
        values_per_frame = 4 * points + channels * ratio
        width = 4 if self.is_float else 2
        raw = self.data[self.data_offset: self.data_offset + frames * values_per_frame * width]
        unsigned = self._analog_unsigned()
        if self.is_float:
            block = d.float32(raw).reshape(frames, values_per_frame)
        elif unsigned:
            signed = d.int16(raw).reshape(frames, values_per_frame)
            block = signed.astype(np.float64)
            analog_part = block[:, 4 * points:]
            analog_part[analog_part < 0] += 65536.0
        else:
            block = d.int16(raw).reshape(frames, values_per_frame).astype(np.float64)
        p = block[:, : 4 * points].reshape(frames, points, 4).copy()
        word = np.trunc(p[:, :, 3])
        invalid = word < 0
        if self.is_float:
            xyz = p[:, :, :3]
        else:
            xyz = p[:, :, :3] * self.point_scale
        residual = (word.astype(np.int64) & 0xFF) * self.point_scale
        points_out = np.empty((frames, points, 4))
        points_out[:, :, :3] = np.where(invalid[:, :, None], np.nan, xyz)
        points_out[:, :, 3] = np.where(invalid, -1.0, residual)
        a = block[:, 4 * points:].reshape(frames * ratio, channels) if channels else np.zeros((frames * ratio, 0))
        offsets = self._analog_list("OFFSET", 0.0)
        if unsigned:
            offsets = np.where(offsets < 0, offsets + 65536, offsets)
        scales = self._analog_list("SCALE", 1.0)
        general = self.number("ANALOG", "GEN_SCALE", 1.0)
        analogs = (a - offsets) * scales * general
        return points_out, analogs

    def _analog_unsigned(self):
        p = self.parameter("ANALOG", "FORMAT")
        return p is not None and p.type_code == -1 and p.texts() and _trim(p.texts()[0]) == "UNSIGNED"

    def _analog_list(self, name, default):
        values = self.merged_numbers("ANALOG", name)
        out = np.full(self.analog_count, default, dtype=np.float64)
        n = min(values.size, self.analog_count)
        out[:n] = values[:n]
        return out

    # ---- channel descriptions -------------------------------------------------------------------

    def _fit(self, group, name, count, named=False):
        """count trimmed texts of the list (missing ones empty), blank ones named when asked."""
        texts = [_trim(t) for t in self.merged_texts(group, name)[:count]]
        texts += [""] * (count - len(texts))
        return [t if t or not named else "uname*%d" % (i + 1) for i, t in enumerate(texts)]

    @property
    def point_labels(self):
        return self._fit("POINT", "LABELS", self.point_count, named=True)

    @property
    def point_descriptions(self):
        return self._fit("POINT", "DESCRIPTIONS", self.point_count)

    @property
    def point_kinds(self):
        """"marker", "angle", "force", "moment", "power" or "scalar" per point: the first list
        (ANGLES, FORCES, MOMENTS, POWERS, SCALARS of POINT) that names the point's label."""
        lists = [(kind, {_trim(t) for t in self.merged_texts("POINT", name)}) for kind, name, _ in POINT_KINDS]
        out = []
        for label in self.point_labels:
            out.append(next((kind for kind, names in lists if label in names), "marker"))
        return out

    @property
    def point_units(self):
        units = {"marker": self._first_text("POINT", "UNITS")}
        for kind, _, unit_name in POINT_KINDS:
            units[kind] = self._first_text("POINT", unit_name)
        return [units[k] for k in self.point_kinds]

    def _first_text(self, group, name):
        p = self.parameter(group, name)
        return _trim(p.texts()[0]) if p is not None and p.texts() else ""

    @property
    def analog_labels(self):
        return self._fit("ANALOG", "LABELS", self.analog_count, named=True)

    @property
    def analog_descriptions(self):
        return self._fit("ANALOG", "DESCRIPTIONS", self.analog_count)

    @property
    def analog_units(self):
        return self._fit("ANALOG", "UNITS", self.analog_count)

    @property
    def analog_gains(self):
        g = self.merged_numbers("ANALOG", "GAIN")
        out = [int(v) if i < g.size and 0 <= v <= 5 else 0 for i, v in enumerate(list(g[: self.analog_count]))]
        return out + [0] * (self.analog_count - len(out))

    # ---- events -----------------------------------------------------------------------------------

    def events(self):
        """Events of the EVENT group when it holds any, else the header's events. Each is a
        dictionary of context, label, time (seconds), subject, description and icon id (-1 when
        the file gives none)."""
        used = self.unsigned("EVENT", "USED", 0)
        if used:
            labels = [_trim(t) for t in self.merged_texts("EVENT", "LABELS")]
            contexts = [_trim(t) for t in self.merged_texts("EVENT", "CONTEXTS")]
            descriptions = [_trim(t) for t in self.merged_texts("EVENT", "DESCRIPTIONS")]
            subjects = [_trim(t) for t in self.merged_texts("EVENT", "SUBJECTS")]
            icons = self.merged_numbers("EVENT", "ICON_IDS")
            times = self.parameter("EVENT", "TIMES")
            t = np.asarray(times.value, dtype=np.float64) if times is not None else np.zeros((2, 0))
            if t.ndim == 1:
                t = t.reshape(-1, 1)
            out = []
            for i in range(min(used, t.shape[1] if t.ndim == 2 else 0)):
                pick = lambda items, default="": items[i] if i < len(items) else default
                out.append({"context": pick(contexts), "label": pick(labels),
                            "time": 60.0 * t[0, i] + t[1, i], "subject": pick(subjects),
                            "description": pick(descriptions),
                            "icon": int(icons[i]) if i < icons.size else -1})
            return out
        return [{"context": "", "label": _trim(e["label"]), "time": e["time"], "subject": "",
                 "description": "", "icon": -1} for e in self.header["events"]]

    # ---- force platforms ----------------------------------------------------------------------------

    def force_platforms(self):
        """Each platform of FORCE_PLATFORM (types 1 to 4): type, channels (analog numbers from 1),
        corners (3 x 4, a column per corner), origin (legacy sign mended), the rotation R and
        translation t taking platform coordinates to the laboratory, the surface origin in the
        platform frame, and the force and moment at the platform's own origin (samples x 3)."""
        used = self.unsigned("FORCE_PLATFORM", "USED", 0)
        out = []
        if not used:
            return out
        types = self.parameter("FORCE_PLATFORM", "TYPE").numbers()
        channel = np.asarray(self.parameter("FORCE_PLATFORM", "CHANNEL").value, dtype=np.int64)
        corners = np.asarray(self.parameter("FORCE_PLATFORM", "CORNERS").value, dtype=np.float64)
        origin = np.asarray(self.parameter("FORCE_PLATFORM", "ORIGIN").value, dtype=np.float64)
        cal = self.parameter("FORCE_PLATFORM", "CAL_MATRIX")
        for p in range(used):
            kind = int(types[p])
            c = corners.reshape(3, 4, -1, order="F")[:, :, p] if corners.ndim != 3 else corners[:, :, p]
            o = origin.reshape(3, -1, order="F")[:, p] if origin.ndim != 2 else origin[:, p]
            if o[2] > 0:
                # The legacy sign: ORIGIN points the other way. For type 3 x and y are sensor
                # offsets, not part of that vector.
                o = np.array([o[0], o[1], -o[2]]) if kind == 3 else -o
            else:
                o = o.copy()
            chans = channel.reshape(channel.shape[0], -1, order="F")[:, p] if channel.ndim != 2 else channel[:, p]
            signals = self.analogs[:, np.asarray(chans[: 8 if kind == 3 else 6]) - 1]
            x = c[:, 0] - c[:, 1]
            x /= np.linalg.norm(x)
            z = np.cross(x, c[:, 0] - c[:, 3])
            z /= np.linalg.norm(z)
            y = np.cross(z, x)
            rotation = np.column_stack([x, y, z])
            surface = o.copy()
            if kind == 1:
                force = signals[:, 0:3]
                cop = np.column_stack([signals[:, 3], signals[:, 4], np.zeros(len(signals))])
                free = np.zeros_like(force)
                free[:, 2] = signals[:, 5]
                # Moment at the surface origin, then at the platform's origin below it.
                moment = free + np.cross(cop, force) + np.cross(surface, force)
            elif kind in (2, 4):
                s = signals
                if kind == 4:
                    matrix = np.asarray(cal.value, dtype=np.float64)
                    m = matrix.reshape(6, 6, -1, order="F")[:, :, p] if matrix.ndim != 3 else matrix[:, :, p]
                    s = s @ m.T
                force, moment = s[:, 0:3], s[:, 3:6]
            elif kind == 3:
                a, b = o[0], o[1]
                fx12, fx34, fy14, fy23, fz1, fz2, fz3, fz4 = signals.T
                force = np.column_stack([fx12 + fx34, fy14 + fy23, fz1 + fz2 + fz3 + fz4])
                moment = np.column_stack([b * (fz1 + fz2 - fz3 - fz4), a * (-fz1 + fz2 + fz3 - fz4),
                                          b * (-fx12 + fx34) + a * (fy14 - fy23)])
                surface = np.array([0.0, 0.0, o[2]])
            else:
                continue
            centre = c.mean(axis=1)
            out.append({"type": kind, "channels": [int(v) for v in chans], "corners": c, "origin": o,
                        "rotation": rotation, "translation": centre - rotation @ surface,
                        "surface_origin": surface, "force": force, "moment": moment})
        return out

    # ---- rotations ----------------------------------------------------------------------------------

    def _read_rotations(self):
        """(samples, signals, 4, 4) poses of the ROTATION group, None without one. Each sample of
        a signal is 16 reals (the matrix by columns) and a reliability; a negative reliability
        marks the sample invalid (NaN)."""
        used = self.unsigned("ROTATION", "USED", 0)
        block = self.unsigned("ROTATION", "DATA_START", 0)
        if not used or not block:
            return None
        ratio = self.unsigned("ROTATION", "RATIO", 1) or 1
        samples = self.frames * ratio
        offset = (block - 1) * BLOCK
        size = 4 * 17 * used
        samples = min(samples, max(len(self.data) - offset, 0) // size)
        raw = self.decoder.float32(self.data[offset: offset + samples * size]).reshape(samples, used, 17)
        matrices = raw[:, :, :16].reshape(samples, used, 4, 4).transpose(0, 1, 3, 2).copy()
        matrices[raw[:, :, 16] < 0] = np.nan
        return matrices


def event_set_name(context, label, separator="_"):
    """The name of the event set of a context and label in an acquisition."""
    return (context + label).replace(separator, "") if separator else context + label


def _main(argv):
    c3d = C3DFile.open(argv[1])
    print("processor", c3d.processor, "float" if c3d.is_float else "int16")
    print("points", c3d.point_count, "frames", c3d.frames, "of", c3d.claimed_frames, "rate", c3d.point_rate)
    print("analogs", c3d.analog_count, "ratio", c3d.analog_ratio, "rate", c3d.analog_rate)
    for group, parameters in c3d.parameters.items():
        print(group, sorted(parameters))
    return 0


if __name__ == "__main__":
    import sys
    sys.exit(_main(sys.argv))
