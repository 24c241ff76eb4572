#!/usr/bin/env python3
"""Times SciPy's filtfilt on the signals of the signal plug-in's benchmark and prints the
plug-in's figures beside it.

The 100 signals of 1e6 float32 samples are generated exactly as
benchmarks/signal_filter_benchmarks.cpp does; the filters are the ones the benchmark requests
(Order 4, so design order 2, with the two-pass correction of the cut-off), run with the odd
extension of 3 (n - 1) samples the plug-in uses. The C++ figures come from the release tree's
ostrana_benchmarks, run here unless --no-run is given.

    /usr/bin/python3 benchmarks/compare_filtfilt.py [--benchmarks build/release/bin/ostrana_benchmarks]
"""
import argparse
import json
import os
import subprocess
import sys
import time

try:
    import numpy as np
    from scipy import signal
except ImportError:
    print("NumPy and SciPy are needed (Debian's /usr/bin/python3 has both)", file=sys.stderr)
    sys.exit(77)

SIGNAL_COUNT = 100
SIGNAL_LENGTH = 1_000_000
SAMPLE_RATE = 1000.0
CORRECTION = 1.0 / (2.0 ** 0.5 - 1.0) ** 0.25
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

CASES = {
    "low_pass": dict(order=4, btype="lowpass", wn=CORRECTION * 2.0 * 10.0 / SAMPLE_RATE),
    "band_pass": dict(order=4, btype="bandpass",
                      wn=[CORRECTION * (2.0 * 50.0 - 20.0) / SAMPLE_RATE,
                          CORRECTION * (2.0 * 50.0 + 20.0) / SAMPLE_RATE]),
}


def splitmix64(x):
    with np.errstate(over="ignore"):
        x = x + np.uint64(0x9E3779B97F4A7C15)
        x = (x ^ (x >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
        x = (x ^ (x >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
        return x ^ (x >> np.uint64(31))


def benchmark_signal(s):
    i = np.arange(SIGNAL_LENGTH, dtype=np.uint64)
    t = i.astype(np.float64) / SAMPLE_RATE
    noise = (splitmix64(np.uint64(s * SIGNAL_LENGTH) + i) >> np.uint64(11)).astype(np.float64) * 2.0 ** -53 - 0.5
    return (np.sin(2 * np.pi * (1 + s % 7) * t) + 0.25 * np.sin(2 * np.pi * 50.0 * t) + 0.1 * noise).astype(np.float32)


def time_scipy(signals, b, a, repeats):
    """Best wall time of filtering every signal once with filtfilt."""
    padlen = 3 * (max(len(a), len(b)) - 1)
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        for x in signals:
            signal.filtfilt(b, a, x, padtype="odd", padlen=padlen)
        best = min(best, time.perf_counter() - start)
    return best


def run_benchmarks(path):
    """Mean real time in seconds of each C++ benchmark of the plug-in."""
    output = subprocess.run([path, "--benchmark_filter=^(zero_lag_kernel|butterworth_callable)/",
                             "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    times = {}
    for entry in json.loads(output)["benchmarks"]:
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry["time_unit"]]
        times[entry["name"].split("/min_time")[0]] = entry["real_time"] * scale
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--benchmarks", default=os.path.join(ROOT, "build", "release", "bin", "ostrana_benchmarks"))
    parser.add_argument("--no-run", action="store_true", help="time SciPy only")
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()

    cpp = {} if args.no_run else run_benchmarks(args.benchmarks)
    signals = [benchmark_signal(s) for s in range(SIGNAL_COUNT)]

    print(f"{SIGNAL_COUNT} signals x {SIGNAL_LENGTH} samples, seconds per pass over all of them (best of "
          f"{args.repeats} for SciPy, mean for the plug-in)")
    print(f"{'filter':<10} {'SciPy filtfilt':>15} {'plug-in kernel':>15} {'plug-in callable':>17} {'kernel speed-up':>16}")
    for name, case in CASES.items():
        b, a = signal.butter(case["order"] // 2, case["wn"], btype=case["btype"])
        scipy_seconds = time_scipy(signals, b, a, args.repeats)
        kernel = cpp.get(f"zero_lag_kernel/{name}")
        callable_seconds = cpp.get(f"butterworth_callable/{name}")
        shown = [f"{scipy_seconds:15.3f}",
                 f"{kernel:15.3f}" if kernel else f"{'-':>15}",
                 f"{callable_seconds:17.3f}" if callable_seconds else f"{'-':>17}",
                 f"{scipy_seconds / kernel:15.1f}x" if kernel else f"{'-':>16}"]
        print(f"{name:<10} " + " ".join(shown))
    return 0


if __name__ == "__main__":
    sys.exit(main())
