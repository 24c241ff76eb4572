"""examples/read_acquisition.py run as a newcomer runs it, on files that hold no marker: it says so
and exits with 1, as its docstring promises, instead of ending in a traceback."""

import os
import pathlib
import subprocess
import sys

import pytest

from c3d_builder import C3DBuilder, header_only_file

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "read_acquisition.py"


def analog_channels_only(path):
    frames = 4
    samples = [[float(f), -float(f)] for f in range(frames)]
    path.write_bytes(C3DBuilder(points=0, frames=frames).analogs(["EMG1", "EMG2"], samples).build())


def unnamed_analog_channels_only(path):
    header_only_file(path, points=0, analogs=3)


@pytest.mark.parametrize("make_file", [analog_channels_only, unnamed_analog_channels_only])
def test_a_file_without_markers_exits_with_1_and_a_message(make_file, tmp_path):
    path = tmp_path / "analogs only.c3d"
    make_file(path)
    # The module is found as the test run finds it (PYTHONPATH); its log goes into the test's folder.
    env = dict(os.environ, XDG_CONFIG_HOME=str(tmp_path / "config"))
    result = subprocess.run([sys.executable, str(EXAMPLE), str(path)], env=env, capture_output=True, text=True,
                            errors="replace", timeout=300)
    assert "Traceback" not in result.stderr, result.stderr
    assert result.returncode == 1, result.stdout + result.stderr
    assert "points: 0 " in result.stdout
    assert "analogs: " in result.stdout and "analogs: 0 " not in result.stdout
    assert "no marker" in result.stdout + result.stderr
