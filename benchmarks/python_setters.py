"""Times the channel setters of the Python module beside h5py writing the same values into the same
layout in the same run, and prints the ratios of the times (module / h5py: below 1 the module is
faster).

    PYTHONPATH=build/release/python /usr/bin/python3 benchmarks/python_setters.py

For each case (point channels x frames: 20 x 34, 100 x 500, 60 x 30000) it times
qvtSetMarkersValues with a float64 (frames, 3 x channels) matrix:
  - into the float32 channels of a read file (each value narrowed to the nearest float32), beside
    h5py writing the same columns into as many float32 (3, 1, frames) sets of an in-memory HDF5
    file, component by component as the setter does;
  - into the float64 channels of a new acquisition, beside h5py writing into float64 sets.
The h5py sets have the chunks, fill value and unlimited dimensions of the store's own, and the
values both write are checked to be equal. Run it with PYTHONPATH on two builds of the module to
compare them: the h5py figures are the common yardstick.

Times are medians of interleaved measurements of the thread's processor time (--clock cpu, the
default) or of wall time (--clock wall). Needs h5py (Debian's python3-h5py).
"""

import pathlib
import sys
import tempfile

import h5py
import numpy as np

import qvtPY

ROOT = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(ROOT))
from python_getters import labels, medians, timing_options, write_c3d  # noqa: E402
from store_chunks import store_chunk  # noqa: E402

CASES = ((20, 34), (100, 500), (60, 30000))


def h5py_sets(channels, frames, dtype):
    """An in-memory HDF5 file of one (3, 1, frames) set per channel, and the sets in order."""
    handle = h5py.File("channels.h5", "w", driver="core", backing_store=False)
    group = handle.create_group("Markers")
    shape = (3, 1, frames)
    sets = [group.create_dataset(name, shape=shape, dtype=dtype, chunks=store_chunk(shape, np.dtype(dtype).itemsize),
                                 maxshape=(None, None, None), fillvalue=dtype("nan"))
            for name in labels(channels)]
    return handle, sets


def h5py_write(sets, matrix):
    for k, channel in enumerate(sets):
        for c in range(3):
            channel[c, 0, :] = matrix[:, 3 * k + c]


def h5py_matrix(sets):
    return np.hstack([channel[()][:, 0, :].T for channel in sets]).astype(np.float64)


def main(argv):
    args, clock = timing_options(argv, __doc__.splitlines()[0])

    rng = np.random.default_rng(7)
    print("qvtSetMarkersValues, times in microseconds (%s clock); ratio: module / h5py" % args.clock)
    print("%-9s %8s %6s %11s %11s %6s" % ("sets", "channels", "frames", "module", "h5py", "ratio"))
    with tempfile.TemporaryDirectory() as folder:
        for channels, frames in CASES:
            points = rng.normal(0.0, 500.0, (frames, channels, 3)).astype(np.float32)
            path = pathlib.Path(folder) / ("markers_%d_%d.c3d" % (channels, frames))
            write_c3d(path, points)
            matrix = rng.normal(0.0, 500.0, (frames, 3 * channels))
            for kind, acquisition, dtype in (("float32", qvtPY.qvtReadAcquisition(str(path)), np.float32),
                                             ("float64", qvtPY.qvtNewAcquisition(channels, frames), np.float64)):
                handle, sets = h5py_sets(channels, frames, dtype)
                with handle:
                    qvtPY.qvtSetMarkersValues(acquisition, matrix)
                    h5py_write(sets, matrix)
                    if not np.array_equal(qvtPY.qvtGetMarkersValues(acquisition), h5py_matrix(sets)):
                        print("the module and h5py wrote different values", file=sys.stderr)
                        return 1
                    module, baseline = medians(
                        clock, ((lambda m: qvtPY.qvtSetMarkersValues(acquisition, m), matrix),
                                (lambda m: h5py_write(sets, m), matrix)), args.repeats, args.budget)
                    print("%-9s %8d %6d %11.1f %11.1f %6.2f" % (kind, channels, frames, module * 1e6, baseline * 1e6,
                                                               module / baseline))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
