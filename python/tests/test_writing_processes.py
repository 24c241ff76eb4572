"""qvtWriteAcquisition seen from other processes while it writes: what its new file lets other
users read, what writers killed part-way leave behind, and readers of a file that another user's
writes replace."""

import json
import os
import pathlib
import signal
import stat
import time

import pytest

import qvtPY
from conftest import FreshPython
from test_writing import folder_entries
from unprivileged import UnprivilegedChild, other_user_as_root

SAMPLES = pathlib.Path(__file__).resolve().parents[2] / "standins" / "c3d" / "tests" / "data"
SMALL_SAMPLE = SAMPLES / "sample10_TYPE-2.c3d"
LARGE_SAMPLE = SAMPLES / "sample03_gait-pig.c3d"

# Writes the sample to the target again and again until killed.
WRITE_FOR_EVER = """
import qvtPY
acquisition = qvtPY.qvtReadAcquisition({sample!r})
print("ready", flush=True)
while True:
    qvtPY.qvtWriteAcquisition(acquisition, {target!r})
"""


def files_open_in(pid, folder):
    """(path through /proc, the kernel's name) of each file the process has open in folder."""
    found = []
    try:
        descriptors = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return found
    for descriptor in descriptors:
        through = f"/proc/{pid}/fd/{descriptor}"
        try:
            name = os.readlink(through)
        except OSError:
            continue
        if name.startswith(str(folder) + os.sep):
            found.append((through, name))
    return found


def wait_for_a_new_file(writer, folder, target, limit=60.0):
    """Waits until the writer has a file of the folder open other than the target (the new file it
    writes) and gives the path that opens it through /proc, or None when the writer ended or the
    time ran out."""
    end = time.monotonic() + limit
    while time.monotonic() < end and writer.poll() is None:
        for through, name in files_open_in(writer.pid, folder):
            if name != str(target):
                return through
    return None


def start_writer(fresh_python, sample, target):
    writer = fresh_python.start(WRITE_FOR_EVER.format(sample=str(sample), target=str(target)))
    assert writer.stdout.readline().strip() == "ready", writer.communicate()
    return writer


def stop(writer):
    writer.kill()
    writer.communicate()


@pytest.mark.parametrize("existing", [True, False], ids=["private target", "new target"])
def test_the_new_file_is_readable_by_no_other_user_while_it_is_written(fresh_python, tmp_path, existing):
    folder = tmp_path / "out"
    folder.mkdir()
    target = folder / "trial.c3d"
    if existing:
        target.write_bytes(b"private")
        target.chmod(0o600)
    umask = os.umask(0)
    os.umask(umask)
    final_mode = 0o600 if existing else 0o666 & ~umask
    writer = start_writer(fresh_python, LARGE_SAMPLE, target)
    mode = None
    try:
        while mode is None:
            through = wait_for_a_new_file(writer, folder, target)
            assert through is not None, "the writer never opened its new file"
            try:
                mode = stat.S_IMODE(os.stat(through).st_mode)
            except FileNotFoundError:
                pass
    finally:
        stop(writer)
    # Open to its owner alone while written, and never more than the target will have: a private
    # file's bytes are private all along, and so are a new file's until they are whole.
    assert mode & 0o077 == 0, oct(mode)
    assert mode & ~final_mode == 0, oct(mode)

    # Once written, the file has the target's permissions, or those of a new file.
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    qvtPY.qvtWriteAcquisition(acquisition, str(target))
    assert stat.S_IMODE(target.stat().st_mode) == final_mode


def test_writers_killed_part_way_leave_nothing_once_the_next_write_succeeds(fresh_python, tmp_path):
    folder = tmp_path / "out"
    folder.mkdir()
    target = folder / "trial.c3d"
    target.write_bytes(b"an older file")
    kills = 0
    for _ in range(5):
        writer = start_writer(fresh_python, LARGE_SAMPLE, target)
        # Killed while its new file is open, the export part-way through it.
        caught = wait_for_a_new_file(writer, folder, target) is not None
        stop(writer)
        kills += caught
    assert kills > 0, "no writer was caught writing"

    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    qvtPY.qvtWriteAcquisition(acquisition, str(target))
    assert folder_entries(folder) == ["trial.c3d"]
    assert qvtPY.qvtGetPointNumber(qvtPY.qvtReadAcquisition(str(target))) == 13.0


# Reads the target again and again while the writer runs; prints what each read gave.
READ_WHILE_WRITTEN = """
import json, os, qvtPY
counts, failures = {{}}, set()
while not os.path.exists({stop!r}):
    try:
        points = qvtPY.qvtGetPointNumber(qvtPY.qvtReadAcquisition({target!r}))
        counts[points] = counts.get(points, 0) + 1
    except RuntimeError as error:
        failures.add(str(error).split("'")[0])
print(json.dumps({{"counts": {{str(k): v for k, v in counts.items()}}, "failures": sorted(failures)}}))
"""


def write_in_turn(acquisitions, target, turns, stop_file):
    """Writes the acquisitions into the target in turn; how many writes succeeded and how the
    others failed. Touches stop_file at the end."""
    written, failures = 0, set()
    for turn in range(turns):
        try:
            qvtPY.qvtWriteAcquisition(acquisitions[turn % len(acquisitions)], str(target))
            written += 1
        except RuntimeError as error:
            failures.add(str(error))
    stop_file.touch()
    return {"written": written, "failures": sorted(failures)}


def test_readers_of_a_file_another_user_replaces_read_whole_files(shared_folder):
    account = other_user_as_root("to write as another user into root's file")
    # Root's file that everyone may write: the writer cannot give its new file root as owner, and
    # replaces it by a file of its own all the same (its bytes are never copied into the target).
    target = shared_folder / "trial.c3d"
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    qvtPY.qvtWriteAcquisition(acquisition, str(target))
    target.chmod(0o666)
    stop_file = shared_folder / "stop"
    reader_home = shared_folder / "reader-config"
    reader_home.mkdir()

    reader = FreshPython(reader_home).start(READ_WHILE_WRITTEN.format(target=str(target), stop=str(stop_file)))
    # The writer is a child of this process: the build tree, where the module and the samples
    # are, may be closed to the other user.
    acquisitions = [acquisition, qvtPY.qvtReadAcquisition(str(LARGE_SAMPLE))]
    writer = UnprivilegedChild(lambda: write_in_turn(acquisitions, target, 40, stop_file), account)
    written = writer.result()
    stop_file.touch()
    read_out, read_errors = reader.communicate(timeout=600)

    assert reader.returncode == 0, f"the reader died ({reader.returncode}):\n{read_errors}"
    read = json.loads(read_out.splitlines()[-1])
    assert written["written"] > 0, written
    # Every read gives a whole file, the small or the large one.
    assert set(read["counts"]) <= {"13.0", str(qvtPY.qvtGetPointNumber(qvtPY.qvtReadAcquisition(str(LARGE_SAMPLE))))}
    assert read["failures"] == [], read
    # The file is the other user's now, with the permissions it had.
    status = target.stat()
    assert (status.st_uid, stat.S_IMODE(status.st_mode)) == (account[0], 0o666)
    assert folder_entries(shared_folder) == ["reader-config", "stop", "trial.c3d"]
