"""Gait events and the speed of a knee marker: reads a C3D file through the Python module, lists
its events in time order with the gait cycle of each side, and prints the knee marker's speed at
each event.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/gait_events.py [file.c3d [marker]]

Without arguments it reads the committed sample standins/c3d/tests/data/sample03_gait-pig.c3d and
follows its left knee marker, "A22:LKNE". Exits with 1 when the file has no event or the marker
is missing, or when the speed cannot be read at an event. See python/GUIDE.md.
"""

import pathlib
import sys

import numpy as np
import qvtPY

SAMPLE = pathlib.Path(__file__).resolve().parent.parent / "standins/c3d/tests/data/sample03_gait-pig.c3d"
TO_METRES = {"mm": 1e-3, "cm": 1e-2, "m": 1.0}


def main(argv):
    path = pathlib.Path(argv[1]) if len(argv) > 1 else SAMPLE
    marker = argv[2] if len(argv) > 2 else "A22:LKNE"
    acquisition = qvtPY.qvtReadAcquisition(path)

    # The time of every frame, in seconds: the counts and the first frame come back as floats,
    # and qvtGetFirstFrame counts frames from 0.
    rate = qvtPY.qvtGetPointFrequency(acquisition)
    frames = int(qvtPY.qvtGetPointFrameNumber(acquisition))
    first = qvtPY.qvtGetFirstFrame(acquisition)
    time = (first + np.arange(frames)) / rate

    trajectories, info = qvtPY.qvtGetMarkers(acquisition)
    if marker not in trajectories:
        print("no marker %r; markers: %s" % (marker, ", ".join(trajectories)))
        return 1
    # (frames, 3) in the file's unit, float32 as the file stores it.
    xyz = trajectories[marker].astype(np.float64)
    unit = info["units"].get("ALLMARKERS", info["units"].get(marker))
    velocity = np.gradient(xyz, time, axis=0) * TO_METRES.get(unit, 1.0)
    speed = np.linalg.norm(velocity, axis=1)

    # One entry per event, the events of one context and label together: sorted by time here.
    times, labels, descriptions, _ = qvtPY.qvtGetEventsValues(acquisition)
    if len(times) == 0:
        print("no event in", path)
        return 1
    order = np.argsort(times, kind="stable")
    print("file:", path)
    print("marker %s, %d frames at %g Hz from %.3f s; speed in %s" % (
        marker, frames, rate, time[0], "m/s" if unit in TO_METRES else unit + "/s"))
    print("%8s  %-18s %8s" % ("time (s)", "event", "speed"))
    for k in order:
        # The frame nearest the event; times beyond the frames are not read.
        frame = int(np.rint((times[k] - time[0]) * rate))
        if not 0 <= frame < frames or not np.isfinite(speed[frame]):
            print("no speed at %.3f s (%s)" % (times[k], labels[k]))
            return 1
        print("%8.3f  %-18s %8.3f" % (times[k], labels[k], speed[frame]))

    # Gait cycles: from one foot strike to the next of the same side. The dictionary of
    # qvtGetEvents holds one time as a float and several as an array.
    events = qvtPY.qvtGetEvents(acquisition)[0]
    for name, strikes in sorted(events.items()):
        strikes = np.atleast_1d(strikes)
        if name.endswith("Foot Strike") and len(strikes) > 1:
            cycles = np.diff(strikes)
            print("%s: %d cycles, mean %.3f s (%.1f strides/min)" % (name, len(cycles), cycles.mean(),
                                                                     60.0 / cycles.mean()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
