"""qvtWriteAcquisition onto a full disk, a small tmpfs that a fresh interpreter mounts in a mount
namespace of its own (root only): the write fails with the module's export error, removes its
temporary file and leaves the older file as it was, and the log says why."""

import json
import os
import pathlib

import pytest

SAMPLES = pathlib.Path(__file__).resolve().parents[2] / "standins" / "c3d" / "tests" / "data"

# Writes the sample over an older file on a 400 KiB tmpfs, mounted in the child's own mount
# namespace and filled until at most `free` bytes are left; prints what it saw.
FULL_DISK_WRITE = """
import ctypes, json, os, sys

# Before anything starts a thread: a process with threads cannot take a mount namespace.
libc = ctypes.CDLL(None, use_errno=True)
CLONE_NEWNS, MS_REC, MS_PRIVATE = 0x00020000, 0x4000, 0x40000
disk = {disk!r}
if (libc.unshare(CLONE_NEWNS) != 0 or libc.mount(b"none", b"/", None, MS_REC | MS_PRIVATE, None) != 0
        or libc.mount(b"tmpfs", disk.encode(), b"tmpfs", 0, b"size=400k") != 0):
    print(json.dumps({{"unavailable": os.strerror(ctypes.get_errno())}}))
    sys.exit(0)

import qvtPY

acquisition = qvtPY.qvtReadAcquisition({sample!r})
target = os.path.join(disk, "trial.c3d")
with open(target, "wb") as old:
    old.write(b"an older file")
with open(os.path.join(disk, "filler"), "wb", buffering=0) as filler:
    try:
        while {free} < os.statvfs(disk).f_bavail * os.statvfs(disk).f_frsize:
            filler.write(bytes(4096))
    except OSError:
        pass
try:
    qvtPY.qvtWriteAcquisition(acquisition, target)
    error = None
except RuntimeError as raised:
    error = str(raised)
print(json.dumps({{"error": error, "entries": sorted(os.listdir(disk)), "old": open(target, "rb").read().decode()}}))
"""


@pytest.mark.parametrize("free, sample, expected_error", [
    # The temporary file cannot take its first allocation step.
    (0, SAMPLES / "sample10_TYPE-2.c3d", "Export to c3d failed, could not create file at: {target}"),
    # It can, but the file does not fit: the exporter meets a device that refuses bytes.
    (100 * 1024, SAMPLES / "sample03_gait-pig.c3d", "Export to c3d failed : "),
], ids=["full disk", "room for a part"])
def test_a_full_disk_fails_the_write_and_leaves_the_older_file(fresh_python, tmp_path, free, sample, expected_error):
    if os.geteuid() != 0:
        pytest.skip("mounting a small tmpfs needs root")
    disk = tmp_path / "disk"
    disk.mkdir()

    result = fresh_python.run(FULL_DISK_WRITE.format(disk=str(disk), sample=str(sample), free=free), check=False)

    assert result.returncode == 0, f"the writer died ({result.returncode}):\n{result.stdout}\n{result.stderr}"
    seen = json.loads(result.stdout.strip().splitlines()[-1])
    if "unavailable" in seen:
        pytest.skip("the system refuses to mount a tmpfs here: " + seen["unavailable"])
    assert seen["error"] is not None and seen["error"].startswith(expected_error.format(target=disk / "trial.c3d"))
    # No hidden temporary file is left, and the older file is as it was.
    assert seen["entries"] == ["filler", "trial.c3d"] and seen["old"] == "an older file"
    # The framework's log names the reason.
    assert any(text.endswith("No space left on device (errno 28)") for text in fresh_python.log("pembrix"))
