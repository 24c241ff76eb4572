"""Times the channel getters of the Python module beside h5py reading the same layout in the same
run, and prints the ratios of the times (module / h5py: below 1 the module is faster).

    PYTHONPATH=build/release/python /usr/bin/python3 benchmarks/python_getters.py

For each case (point channels x frames: 20 x 34, 100 x 500, 60 x 30000) it writes a C3D file of
that many markers, reads it with qvtReadAcquisition, and times:
  - qvtGetMarkersValues, the (frames, 3 x channels) float64 matrix, beside h5py filling the same
    matrix from as many float32 (3, 1, frames) sets of an in-memory HDF5 file;
  - qvtGetMarkers, a dictionary of (frames, 3) arrays, beside h5py building the same dictionary.
h5py is timed twice: opening each set by name, as the getters must (they list the group and open
its sets on every call), and reading sets opened beforehand (the read alone). Its sets have the
chunks, fill value and unlimited dimensions of the store's own. The values of both are checked
to be equal.

Times are medians of interleaved measurements of the thread's processor time (--clock cpu, the
default: steadier on a busy machine) or of wall time (--clock wall). Needs h5py (Debian's
python3-h5py).
"""

import argparse
import pathlib
import statistics
import sys
import tempfile
import time

import h5py
import numpy as np

import qvtPY

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python" / "tests"))
from c3d_builder import C3DBuilder  # noqa: E402
from store_chunks import store_chunk  # noqa: E402

CASES = ((20, 34), (100, 500), (60, 30000))
RATE = 100.0
CLOCKS = {"cpu": time.thread_time, "wall": time.perf_counter}


def labels(count):
    # Zero-padded: the names' order is the channels' order, for h5py and for the store alike.
    return ["M%03d" % k for k in range(count)]


def write_c3d(path, points):
    """points: (frames, channels, 3) float32 values in millimetres."""
    frames, channels, _ = points.shape
    builder = C3DBuilder(points=channels, frames=frames, rate=RATE)
    builder.texts(1, "LABELS", labels(channels), 4)
    # The builder packs frames one tuple at a time; they are appended here at once instead (x,
    # y, z and a residual word of 0 for each point), right after the parameter blocks.
    builder.point_frames = []
    data = np.zeros((frames, channels, 4), dtype="<f4")
    data[:, :, :3] = points
    raw = data.tobytes()
    path.write_bytes(builder.build() + raw + bytes(-len(raw) % 512))


def h5py_file(points):
    """An in-memory HDF5 file whose group "Markers" holds one float32 (3, 1, frames) set per
    channel."""
    frames, channels, _ = points.shape
    handle = h5py.File("markers.h5", "w", driver="core", backing_store=False)
    group = handle.create_group("Markers")
    shape = (3, 1, frames)
    for k, name in enumerate(labels(channels)):
        group.create_dataset(name, data=points[:, k, :].T.reshape(shape), chunks=store_chunk(shape, 4),
                             maxshape=(None, None, None), fillvalue=np.float32("nan"))
    return handle


def h5py_matrix(sets):
    """sets: (name, set) pairs in channel order."""
    matrix = np.empty((sets[0][1].shape[2], 3 * len(sets)))
    for k, (_, channel) in enumerate(sets):
        matrix[:, 3 * k:3 * k + 3] = channel[()][:, 0, :].T
    return matrix


def h5py_dictionary(sets):
    return {name: channel[()][:, 0, :].T for name, channel in sets}


def opening(read):
    """The h5py reader given the group: it lists and opens the sets first."""
    return lambda group: read([(name, group[name]) for name in group])


def seconds_per_call(clock, function, argument, budget):
    """Mean time of one call over as many calls as fit in the budget (at least one)."""
    calls, start, end = 0, clock(), time.perf_counter() + budget
    while calls == 0 or time.perf_counter() < end:
        function(argument)
        calls += 1
    return (clock() - start) / calls


def medians(clock, timed, repeats, budget):
    """timed: (function, argument) pairs, measured in turn repeats times."""
    times = [[] for _ in timed]
    for _ in range(repeats):
        for spent, (function, argument) in zip(times, timed):
            spent.append(seconds_per_call(clock, function, argument, budget))
    return [statistics.median(spent) for spent in times]


def timing_options(argv, description):
    """The options of a timing script: the clock, the measurements per figure, their budget."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--clock", choices=sorted(CLOCKS), default="cpu", help="what is timed (default cpu)")
    parser.add_argument("--repeats", type=int, default=5, help="interleaved measurements per figure (default 5)")
    parser.add_argument("--budget", type=float, default=0.2, help="seconds per measurement (default 0.2)")
    args = parser.parse_args(argv[1:])
    return args, CLOCKS[args.clock]


def main(argv):
    args, clock = timing_options(argv, __doc__.splitlines()[0])

    rng = np.random.default_rng(7)
    print("times in microseconds (%s clock); ratios: module / h5py" % args.clock)
    print("%-20s %8s %6s %11s %11s %6s %11s %6s" % ("getter", "channels", "frames", "module", "h5py+open", "ratio",
                                                   "h5py read", "ratio"))
    with tempfile.TemporaryDirectory() as folder:
        for channels, frames in CASES:
            points = rng.normal(0.0, 500.0, (frames, channels, 3)).astype(np.float32)
            path = pathlib.Path(folder) / ("markers_%d_%d.c3d" % (channels, frames))
            write_c3d(path, points)
            acquisition = qvtPY.qvtReadAcquisition(str(path))
            with h5py_file(points) as handle:
                group = handle["Markers"]
                opened = [(name, group[name]) for name in group]
                if not np.array_equal(qvtPY.qvtGetMarkersValues(acquisition), h5py_matrix(opened)):
                    print("the module and h5py read different values", file=sys.stderr)
                    return 1
                for getter, read in ((qvtPY.qvtGetMarkersValues, h5py_matrix), (qvtPY.qvtGetMarkers, h5py_dictionary)):
                    module, with_open, read_only = medians(
                        clock, ((getter, acquisition), (opening(read), group), (read, opened)), args.repeats,
                        args.budget)
                    print("%-20s %8d %6d %11.1f %11.1f %6.2f %11.1f %6.2f" % (
                        getter.__name__, channels, frames, module * 1e6, with_open * 1e6, module / with_open,
                        read_only * 1e6, module / read_only))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
