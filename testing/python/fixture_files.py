"""Reference fixtures that NumPy and SciPy scripts compute: the command line every such script
offers (write the files beside it, or --check that the committed files are what it computes
today) and the comparison, numbers within a tolerance."""

import argparse
import json
import math
import pathlib
import tempfile


def differences(expected, actual, rel_tol, abs_tol, where="$"):
    """Where two JSON values differ: structure and texts exactly, numbers within the tolerances."""
    if isinstance(expected, dict) and isinstance(actual, dict):
        if expected.keys() != actual.keys():
            yield f"{where}: keys {sorted(expected)} != {sorted(actual)}"
            return
        for key in expected:
            yield from differences(expected[key], actual[key], rel_tol, abs_tol, f"{where}.{key}")
    elif isinstance(expected, list) and isinstance(actual, list):
        if len(expected) != len(actual):
            yield f"{where}: {len(expected)} entries != {len(actual)}"
            return
        for i, (e, a) in enumerate(zip(expected, actual)):
            yield from differences(e, a, rel_tol, abs_tol, f"{where}[{i}]")
    elif isinstance(expected, bool) or isinstance(actual, bool) or isinstance(expected, str):
        if expected != actual:
            yield f"{where}: {expected!r} != {actual!r}"
    elif isinstance(expected, (int, float)) and isinstance(actual, (int, float)):
        if not math.isclose(expected, actual, rel_tol=rel_tol, abs_tol=abs_tol):
            yield f"{where}: {expected!r} != {actual!r}"
    elif expected != actual:
        yield f"{where}: {expected!r} != {actual!r}"


def json_writer(makers):
    """A write_all for fixtures written as plain indented JSON: each name of makers gets what its
    function makes."""
    def write_all(folder):
        for name, make in makers.items():
            with open(pathlib.Path(folder) / name, "w", encoding="utf-8") as out:
                json.dump(make(), out, indent=1)
                out.write("\n")
    return write_all


def check_committed(folder, names, write_all, rel_tol, abs_tol):
    """1 (with the first differences printed) unless every committed file is what write_all writes."""
    failed = False
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        write_all(scratch)
        for name in names:
            committed = pathlib.Path(folder) / name
            if not committed.exists():
                print(f"{name}: not committed")
                failed = True
                continue
            found = list(differences(json.loads(committed.read_text(encoding="utf-8")),
                                     json.loads((scratch / name).read_text(encoding="utf-8")), rel_tol, abs_tol))
            for line in found[:20]:
                print(f"{name}: {line}")
            failed = failed or bool(found)
    return 1 if failed else 0


def main(description, folder, names, write_all, rel_tol, abs_tol):
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare a fresh computation with the committed files")
    if parser.parse_args().check:
        return check_committed(folder, names, write_all, rel_tol, abs_tol)
    write_all(pathlib.Path(folder))
    return 0
