"""The code of python/GUIDE.md runs as shown: the walk-through, followed from the project's root as
a new user would, prints what its comments say and writes nothing into the checkout; the labels
example runs on its acquisition."""

import json
import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
GUIDE = ROOT / "python" / "GUIDE.md"


def python_blocks():
    return re.findall(r"```python\n(.*?)```", GUIDE.read_text(encoding="utf-8"), re.S)


def shown_output(block):
    """What the block's print calls are shown to print: the comment after each of them."""
    return [line.split("#", 1)[1].strip() for line in block.splitlines() if line.startswith("print(") and "#" in line]


def comment_of(block, start):
    """The comment of the block's line that starts with start."""
    line = next(line for line in block.splitlines() if line.startswith(start))
    return line.split("#", 1)[1].strip()


def test_the_walk_through_and_the_labels_example_run_as_shown(fresh_python, monkeypatch, tmp_path):
    walk_through, labels = python_blocks()[:2]
    before = sorted(path.name for path in ROOT.iterdir())
    # The walk-through's temporary folder is made in the test's own, removed with it.
    monkeypatch.setenv("TMPDIR", str(tmp_path))
    result = fresh_python.run(f"""
        import json, os
        os.chdir({str(ROOT)!r})
        exec(compile({walk_through!r}, "walk-through", "exec"))
        assert os.path.isfile(os.path.join(folder, "lowered.c3d"))
        print(json.dumps({{"folder": folder, "rate": repr(rate), "frames": repr(frames), "first": repr(first),
                          "time": f"{{time[0]!r}}, {{time[1]!r}}, ..., {{time[-1]!r}}",
                          "matrix": f"{{matrix.shape}}, {{matrix.dtype}}", "knee": knee[0].tolist()}}))
        exec(compile({labels!r}, "labels", "exec"))
        assert len(analog_labels) == int(qvtPY.qvtGetAnalogNumber(acquisition))
        assert len(marker_labels) == len(markers) == 49
        """)
    printed = result.stdout.splitlines()
    # The first two lines are shown exactly; the knee's values are rounded in the comment.
    assert printed[:2] == shown_output(walk_through)[:2]
    knee_shown = shown_output(walk_through)[2]
    assert printed[2].startswith("float32 [") and knee_shown.startswith("float32 [")
    results = json.loads(printed[3])
    shown_knee = [float(value) for value in knee_shown[len("float32 ["):-1].split()]
    assert results["knee"] == pytest.approx(shown_knee, abs=0.005)
    assert comment_of(walk_through, "rate =").split()[0] == results["rate"]
    assert comment_of(walk_through, "frames =") == results["frames"]
    assert comment_of(walk_through, "first =") == results["first"]
    assert comment_of(walk_through, "time =") == results["time"]
    assert comment_of(walk_through, "matrix =") == results["matrix"]
    assert pathlib.Path(results["folder"]).parent == tmp_path
    assert sorted(path.name for path in ROOT.iterdir()) == before


def test_the_former_name_example_prints_what_its_comment_says(fresh_python):
    block = next(block for block in python_blocks() if "FX1_filtered" in block)
    result = fresh_python.run(f"""
        import os
        import qvtPY
        os.chdir({str(ROOT)!r})
        exec(compile({block!r}, "former name", "exec"))
        """)
    assert result.stdout.splitlines() == shown_output(block)
