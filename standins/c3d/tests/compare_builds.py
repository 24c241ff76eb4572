"""Reads C3D files through two builds of the project, side by side, and lists every difference:
for checking that a change of the reader reads the files it read before exactly as before.

    compare_builds.py <old build> <new build> <file or folder>...

A build is a build tree of the project (build/test, or build/release for the module alone). Each
file is read
- through the C++ import (bin/c3d_store_dump with the build's C3D plug-in, when the build has the
  tool): the whole store it makes, metadata, header, points, analogs, events and force platforms,
  value by value, and the warnings of the read;
- through the Python module (python/_qvtPY.so of the build): qvtReadAcquisition, then the points
  of every kind, the analog channels, frames, rates, first frame, events, force platforms and the
  whole metadata tree, value by value, and the warnings.
Prints one line per file and reading, then the differences; exits 1 when any value differs.
Warnings that differ are listed but do not count as a difference of values.
"""

import json
import os
import pathlib
import pickle
import subprocess
import sys
import tempfile

import numpy as np

MODULE_READ = r"""
import pickle, sys, warnings
import numpy as np
import qvtPY

def plain(value):
    if isinstance(value, dict):
        return {k: plain(v) for k, v in sorted(value.items())}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, np.ndarray) and value.dtype == object:
        return ["objects", list(value.shape)] + [plain(v) for v in value.ravel()]
    if isinstance(value, np.ndarray):
        return ("array", value.dtype.str, value.shape, value.tobytes())
    return value

out = {}
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    try:
        a = qvtPY.qvtReadAcquisition(sys.argv[1])
    except Exception as error:
        a = None
        out["refused"] = str(error)
    if a is not None:
        for kind in ("Markers", "Angles", "Forces", "Moments", "Powers", "Analogs"):
            names, info = getattr(qvtPY, "qvtGet" + kind)(a)
            out[kind] = plain((list(names), info, getattr(qvtPY, "qvtGet" + kind + "Values")(a)))
        for name in ("qvtGetFirstFrame", "qvtGetPointFrameNumber", "qvtGetAnalogFrameNumber", "qvtGetPointFrequency",
                     "qvtGetAnalogFrequency", "qvtGetEventsValues", "qvtGetForcePlatforms", "qvtGetMetaData"):
            try:
                out[name] = plain(getattr(qvtPY, name)(a))
            except Exception as error:
                out[name] = "raised: " + str(error)
out["warnings"] = [str(w.message) for w in caught]
with open(sys.argv[2], "wb") as f:
    pickle.dump(out, f)
"""


def module_read(build, path, folder):
    result = pathlib.Path(folder) / "result.pickle"
    env = dict(os.environ, PYTHONPATH=str(build / "python"), XDG_CONFIG_HOME=str(pathlib.Path(folder) / "config"),
               PYTHONDONTWRITEBYTECODE="1", ASAN_OPTIONS="detect_leaks=0")
    if (build / "CMakeCache.txt").read_text().find("OSTRANA_SANITIZE:BOOL=ON") >= 0:
        env["LD_PRELOAD"] = ":".join(subprocess.run(["g++", "-print-file-name=" + name], capture_output=True,
                                                    text=True).stdout.strip() for name in ("libasan.so", "libubsan.so"))
    run = subprocess.run([sys.executable, "-c", MODULE_READ, str(path), str(result)], env=env, capture_output=True,
                         text=True)
    if run.returncode != 0:
        return {"failed": run.stderr[-2000:]}
    with open(result, "rb") as f:
        return pickle.load(f)


def import_read(build, path):
    dump = build / "bin" / "c3d_store_dump"
    if not dump.exists():
        return None
    plugin = build / "python" / "plugins" / "c3d-format.so"
    run = subprocess.run([str(dump), str(plugin), str(path)], capture_output=True, text=True,
                         env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
    if run.returncode != 0:
        return {"refused": run.stderr.strip()}
    return json.loads(run.stdout.splitlines()[-1])


def differences(old, new, where=""):
    """Paths at which two results differ (values compared exactly, NaN equal to NaN)."""
    if isinstance(old, dict) and isinstance(new, dict):
        out = []
        for key in sorted(set(old) | set(new), key=str):
            if key not in old or key not in new:
                out.append(f"{where}/{key}: only in the {'new' if key not in old else 'old'} read")
            else:
                out += differences(old[key], new[key], f"{where}/{key}")
        return out
    if isinstance(old, list) and isinstance(new, list):
        if len(old) != len(new):
            return [f"{where}: {len(old)} entries, now {len(new)}"]
        return [d for i, (a, b) in enumerate(zip(old, new)) for d in differences(a, b, f"{where}[{i}]")]
    if isinstance(old, tuple) and old[:1] == ("array",) and isinstance(new, tuple) and new[:1] == ("array",):
        if old[1:3] != new[1:3]:
            return [f"{where}: array {old[1:3]}, now {new[1:3]}"]
        a = np.frombuffer(old[3], dtype=old[1]) if old[3] else np.zeros(0)
        b = np.frombuffer(new[3], dtype=new[1]) if new[3] else np.zeros(0)
        if a.dtype.kind in "fc":
            same = np.array_equal(a, b, equal_nan=True) and np.array_equal(np.signbit(a), np.signbit(b))
        else:
            same = a.tobytes() == b.tobytes()
        return [] if same else [f"{where}: values differ"]
    return [] if old == new else [f"{where}: {old!r:.200} now {new!r:.200}"]


def files(arguments):
    for argument in arguments:
        path = pathlib.Path(argument)
        yield from sorted(path.glob("*.c3d")) if path.is_dir() else [path]


def main(argv):
    old_build, new_build = pathlib.Path(argv[1]), pathlib.Path(argv[2])
    failed = False
    for path in files(argv[3:]):
        with tempfile.TemporaryDirectory() as folder:
            readings = {"import": (import_read(old_build, path), import_read(new_build, path)),
                        "module": (module_read(old_build, path, folder), module_read(new_build, path, folder))}
        for name, (old, new) in readings.items():
            if old is None or new is None:
                continue
            old_warnings, new_warnings = old.pop("warnings", []), new.pop("warnings", [])
            found = differences(old, new)
            failed = failed or bool(found)
            print(f"{path}: {name}: {'the same values' if not found else f'{len(found)} differences'}"
                  f"{'' if old_warnings == new_warnings else ', other warnings'}")
            for line in found[:20]:
                print("    " + line)
            if old_warnings != new_warnings:
                print(f"    warnings before: {old_warnings}\n    warnings now:    {new_warnings}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
