"""Shared set-up of the Python module's tests.

Run by CTest with PYTHONPATH at the module's folder of the build tree. Importing the module
writes "trace.log" into the roaming application-data folder, so every test process gets its own
XDG_CONFIG_HOME; start-up checks run the module in fresh interpreters (`fresh_python`), each
with a configuration folder of its own.
"""

import atexit
import importlib.util
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap

import pytest

_config_home = tempfile.mkdtemp(prefix="qvt-config-")
atexit.register(shutil.rmtree, _config_home, ignore_errors=True)
os.environ["XDG_CONFIG_HOME"] = _config_home

MODULE_DIR = pathlib.Path(importlib.util.find_spec("_qvtPY").origin).parent
MODULE_FILES = ("_qvtPY.so", "qvtPY.py")
VERSION = "2025.3.2"

# "[time] [logger] [level] text"; a text may go on over further lines.
_LOG_RECORD = re.compile(r"^\[[^\]]*\] \[(?P<logger>[^\]]*)\] \[(?P<level>[^\]]*)\] (?P<text>.*)$")


def trace_log_path(config_home):
    return pathlib.Path(config_home) / "Zandok" / "Korvane" / "trace.log"


def log_records(config_home):
    """The records of the module's log file as (logger, level, text) tuples, in order."""
    records = []
    for line in trace_log_path(config_home).read_bytes().decode("utf-8", "replace").split("\r\n"):
        match = _LOG_RECORD.match(line)
        if match:
            records.append((match["logger"], match["level"], match["text"]))
        elif line and records:
            logger, level, text = records[-1]
            records[-1] = (logger, level, text + "\n" + line)
    return records


def log_texts(config_home, logger=None):
    return [text for name, _, text in log_records(config_home) if logger is None or name == logger]


class FreshPython:
    """Runs code in a new interpreter with its own configuration folder."""

    def __init__(self, config_home):
        self.config_home = pathlib.Path(config_home)

    def run(self, code, pythonpath=MODULE_DIR, check=True, leak_check=False, timeout=300):
        env = dict(os.environ, XDG_CONFIG_HOME=str(self.config_home), PYTHONPATH=str(pythonpath))
        if leak_check:
            # The interpreter leaks on its own: only reports naming the module's code count.
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=1"
            env["LSAN_OPTIONS"] = env.get("LSAN_OPTIONS", "") + ":exitcode=0"
        result = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env, capture_output=True,
                                text=True, errors="replace", timeout=timeout)
        if check and result.returncode != 0:
            pytest.fail(f"the interpreter failed ({result.returncode}):\n{result.stdout}\n{result.stderr}")
        return result

    def start(self, code, user=None):
        """Starts code in a new interpreter without waiting for it (as the account (uid, gid) when
        given); its standard output is a pipe."""
        env = dict(os.environ, XDG_CONFIG_HOME=str(self.config_home), PYTHONPATH=str(MODULE_DIR))
        account = {} if user is None else {"user": user[0], "group": user[1], "extra_groups": []}
        return subprocess.Popen([sys.executable, "-c", textwrap.dedent(code)], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, errors="replace", **account)

    def log(self, logger=None):
        return log_texts(self.config_home, logger)


def module_leaks(stderr):
    """The LeakSanitizer reports of a run whose stacks go through the module."""
    reports = re.split(r"\n(?=(?:Direct|Indirect) leak of )", stderr)
    return [report for report in reports if re.match(r"(Direct|Indirect) leak of ", report)
            and ("_qvtPY.so" in report or "python/src/" in report)]


@pytest.fixture
def fresh_python(tmp_path):
    config_home = tmp_path / "config"
    config_home.mkdir()
    return FreshPython(config_home)


@pytest.fixture
def module_copy(tmp_path):
    """A copy of the module's files in a folder of its own, without a plugins folder."""
    folder = tmp_path / "module"
    folder.mkdir()
    for name in MODULE_FILES:
        shutil.copy2(MODULE_DIR / name, folder / name)
    return folder


@pytest.fixture
def test_plugins():
    """Two plug-in libraries of the core's tests (their paths come from CTest)."""
    paths = [pathlib.Path(os.environ[name]) for name in ("QVT_TEST_PLUGIN", "QVT_TEST_OTHER_PLUGIN")]
    for path in paths:
        assert path.is_file(), path
    return paths


@pytest.fixture
def shared_folder():
    """A folder anyone may reach and write in, for parts of tests run as an unprivileged user:
    pytest's own folders are private to their owner."""
    folder = pathlib.Path(tempfile.mkdtemp(prefix="qvt-shared-"))
    folder.chmod(0o777)
    yield folder
    shutil.rmtree(folder, ignore_errors=True)
