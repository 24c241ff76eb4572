"""Times qvtReadAcquisition of files of many channels, with its peak memory, beside h5py making as
many channel sets in an in-memory HDF5 file in the same run, and prints both per channel.

    PYTHONPATH=build/release/python /usr/bin/python3 benchmarks/python_reading.py

For each channel count (1,000, 8,000 and 65,535 by default; --channels chooses others) it writes a
C3D file whose header claims the channels (half points, half analog channels with --kind mixed,
the default; or all of one kind) and two frames of zeros, then measures, each in a fresh
interpreter and alternating which goes first:
  - the module: qvtReadAcquisition of the file (the import, then the layout that splits the
    points and analog channels into one set per channel and describes them);
  - h5py: as many float32 sets of the store's channel shapes ((3, 1, frames) for a point,
    (1, 1, frames) for an analog channel), chunked as the store chunks them, unlimited, filled
    with NaN and written, each with two attributes (a text and an unsigned 64-bit integer), in an
    in-memory file of the store's format bounds (HDF5 1.8 and later).
Time is the interpreter's processor time (--clock cpu, the default: steadier on a busy machine)
or wall time (--clock wall) of that work alone; memory is the growth of the interpreter's peak
resident set over what it held before the work. Figures are medians over --repeats runs; the
ratio is module / h5py. The samples of a channel (two frames) take 24 bytes or less. Last, the
memory of each further channel: the growth of the peak between two counts, per channel added.
Needs h5py (Debian's python3-h5py).
"""

import argparse
import json
import math
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python" / "tests"))
from c3d_builder import header_only_file  # noqa: E402

CHANNELS = (1000, 8000, 65535)
FRAMES = 2

# Run in a fresh interpreter: argv[1] is "module" or "h5py", then the file, the point and analog
# counts, the clock, the frames and the folder of the benchmarks. Prints {"seconds": ..., "peak_kib": ...} as JSON.
CHILD = r'''
import json, resource, sys, time

def resident_kib():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * resource.getpagesize() // 1024

side, path, points, analogs, clock = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
tick = time.process_time if clock == "cpu" else time.perf_counter

if side == "module":
    import qvtPY
    def work():
        return qvtPY.qvtReadAcquisition(path)

    def made(acquisition):
        return qvtPY.qvtGetPointNumber(acquisition), qvtPY.qvtGetAnalogNumber(acquisition)
else:
    import h5py
    import numpy as np

    sys.path.insert(0, sys.argv[7])
    from store_chunks import store_chunk

    FRAMES = int(sys.argv[6])

    def channel_sets(group, count, components):
        shape = (components, 1, FRAMES)
        chunk = store_chunk(shape, 4)
        samples = np.zeros(shape, dtype=np.float32)
        for k in range(count):
            name = "uname*" + str(k + 1)
            channel = group.create_dataset(name, data=samples, chunks=chunk, maxshape=(None, None, None),
                                           fillvalue=np.float32("nan"))
            channel.attrs["Label"] = name
            channel.attrs.create("RelativeSetIndex", k, dtype=np.uint64)

    def work():
        handle = h5py.File("channels.h5", "w", driver="core", backing_store=False, libver=("v108", "latest"))
        channel_sets(handle.create_group("Markers"), points, 3)
        channel_sets(handle.create_group("AnalogsExport"), analogs, 1)
        return handle

    def made(handle):
        return len(handle["Markers"]), len(handle["AnalogsExport"])

before = resident_kib()
start = tick()
kept = work()
seconds = tick() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"seconds": seconds, "peak_kib": peak - before, "made": list(made(kept))}))
'''


def counts(channels, kind):
    """(points, analog channels) of a file of that many channels."""
    if kind == "points":
        return channels, 0
    if kind == "analogs":
        return 0, channels
    return channels // 2, channels - channels // 2


def measure(side, path, points, analogs, clock, config_home):
    env = dict(os.environ, XDG_CONFIG_HOME=config_home)
    result = subprocess.run([sys.executable, "-c", CHILD, side, str(path), str(points), str(analogs), clock,
                             str(FRAMES), str(pathlib.Path(__file__).resolve().parent)],
                            env=env, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("the %s run failed (%d):\n%s" % (side, result.returncode, result.stderr[-2000:]))
    figures = json.loads(result.stdout.strip().splitlines()[-1])
    if figures["made"] != [points, analogs]:
        raise RuntimeError("the %s run made %s channels instead of %s" % (side, figures["made"], [points, analogs]))
    return figures


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--channels", type=int, nargs="+", default=CHANNELS, help="channel counts (at most 65535 "
                        "of each kind, so 131070 mixed; default 1000 8000 65535)")
    parser.add_argument("--kind", choices=("mixed", "points", "analogs"), default="mixed",
                        help="the channels of a file: half points, half analog channels (default), or one kind")
    parser.add_argument("--clock", choices=("cpu", "wall"), default="cpu", help="what is timed (default cpu)")
    parser.add_argument("--repeats", type=int, default=3, help="runs of each side per figure (default 3)")
    args = parser.parse_args(argv[1:])

    print("per channel: time in microseconds (%s clock), peak memory growth in KiB; ratios: module / h5py"
          % args.clock)
    print("%8s %7s %7s | %9s %9s %6s | %9s %9s %6s" % ("channels", "points", "analogs", "module us", "h5py us",
                                                       "ratio", "module KiB", "h5py KiB", "ratio"))
    totals = []
    with tempfile.TemporaryDirectory() as folder:
        for channels in args.channels:
            points, analogs = counts(channels, args.kind)
            if points > 65535 or analogs > 65535 or channels < 1:
                parser.error("a file holds 1 to 65535 channels of each kind: %d cannot be laid out as %s"
                             % (channels, args.kind))
            path = pathlib.Path(folder) / ("channels_%d_%d.c3d" % (points, analogs))
            header_only_file(path, points, analogs, FRAMES)
            runs = {"module": [], "h5py": []}
            for repeat in range(args.repeats):
                order = ("module", "h5py") if repeat % 2 == 0 else ("h5py", "module")
                for side in order:
                    runs[side].append(measure(side, path, points, analogs, args.clock, folder))
            time = {side: statistics.median(run["seconds"] for run in done) / channels * 1e6
                    for side, done in runs.items()}
            memory = {side: statistics.median(run["peak_kib"] for run in done) / channels
                      for side, done in runs.items()}
            print("%8d %7d %7d | %9.1f %9.1f %6.2f | %9.2f %9.2f %6.2f" % (
                channels, points, analogs, time["module"], time["h5py"], time["module"] / time["h5py"],
                memory["module"], memory["h5py"],
                memory["module"] / memory["h5py"] if memory["h5py"] > 0 else math.inf), flush=True)
            totals.append((channels, {side: statistics.median(run["peak_kib"] for run in done)
                                      for side, done in runs.items()}))
    # What each further channel costs: the growth of the peak between two counts, per channel
    # added, leaves out what any read costs once (the library's caches, code first run).
    for (fewer, low), (more, high) in zip(totals, totals[1:]):
        if more > fewer:
            print("memory of each channel from %d to %d channels: module %.2f KiB, h5py %.2f KiB" % (
                fewer, more, (high["module"] - low["module"]) / (more - fewer),
                (high["h5py"] - low["h5py"]) / (more - fewer)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
