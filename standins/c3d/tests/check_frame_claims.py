"""Imports the files of frame_claim_files.py (frame counts that disagree, data starts that disagree,
parameter sections that declare more or fewer blocks than their records fill), each in the
Intel, DEC and MIPS forms, through the C3D plug-in as a host does, and checks each read against
its case: the frames the case names with the case's warnings, or a refusal naming the reason.
Each file is also read by the independent reader of testing/python, and the whole import
(metadata, header, points, analogs) is compared with what that reader reads.

    check_frame_claims.py <c3d_store_dump> <c3d-format.so>

Exits 0 when every case holds, 1 with the differences otherwise.
"""

import json
import pathlib
import subprocess
import sys
import tempfile

import numpy as np

import compare_with_reader
import frame_claim_files


def import_file(dump, plugin, path):
    """The store the import gives (None when it fails), the warnings it logged, and what it said
    on failure."""
    run = subprocess.run([dump, plugin, str(path)], capture_output=True, text=True)
    store = json.loads(run.stdout.splitlines()[-1]) if run.returncode == 0 else None
    return store, (store or {}).get("warnings", []), run.stderr


def check(case, built, dump, plugin, path):
    problems = []
    path.write_bytes(built.data)
    store, warnings, errors = import_file(dump, plugin, path)
    if case.refusal is not None:
        refusal = case.refusal_text(built)
        if store is not None or refusal not in errors:
            problems.append(f"no refusal naming {refusal!r}: {errors!r}")
        return problems
    if store is None:
        return [f"the import failed: {errors}"]
    data = store["groups"]["Format"]["groups"]["Data"]["sets"]
    points, analogs = data["Points"], data["Analogs"]
    expected_points = frame_claim_files.expected_points(case)
    expected_analogs = frame_claim_files.expected_analogs(case)
    channels = points if case.layout.channels == "points" else analogs
    attributes = {name: channels["attributes"][name]["values"] for name in ("Labels", "NumSamples", "StartTime")}
    wanted = {"Labels": frame_claim_files.labels(case), "NumSamples": [case.frames],
              "StartTime": [(case.first_frame - 1) / frame_claim_files.RATE]}
    if attributes != wanted:
        problems.append(f"attributes {attributes}, expected {wanted}")
    if points["shape"][2] != case.frames or not np.array_equal(
            np.asarray(points["values"], dtype=np.float64), np.transpose(expected_points, (2, 1, 0)).ravel()):
        problems.append(f"points of shape {points['shape']} differ from the case's {case.frames} frames")
    if analogs["shape"][2] != case.frames or not np.array_equal(
            np.asarray(analogs["values"], dtype=np.float64), expected_analogs.T.ravel()):
        problems.append(f"analogs of shape {analogs['shape']} differ from the case's {case.frames} frames")
    if warnings != case.warnings(built):
        problems.append(f"warnings {warnings}, expected {case.warnings(built)}")
    try:
        reader = frame_claim_files.check_with_reader(case, built)
    except Exception as error:  # the reader's refusal, or a check of what it read
        return problems + [f"the independent reader: {error!r}"]
    comparison = compare_with_reader.Comparison()
    for part in (compare_with_reader.compare_metadata, compare_with_reader.compare_header,
                 compare_with_reader.compare_points, compare_with_reader.compare_analogs):
        part(comparison, store, reader)
    problems += ["the reader: " + p for p in comparison.problems]
    return problems


def main(argv):
    dump, plugin = argv[1:3]
    failed = 0
    count = 0
    with tempfile.TemporaryDirectory() as folder:
        for case, processor, built in frame_claim_files.files():
            count += 1
            problems = check(case, built, dump, plugin, pathlib.Path(folder) / f"{case.name}-{processor}.c3d")
            for problem in problems:
                print(f"{case.name} ({processor}): {problem}")
            failed += bool(problems)
    print(f"{count - failed} of {count} files read as their cases say")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
