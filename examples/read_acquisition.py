"""Reads a C3D file through the Python module and prints its point and analog counts and its
first marker (name, then x, y, z at the first frame).

    PYTHONPATH=build/release/python /usr/bin/python3 examples/read_acquisition.py [file.c3d]

Without an argument it reads the committed sample standins/c3d/tests/data/sample03_gait-pig.c3d.
Exits with 1 when the file holds no marker.
"""

import pathlib
import sys

import numpy
import qvtPY

SAMPLE = pathlib.Path(__file__).resolve().parent.parent / "standins/c3d/tests/data/sample03_gait-pig.c3d"


def main(argv):
    path = argv[1] if len(argv) > 1 else str(SAMPLE)
    acquisition = qvtPY.qvtReadAcquisition(path)
    print("file:", path)
    print("points:", int(qvtPY.qvtGetPointNumber(acquisition)),
          "frames:", int(qvtPY.qvtGetPointFrameNumber(acquisition)),
          "rate:", qvtPY.qvtGetPointFrequency(acquisition))
    print("analogs:", int(qvtPY.qvtGetAnalogNumber(acquisition)),
          "samples:", int(qvtPY.qvtGetAnalogFrameNumber(acquisition)),
          "rate:", qvtPY.qvtGetAnalogFrequency(acquisition))
    markers = qvtPY.qvtGetMarkersValues(acquisition)
    # Without markers the module gives a 0-dimensional NaN array, not a matrix without columns.
    if markers.ndim != 2 or markers.shape[1] == 0:
        print("no marker in", path, file=sys.stderr)
        return 1
    # The matrix's columns follow the channels' indices; the dictionary goes by name: the first
    # marker is the one whose values fill the first three columns.
    values = qvtPY.qvtGetMarkers(acquisition)[0]
    first = next(name for name, xyz in values.items()
                 if numpy.array_equal(numpy.reshape(xyz, (-1, 3)), markers[:, :3], equal_nan=True))
    print("first marker:", first, "at the first frame:", " ".join("%.3f" % v for v in markers[0, :3]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
