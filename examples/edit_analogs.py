"""Editing analog channels and writing the file: reads a C3D file through the Python module,
removes the offset of its accelerometer channels and gives them new labels and a description,
writes the force channels' units the usual way, removes one channel, writes the acquisition to a
new C3D file and reads that file back to check what it holds.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/edit_analogs.py [output folder]

It edits the committed sample standins/c3d/tests/data/sample01_Eb015pi.c3d (16 analog channels:
two force platforms, three accelerometers and a force transducer) and writes edited.c3d into the
output folder (a temporary one when none is given). Exits with 1 when the file read back differs
from the edited acquisition. See python/GUIDE.md.
"""

import pathlib
import sys
import tempfile

import numpy as np
import qvtPY

SAMPLE = pathlib.Path(__file__).resolve().parent.parent / "standins/c3d/tests/data/sample01_Eb015pi.c3d"
# Accelerometer channels of the sample and their new labels; the sample's own spelling of the
# force platform units; the force transducer channel, removed.
NEW_LABELS = {"CH7": "ACC_X", "CH8": "ACC_Y", "CH15": "ACC_Z"}
UNITS = {"nt": "N", "ntmm": "Nmm"}
REMOVED = "CH16"


def column_labels(acquisition):
    """The labels in the order of the columns of qvtGetAnalogsValues (the channels' indices);
    the dictionaries of qvtGetAnalogs go by name instead."""
    count = int(qvtPY.qvtGetAnalogNumber(acquisition))
    return [qvtPY.qvtGetAnalog(acquisition, k)[1]["label"] for k in range(count)]


def edit(acquisition):
    """The edits; answers the values and units every channel should have, by label."""
    labels = column_labels(acquisition)
    matrix = qvtPY.qvtGetAnalogsValues(acquisition)  # (samples, channels), float64
    units = qvtPY.qvtGetAnalogs(acquisition)[1]["units"]  # by channel name
    expected = {label: (matrix[:, k], UNITS.get(units[label], units[label])) for k, label in enumerate(labels)}
    for label, (_, unit) in expected.items():
        if unit != units[label]:
            qvtPY.qvtSetAnalogUnit(acquisition, label, unit)
    for old, new in NEW_LABELS.items():
        centred = expected[old][0] - expected[old][0].mean()
        # A channel's values are set from a (samples, 1) matrix; qvtGetAnalog gives them as (samples,).
        qvtPY.qvtSetAnalogValues(acquisition, old, centred.reshape(-1, 1))
        qvtPY.qvtSetAnalogDescription(acquisition, old, "accelerometer, offset removed")
        # Every editing function answers what qvtGetAnalogs answers after the change.
        values, info = qvtPY.qvtSetAnalogLabel(acquisition, old, new)
        assert info["label"][new] == new and old not in values
        expected[new] = (centred, expected.pop(old)[1])
    qvtPY.qvtRemoveAnalog(acquisition, REMOVED)
    del expected[REMOVED]
    return expected


def main(argv):
    with tempfile.TemporaryDirectory() as temporary:
        folder = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(temporary)
        folder.mkdir(parents=True, exist_ok=True)
        acquisition = qvtPY.qvtReadAcquisition(SAMPLE)
        expected = edit(acquisition)
        target = folder / "edited.c3d"
        qvtPY.qvtWriteAcquisition(acquisition, target)

        written = qvtPY.qvtReadAcquisition(target)
        values, info = qvtPY.qvtGetAnalogs(written)
        print("written:", target)
        print("analog channels:", ", ".join(column_labels(written)))
        problems = []
        if sorted(values) != sorted(expected):
            problems.append("channels %s instead of %s" % (sorted(values), sorted(expected)))
        for label in sorted(set(values) & set(expected)):
            samples, unit = expected[label]
            # The file keeps float32 samples.
            if not np.allclose(values[label], samples, rtol=1e-6, atol=1e-4):
                problems.append("values of %s differ" % label)
            if qvtPY.qvtGetAnalog(written, label)[1]["units"] != unit:
                problems.append("unit of %s is not %s" % (label, unit))
        for label in ("FZ1", "MZ1") + tuple(NEW_LABELS.values()):
            if label in values:
                print("%-6s unit %-5s mean %+10.3f  %s" % (label, qvtPY.qvtGetAnalog(written, label)[1]["units"],
                                                            values[label].mean(), info["description"][label]))
        for problem in problems:
            print("problem:", problem)
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
