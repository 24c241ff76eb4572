"""C3D parameters of the shapes at the store's limits (32 dimensions, zero extents, one and many
values, texts and numbers), each read, fetched with qvtGetMetaData and written in an interpreter of
its own, so that one that ends the process fails its case alone. A store attribute holds 32
dimensions (a text parameter's length is not one of them); a parameter of more is left out of the
read with a warning; a C3D file holds 7 (the length counted), so a write refuses a parameter of
more, naming it."""

import json
import struct

import numpy as np
import pytest

from c3d_builder import BYTE, CHAR, INTEGER, REAL, C3DBuilder

FORMATS = {CHAR: "Char", BYTE: "Byte", INTEGER: "Integer", REAL: "Real"}

CHILD = r"""
import json, warnings
import numpy as np
import qvtPY

def flat(values):
    if isinstance(values, list):
        return [text for value in values for text in flat(value)]
    if isinstance(values, str):
        return [values]
    return np.asarray(values).ravel(order="C").tolist()

def parameter(acquisition):
    try:
        got = qvtPY.qvtGetMetaData(acquisition, "XTRA", "T")
    except RuntimeError as error:
        return {"error": str(error)}
    info = got["info"]
    return {"dims": np.asarray(info["dims"]).tolist(), "format": info["format"], "values": flat(info["values"])}

source, written = PATHS
out = {}
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    acquisition = qvtPY.qvtReadAcquisition(source)
out["warnings"] = [str(w.message) for w in caught]
out["parameter"] = parameter(acquisition)
tree = qvtPY.qvtGetMetaData(acquisition)["children"]
out["in_tree"] = "T" in tree["XTRA"]["children"]
try:
    qvtPY.qvtWriteAcquisition(acquisition, written)
    out["written"] = parameter(qvtPY.qvtReadAcquisition(written))
except RuntimeError as error:
    out["write_error"] = str(error)
print(json.dumps(out))
"""


def ones(count, **extents):
    """count dimensions of extent 1, those named at_<n> given another extent."""
    dims = [1] * count
    for name, extent in extents.items():
        dims[int(name[3:])] = extent
    return dims


def file_values(kind, dims):
    """The parameter's values in file order (first index fastest) and their bytes."""
    if kind == CHAR:
        length = dims[0] if dims else 1
        count = int(np.prod(dims[1:], dtype=np.int64)) if len(dims) > 1 else 1
        texts = [("T%d" % i).ljust(length, "x")[:length] for i in range(count)]
        return texts, "".join(texts).encode("ascii")
    count = int(np.prod(dims, dtype=np.int64))
    numbers = [(i * 7) % 100 - 50 for i in range(count)]
    code = {BYTE: "b", INTEGER: "h", REAL: "f"}[kind]
    if kind == REAL:
        numbers = [n + 0.25 for n in numbers]
    return numbers, struct.pack("<%d%s" % (count, code), *numbers)


def store_order(values, dims):
    """Values in file order as the store holds them: element (i, j, ...) of the file's dimensions
    at [i][j]..., listed in row-major order."""
    if not dims:
        return list(values)
    return np.array(values, dtype=object).reshape(dims[::-1]).transpose().ravel(order="C").tolist()


# (C3D type, the file's dimensions (a text's length first), what a write does: None when it writes
# the parameter, else the count of dimensions it refuses).
CASES = {
    "integer scalar": (INTEGER, [], None),
    "reals of none": (REAL, [0], None),
    "bytes of a zero extent": (BYTE, [2, 0], None),
    "integers of 255": (INTEGER, [255], None),
    "reals of 7 dimensions": (REAL, [2] * 7, None),
    "bytes of 32,640": (BYTE, [255, 128], None),
    "integers of 8 dimensions": (INTEGER, ones(8), 8),
    "one real of 32 dimensions": (REAL, ones(32), 32),
    "two integers in the 32nd dimension": (INTEGER, ones(32, at_31=2), 32),
    "bytes along two of 32 dimensions": (BYTE, ones(32, at_0=2, at_16=3), 32),
    "no real in 32 dimensions": (REAL, ones(32, at_31=0), 32),
    "integers of 33 dimensions": (INTEGER, ones(33), "skipped"),
    "a text of one byte": (CHAR, [], None),
    "one text": (CHAR, [4], None),
    "an empty text": (CHAR, [0], None),
    "no text": (CHAR, [4, 0], None),
    "three empty texts": (CHAR, [0, 3], None),
    "64 texts of 255 bytes": (CHAR, [255] + [2] * 6, None),
    "texts of 8 dimensions": (CHAR, [4] + ones(7), 8),
    "one text of 32 dimensions": (CHAR, [4] + ones(32), 33),
    "two texts in the 32nd dimension": (CHAR, [4] + ones(32, at_31=2), 33),
    "two texts in the first of 32 dimensions": (CHAR, [4] + ones(32, at_0=2), 33),
    "empty texts along two of 32 dimensions": (CHAR, [0] + ones(32, at_5=3, at_31=2), 33),
    "no text in 32 dimensions": (CHAR, [4] + ones(32, at_31=0), 33),
    "texts of 33 dimensions": (CHAR, [4] + ones(33), "skipped"),
}


@pytest.mark.parametrize("kind, dims, refused", CASES.values(), ids=CASES.keys())
def test_a_parameter_at_the_store_limits_reads_and_writes_in_a_process_of_its_own(tmp_path, fresh_python, kind,
                                                                                 dims, refused):
    values, raw = file_values(kind, dims)
    builder = C3DBuilder(points=1, frames=2)
    builder.group(3, "XTRA")
    builder.records.append((3, "T", kind, dims, raw))
    source = tmp_path / "shape.c3d"
    source.write_bytes(builder.build())
    written = tmp_path / "written.c3d"

    result = fresh_python.run(CHILD.replace("PATHS", repr((str(source), str(written)))))
    got = json.loads(result.stdout.strip().splitlines()[-1])

    if refused == "skipped":
        at = source.read_bytes().find(b"\x01\x03T")
        besides = ", %d besides its text length" % (len(dims) - 1) if kind == CHAR else ""
        assert got["warnings"] == ["The parameter XTRA:T at offset %d is not read: it has %d dimensions%s, more than "
                                   "the 32 a store attribute can have" % (at, len(dims), besides)]
        assert got["parameter"] == {"error": "The metadata parameter 'T' does not exist in the group 'XTRA'"}
        assert not got["in_tree"]
        assert got["written"] == got["parameter"]
        return

    stored_dims = dims[1:] if kind == CHAR else dims
    expected = {"dims": stored_dims, "format": FORMATS[kind], "values": store_order(values, stored_dims)}
    assert got["warnings"] == []
    assert got["parameter"] == expected
    assert got["in_tree"]
    if refused is None:
        assert got["written"] == expected
    else:
        assert "written" not in got
        assert got["write_error"].endswith("The metadata parameter XTRA:T has %d dimensions; a C3D parameter holds "
                                           "at most 7 (the text length counted)" % refused)
