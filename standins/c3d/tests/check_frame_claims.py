"""Imports the files of frame_claim_files.py (header and parameters that disagree about the frames
or about where they start) through the C3D plug-in as a host does, and checks each read against
its case: the frames of the intact file, as the independent reader reads it, from the case's
first frame, with the case's warnings; or a refusal naming the reason.

    check_frame_claims.py <c3d_store_dump> <c3d-format.so>

Exits 0 when every case holds, 1 with the differences otherwise.
"""

import json
import pathlib
import subprocess
import sys
import tempfile

import numpy as np

import frame_claim_files

def import_file(dump, plugin, path):
    """The store the import gives (None when it fails), the warnings it logged, and what it said
    on failure."""
    run = subprocess.run([dump, plugin, str(path)], capture_output=True, text=True)
    store = json.loads(run.stdout.splitlines()[-1]) if run.returncode == 0 else None
    return store, (store or {}).get("warnings", []), run.stderr


def check(case, intact, dump, plugin, folder):
    problems = []
    path = pathlib.Path(folder) / (case.name + ".c3d")
    path.write_bytes(case.data)
    store, warnings, errors = import_file(dump, plugin, path)
    if case.refusal is not None:
        if store is not None or case.refusal not in errors:
            problems.append(f"no refusal naming {case.refusal!r}: {errors!r}")
        return problems
    if store is None:
        return [f"the import failed: {errors}"]
    points = store["groups"]["Format"]["groups"]["Data"]["sets"]["Points"]
    expected = frame_claim_files.expected_points(case, intact)
    attributes = {name: points["attributes"][name]["values"] for name in ("Labels", "NumSamples", "StartTime")}
    wanted = {"Labels": list(frame_claim_files.LABELS), "NumSamples": [case.frames],
              "StartTime": [(case.first_frame - 1) / frame_claim_files.RATE]}
    if attributes != wanted:
        problems.append(f"attributes {attributes}, expected {wanted}")
    if points["shape"] != [3, frame_claim_files.POINTS, case.frames] or not np.array_equal(
            np.asarray(points["values"], dtype=np.float64), np.transpose(expected, (2, 1, 0)).ravel()):
        problems.append(f"points of shape {points['shape']} differ from the intact file's {case.frames} frames")
    if warnings != list(case.warnings):
        problems.append(f"warnings {warnings}, expected {list(case.warnings)}")
    return problems


def main(argv):
    dump, plugin = argv[1:3]
    intact = frame_claim_files.check_with_reader()
    failed = False
    with tempfile.TemporaryDirectory() as folder:
        for case in frame_claim_files.CASES:
            problems = check(case, intact, dump, plugin, folder)
            for problem in problems:
                print(f"{case.name}: {problem}")
            failed = failed or bool(problems)
    if not failed:
        print(f"{len(frame_claim_files.CASES)} files read as their cases say")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
