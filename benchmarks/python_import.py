"""Times a fresh interpreter importing the module with the plug-ins of its folder, beside one that
imports a copy of the module without plug-ins and loads the same plug-in files untried (ctypes,
dlopen with RTLD_LOCAL): what the plug-ins' trials in separate processes add to the import.

    PYTHONPATH=build/release/python /usr/bin/python3 benchmarks/python_import.py

Each run is a whole interpreter (start-up, NumPy, the module, its plug-ins), timed in wall time
from outside, the two sides alternating which goes first; figures are medians over --repeats runs
(40 by default), and the ratio is module / untried. --other PATH adds a third side, the module of
another build (its folder put first on PYTHONPATH), e.g. the previous version's. --plugins N gives
each side a copy of its module whose folder holds N plug-in files (the folder's own, copied under
other names in turn), so that the cost of a large folder shows:

    PYTHONPATH=build/release/python /usr/bin/python3 benchmarks/python_import.py \
        --other /path/to/previous/build/release/python --plugins 24
"""

import argparse
import importlib.util
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def timed_run(code, pythonpath, config_home):
    env = dict(os.environ, PYTHONPATH=str(pythonpath), XDG_CONFIG_HOME=str(config_home), PYTHONDONTWRITEBYTECODE="1")
    start = time.perf_counter()
    subprocess.run([sys.executable, "-c", code], env=env, check=True)
    return time.perf_counter() - start


def module_with_plugins(module_dir, count, destination):
    """A copy of the module at destination whose plugins folder holds count files, the plug-ins of
    module_dir's folder copied in turn under numbered names; destination."""
    plugins = sorted(path for path in (module_dir / "plugins").iterdir() if path.suffix == ".so")
    (destination / "plugins").mkdir(parents=True)
    for name in ("_qvtPY.so", "qvtPY.py"):
        shutil.copy2(module_dir / name, destination / name)
    for i in range(count):
        source = plugins[i % len(plugins)]
        shutil.copy2(source, destination / "plugins" / f"{source.stem}-{i}.so")
    return destination


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repeats", type=int, default=40)
    parser.add_argument("--other", type=pathlib.Path, help="the module folder of another build")
    parser.add_argument("--plugins", type=int, help="the number of plug-in files in each side's folder")
    arguments = parser.parse_args()

    module_dir = pathlib.Path(importlib.util.find_spec("_qvtPY").origin).parent
    with tempfile.TemporaryDirectory(prefix="qvt-import-") as scratch:
        scratch = pathlib.Path(scratch)
        if arguments.plugins:
            module_dir = module_with_plugins(module_dir, arguments.plugins, scratch / "module-with-plugins")
            if arguments.other:
                arguments.other = module_with_plugins(arguments.other, arguments.plugins, scratch / "other-with-plugins")
        plugins = sorted(path for path in (module_dir / "plugins").iterdir() if path.suffix == ".so")
        bare = scratch / "module"
        bare.mkdir()
        for name in ("_qvtPY.so", "qvtPY.py"):
            shutil.copy2(module_dir / name, bare / name)
        sides = {
            "module": ("import qvtPY", module_dir),
            "untried": ("import ctypes, os, qvtPY\n"
                        + "".join(f"ctypes.CDLL({str(path)!r}, mode=os.RTLD_NOW | os.RTLD_LOCAL)\n" for path in plugins),
                        bare),
        }
        if arguments.other:
            sides["other"] = ("import qvtPY", arguments.other)
        times = {side: [] for side in sides}
        order = list(sides)
        for repeat in range(arguments.repeats):
            for side in order if repeat % 2 == 0 else reversed(order):
                code, pythonpath = sides[side]
                times[side].append(timed_run(code, pythonpath, scratch / "config"))
        medians = {side: statistics.median(values) for side, values in times.items()}
        print(f"{len(plugins)} plug-ins, {arguments.repeats} runs each, medians of the interpreter's wall time:")
        for side, median in medians.items():
            print(f"  {side:8} {median * 1000:7.1f} ms")
        print(f"  ratio module / untried: {medians['module'] / medians['untried']:.3f}")
        if arguments.other:
            print(f"  ratio module / other:   {medians['module'] / medians['other']:.3f}")


if __name__ == "__main__":
    main()
