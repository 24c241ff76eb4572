"""The code of python/GUIDE.md runs as shown: the walk-through, followed from the project's root as
a new user would, prints what its comments say and writes nothing into the checkout; the labels
example runs on its acquisition."""

import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[2]
GUIDE = ROOT / "python" / "GUIDE.md"


def python_blocks():
    return re.findall(r"```python\n(.*?)```", GUIDE.read_text(encoding="utf-8"), re.S)


def shown_output(block):
    """What the block's print calls are shown to print: the comment after each of them."""
    return [line.split("#", 1)[1].strip() for line in block.splitlines() if line.startswith("print(") and "#" in line]


def test_the_walk_through_and_the_labels_example_run_as_shown(fresh_python):
    walk_through, labels = python_blocks()[:2]
    before = sorted(path.name for path in ROOT.iterdir())
    result = fresh_python.run(f"""
        import os
        os.chdir({str(ROOT)!r})
        exec(compile({walk_through!r}, "walk-through", "exec"))
        assert os.path.isfile(os.path.join(folder, "lowered.c3d"))
        exec(compile({labels!r}, "labels", "exec"))
        assert len(analog_labels) == int(qvtPY.qvtGetAnalogNumber(acquisition))
        assert len(marker_labels) == len(markers) == 49
        """)
    printed = result.stdout.splitlines()
    # The first two lines are shown exactly; the knee's values are rounded in the comment.
    assert printed[:2] == shown_output(walk_through)[:2]
    assert printed[2].startswith("float32 [")
    assert sorted(path.name for path in ROOT.iterdir()) == before
