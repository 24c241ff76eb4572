"""Times what the force platforms of an acquisition cost the Python module beside what its analog
channels cost, and prints the ratios.

    PYTHONPATH=build/release/python /usr/bin/python3 benchmarks/python_platforms.py

For each case (analog channels x platforms x frames: 2,000 x 50 x 2,000, 4,000 x 50 x 2,000 and
500 x 10 x 2,000 by default; --cases chooses others) it writes a C3D file of that many analog
channels of random samples and of type-2 platforms whose six channels each are spread over the
channels, reads it with qvtReadAcquisition and times, interleaved:
  - qvtGetAnalogsValues: the (samples, channels) matrix of every channel;
  - qvtGetForcePlatforms: the rebuild of every platform (the C3D plug-in's detection, the channel
    tags, the wrenches) and the platforms' channels and parameters;
  - qvtWriteAcquisition of the acquisition, which rebuilds the platforms too, and of the same
    acquisition after qvtRemoveMetaData(a, "FORCE_PLATFORM"), each into a new file.
The goals: qvtGetForcePlatforms no dearer than qvtGetAnalogsValues (ratio at most 1), and a write
with platforms at most 1.3 times the same write without them. Each platform and analog channel
pair used to cost about 40 microseconds whatever the frames (the platforms' channels were looked
for among all channels once per platform); the last column gives what each pair costs now, the
time of qvtGetForcePlatforms beyond that of qvtGetAnalogsValues over channels x platforms.

Times are medians over --repeats measurements of the process's processor time (--clock cpu, the
default: steadier on a busy machine) or of wall time (--clock wall).
"""

import argparse
import pathlib
import statistics
import sys
import tempfile
import time
import warnings

import numpy as np

import qvtPY

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python" / "tests"))
from c3d_builder import C3DBuilder  # noqa: E402

CASES = ((2000, 50, 2000), (4000, 50, 2000), (500, 10, 2000))
RATE = 100.0
CLOCKS = {"cpu": time.process_time, "wall": time.perf_counter}


def platform_channels(channels, platforms):
    """Channel numbers (from 1) of each platform: its six channels spread over all of them."""
    step = channels // (6 * platforms)
    return [[1 + (6 * p + k) * step for k in range(6)] for p in range(platforms)]


def write_c3d(path, channels, platforms, frames, rng):
    builder = C3DBuilder(points=1, frames=frames, rate=RATE)
    builder.records = [r for r in builder.records if not (r[0] == 2 and r[1] in ("USED", "RATE"))]
    builder.integers(2, "USED", [channels], []).reals(2, "RATE", [RATE], [])
    labels = ["A%04d" % n for n in range(1, channels + 1)]
    for part, first in enumerate(range(0, channels, 255)):
        builder.texts(2, "LABELS" + (str(part + 1) if part else ""), labels[first:first + 255], 8)
    numbers = platform_channels(channels, platforms)
    builder.group(3, "FORCE_PLATFORM").integers(3, "USED", [platforms], [])
    builder.reals(3, "TYPE", [2.0] * platforms, [platforms])
    builder.integers(3, "CHANNEL", [n for column in numbers for n in column], [6, platforms])
    corners = []
    for p in range(platforms):
        x0 = 600.0 * p
        corners += [x0 + 500, 600, 0, x0, 600, 0, x0, 0, 0, x0 + 500, 0, 0]
    builder.reals(3, "CORNERS", corners, [3, 4, platforms])
    builder.reals(3, "ORIGIN", [0.0, 0.0, -35.0] * platforms, [3, platforms])
    # The builder packs frames one value at a time: they are appended here at once instead (a
    # point of no coordinates, then one sample of each channel), right after the parameter blocks.
    builder.point_frames = []
    builder.analog_samples = [[[0.0] * channels]]
    data = np.zeros((frames, 4 + channels), dtype="<f4")
    data[:, 3] = -1.0
    data[:, 4:] = rng.uniform(-50.0, 50.0, (frames, channels))
    for column in numbers:
        data[:, 4 + column[2] - 1] = rng.uniform(0.0, 800.0, frames)  # Fz, above the threshold at times
    raw = data.tobytes()
    path.write_bytes(builder.build() + raw + bytes(-len(raw) % 512))


def seconds(clock, function):
    start = clock()
    function()
    return clock() - start


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cases", nargs="+", default=["%dx%dx%d" % case for case in CASES],
                        help="channels x platforms x frames (default %s)" % " ".join("%dx%dx%d" % c for c in CASES))
    parser.add_argument("--clock", choices=sorted(CLOCKS), default="cpu", help="what is timed (default cpu)")
    parser.add_argument("--repeats", type=int, default=3, help="interleaved measurements per figure (default 3)")
    args = parser.parse_args(argv[1:])
    clock = CLOCKS[args.clock]
    warnings.simplefilter("ignore")

    rng = np.random.default_rng(7)
    print("times in milliseconds (%s clock)" % args.clock)
    print("%8s %9s %6s | %10s %10s %6s | %10s %10s %6s | %9s" % (
        "channels", "platforms", "frames", "analogs", "platforms", "ratio", "write", "no plat.", "ratio",
        "us / pair"))
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        for case in args.cases:
            channels, platforms, frames = (int(n) for n in case.split("x"))
            if 6 * platforms > channels:
                parser.error("%s: each platform needs six channels of its own" % case)
            path = folder / ("platforms_%s.c3d" % case)
            write_c3d(path, channels, platforms, frames, rng)
            acquisition = qvtPY.qvtReadAcquisition(str(path))
            without = qvtPY.qvtReadAcquisition(str(path))
            qvtPY.qvtRemoveMetaData(without, "FORCE_PLATFORM")
            found, _ = qvtPY.qvtGetForcePlatforms(acquisition)
            if any(platform is None for platform in found) or len(found) != platforms:
                print("%s: the module does not find every platform" % case, file=sys.stderr)
                return 1
            timed = {
                "analogs": lambda: qvtPY.qvtGetAnalogsValues(acquisition),
                "platforms": lambda: qvtPY.qvtGetForcePlatforms(acquisition),
                "write": lambda: qvtPY.qvtWriteAcquisition(acquisition, str(folder / "with.c3d")),
                "without": lambda: qvtPY.qvtWriteAcquisition(without, str(folder / "without.c3d")),
            }
            spent = {name: [] for name in timed}
            for _ in range(args.repeats):
                for name, function in timed.items():
                    spent[name].append(seconds(clock, function))
            median = {name: statistics.median(times) for name, times in spent.items()}
            pair = max(median["platforms"] - median["analogs"], 0.0) / (channels * platforms)
            print("%8d %9d %6d | %10.1f %10.1f %6.2f | %10.1f %10.1f %6.2f | %9.3f" % (
                channels, platforms, frames, median["analogs"] * 1e3, median["platforms"] * 1e3,
                median["platforms"] / median["analogs"], median["write"] * 1e3, median["without"] * 1e3,
                median["write"] / median["without"], pair * 1e6), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
