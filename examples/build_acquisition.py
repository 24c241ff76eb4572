"""Building an acquisition from NumPy arrays: three markers on a pendulum swinging at 1 Hz, a
joint angle, an analog channel sampled ten times per frame and two events, written to a C3D file
through the Python module and read back.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/build_acquisition.py [output folder]

It writes pendulum.c3d into the output folder (a temporary one when none is given). Exits with 1
when the file read back differs from the arrays it was built from. See python/GUIDE.md.
"""

import pathlib
import sys
import tempfile

import numpy as np
import qvtPY

RATE = 100.0  # frames per second
FRAMES = 300
SAMPLES_PER_FRAME = 10  # analog samples per frame
LENGTH = 800.0  # mm, from the pivot to the bob


def pendulum():
    """(frames, 3) positions in mm of the markers and the angle in degrees."""
    time = np.arange(FRAMES) / RATE
    angle = np.radians(30.0) * np.sin(2.0 * np.pi * time)
    markers = {}
    for name, distance in (("PIVOT", 0.0), ("MID", LENGTH / 2), ("BOB", LENGTH)):
        markers[name] = np.column_stack([distance * np.sin(angle), np.zeros(FRAMES), 1500.0 - distance * np.cos(angle)])
    # An angle channel is a point of three components: the angle about x, y and z.
    angles = np.column_stack([np.zeros(FRAMES), np.degrees(angle), np.zeros(FRAMES)])
    return markers, angles


def build(markers, angles, force):
    # No point, FRAMES frames, no analog channel, SAMPLES_PER_FRAME analog samples per frame:
    # channels are then appended from arrays of that many rows.
    acquisition = qvtPY.qvtNewAcquisition(0, FRAMES, 0, SAMPLES_PER_FRAME)
    qvtPY.qvtSetFrequency(acquisition, RATE)
    for name, xyz in markers.items():
        qvtPY.qvtAppendPoint(acquisition, "marker", name, xyz)
    qvtPY.qvtAppendPoint(acquisition, "angle", "SWING", angles)
    # Units are set per point type, on the channels that exist.
    qvtPY.qvtSetPointsUnit(acquisition, "marker", "mm")
    qvtPY.qvtSetPointsUnit(acquisition, "angle", "deg")
    # An analog channel takes a (samples, 1) matrix; its rate is the point rate times the samples
    # per frame.
    qvtPY.qvtAppendAnalog(acquisition, "CABLE", force.reshape(-1, 1), "cable tension")
    qvtPY.qvtSetAnalogUnit(acquisition, "CABLE", "N")
    # The bob passes the lowest point twice per swing; times in seconds.
    for time in (0.5, 1.5):
        qvtPY.qvtAppendEvent(acquisition, "Bottom", time, "General", "Pendulum", "lowest point")
    return acquisition


def main(argv):
    markers, angles = pendulum()
    analog_time = np.arange(FRAMES * SAMPLES_PER_FRAME) / (RATE * SAMPLES_PER_FRAME)
    force = 9.81 * (1.0 + 0.3 * np.cos(4.0 * np.pi * analog_time))
    with tempfile.TemporaryDirectory() as temporary:
        folder = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(temporary)
        folder.mkdir(parents=True, exist_ok=True)
        target = folder / "pendulum.c3d"
        qvtPY.qvtWriteAcquisition(build(markers, angles, force), target)

        written = qvtPY.qvtReadAcquisition(target)
        problems = []
        counts = (qvtPY.qvtGetPointNumber(written), qvtPY.qvtGetPointFrameNumber(written),
                  qvtPY.qvtGetPointFrequency(written), qvtPY.qvtGetAnalogFrequency(written))
        if counts != (4.0, FRAMES, RATE, RATE * SAMPLES_PER_FRAME):
            problems.append("counts and rates %s" % (counts,))
        # The file keeps float32 values: read back, they are float32 arrays.
        read_markers, info = qvtPY.qvtGetMarkers(written)
        for name, xyz in markers.items():
            if name not in read_markers or not np.allclose(read_markers[name], xyz, atol=1e-3):
                problems.append("marker %s differs" % name)
        if info.get("units") != {"ALLMARKERS": "mm"}:
            problems.append("marker units %s" % info.get("units"))
        if not np.allclose(qvtPY.qvtGetAngles(written)[0].get("SWING", np.nan), angles, atol=1e-4):
            problems.append("the angle differs")
        if not np.allclose(qvtPY.qvtGetAnalog(written, "CABLE")[0], force, atol=1e-5):
            problems.append("the analog channel differs")
        times, labels, _, _ = qvtPY.qvtGetEventsValues(written)
        if list(times) != [0.5, 1.5] or labels != ["GeneralBottom"] * 2:
            problems.append("events %s at %s" % (labels, times))

        print("written:", target)
        print("points:", ", ".join(qvtPY.qvtGetPoints(written)[0]), "at", counts[2], "Hz;",
              "analog channel at", counts[3], "Hz")
        print("BOB at its lowest (frame 50):", read_markers["BOB"][50])
        for problem in problems:
            print("problem:", problem)
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
