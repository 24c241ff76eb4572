"""qvtWriteAcquisition, qvtCloseAcquisition and qvtDeleteAcquisition: what a written file holds,
read back through the module and through the independent reader of testing/python/c3d_reader.py,
and the errors of a write."""

import os
import pathlib
import socket
import stat
import struct
import sys
import warnings

import numpy as np
import pytest

import qvtPY

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "standins" / "c3d" / "tests" / "data"
sys.path.insert(0, str(ROOT / "testing" / "python"))
import c3d_reader  # noqa: E402
from c3d_builder import C3DBuilder  # noqa: E402
from test_reading import assert_float32_close  # noqa: E402
from unprivileged import as_unprivileged_user, other_user, other_user_as_root  # noqa: E402

SAMPLE_FILES = sorted(path.name for path in SAMPLES.glob("*.c3d"))
SMALL_SAMPLE = SAMPLES / "sample10_TYPE-2.c3d"


def folder_entries(folder):
    return sorted(path.name for path in pathlib.Path(folder).iterdir())


def existing_target(folder, content, mode):
    """The file 'trial.c3d' in folder, already holding content, with the given permissions."""
    target = folder / "trial.c3d"
    target.write_bytes(content)
    target.chmod(mode)
    return target


@pytest.mark.parametrize("name", SAMPLE_FILES)
def test_read_write_read_keeps_markers_analogs_and_events(tmp_path, name):
    original = qvtPY.qvtReadAcquisition(str(SAMPLES / name))
    path = tmp_path / "copy.c3d"
    assert qvtPY.qvtWriteAcquisition(original, str(path)) is None
    assert folder_entries(tmp_path) == ["copy.c3d"]

    again = qvtPY.qvtReadAcquisition(str(path))
    for reader in ("qvtGetMarkersValues", "qvtGetPointsValues", "qvtGetAnalogsValues"):
        assert_float32_close(getattr(qvtPY, reader)(again), getattr(qvtPY, reader)(original))
    for reader in ("qvtGetMarkers", "qvtGetAnalogs"):
        assert sorted(getattr(qvtPY, reader)(again)[0]) == sorted(getattr(qvtPY, reader)(original)[0])

    # The written file itself, read independently, against the source file.
    source, written = c3d_reader.C3DFile.open(SAMPLES / name), c3d_reader.C3DFile.open(path)
    assert written.point_labels == source.point_labels
    assert_float32_close(written.points[:, :, :3], source.points[:, :, :3])
    assert_float32_close(written.analogs, source.analogs)
    # The exporter writes events in time order.
    expected_events, events = (sorted(reader.events(), key=lambda e: (e["time"], e["context"], e["label"]))
                               for reader in (source, written))
    assert [(e["context"], e["label"]) for e in events] == [(e["context"], e["label"]) for e in expected_events]
    assert_float32_close([e["time"] for e in events], [e["time"] for e in expected_events])


def test_the_extension_may_be_in_any_case_and_a_second_write_replaces_the_file(tmp_path):
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    path = tmp_path / "TRIAL.C3D"
    path.write_bytes(b"an older file")
    qvtPY.qvtWriteAcquisition(acquisition, str(path))
    first = path.read_bytes()
    qvtPY.qvtWriteAcquisition(acquisition, str(path))
    assert path.read_bytes() == first
    assert c3d_reader.C3DFile(first).point_count == 13
    assert folder_entries(tmp_path) == ["TRIAL.C3D"]


@pytest.mark.parametrize("name", ["trial.txt", "trial", ".c3d", "trial.c3d.bak", "trial.c3"])
def test_only_c3d_files_are_written(tmp_path, name):
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    with pytest.raises(RuntimeError) as raised:
        qvtPY.qvtWriteAcquisition(acquisition, str(tmp_path / name))
    assert type(raised.value) is RuntimeError and str(raised.value) == "The only supported export format is c3d."
    assert folder_entries(tmp_path) == []


def test_an_acquisition_without_frequency_is_not_written(tmp_path):
    with pytest.raises(RuntimeError) as raised:
        qvtPY.qvtWriteAcquisition(qvtPY.qvtNewAcquisition(2, 10), str(tmp_path / "new.c3d"))
    assert str(raised.value) == "Frequency is not set, impossible to export to c3d"
    assert folder_entries(tmp_path) == []


def test_a_file_that_cannot_be_created_names_its_absolute_path(tmp_path, monkeypatch):
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    monkeypatch.chdir(tmp_path)
    with pytest.raises(RuntimeError) as raised:
        qvtPY.qvtWriteAcquisition(acquisition, os.path.join("missing", "trial.c3d"))
    assert str(raised.value) == ("Export to c3d failed, could not create file at: %s (No such file or directory)"
                                 % (tmp_path / "missing" / "trial.c3d"))
    assert folder_entries(tmp_path) == []


def test_a_folder_in_the_way_is_left_as_it_was(tmp_path):
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    folder = tmp_path / "trial.c3d"
    folder.mkdir()
    (folder / "kept").write_bytes(b"kept")
    with pytest.raises(RuntimeError) as raised:
        qvtPY.qvtWriteAcquisition(acquisition, str(folder))
    assert str(raised.value) == "Export to c3d failed, could not create file at: %s (a folder, not a regular file)" % folder
    assert folder_entries(tmp_path) == ["trial.c3d"] and (folder / "kept").read_bytes() == b"kept"


def test_a_link_is_written_through(tmp_path):
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    target = tmp_path / "target.c3d"
    target.write_bytes(b"old")
    link = tmp_path / "link.c3d"
    os.symlink(target, link)
    qvtPY.qvtWriteAcquisition(acquisition, str(link))
    assert link.is_symlink() and c3d_reader.C3DFile.open(target).point_count == 13


def make_node(path, kind):
    """A file of the kind at path that is no regular file; None when this process cannot make it."""
    if kind == "a character device":
        if os.geteuid() != 0:
            return None
        os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 3))
    elif kind == "a FIFO":
        os.mkfifo(path)
    elif kind == "a socket":
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(str(path))
        return listener
    return True


@pytest.mark.parametrize("kind", ["a character device", "a FIFO", "a socket"])
@pytest.mark.parametrize("through_link", [False, True], ids=["named", "through a link"])
def test_a_target_that_is_no_regular_file_is_refused_before_anything_is_made(tmp_path, kind, through_link):
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    node = tmp_path / "node.c3d"
    made = make_node(node, kind)
    if made is None:
        pytest.skip("making a device needs root")
    before = node.lstat()
    target = tmp_path / "link.c3d" if through_link else node
    if through_link:
        os.symlink(node.name, target)
    with pytest.raises(RuntimeError) as raised:
        qvtPY.qvtWriteAcquisition(acquisition, str(target))
    assert str(raised.value) == f"Export to c3d failed, could not create file at: {target} ({kind}, not a regular file)"
    after = node.lstat()
    assert (after.st_mode, after.st_ino, after.st_rdev) == (before.st_mode, before.st_ino, before.st_rdev)
    assert folder_entries(tmp_path) == sorted(["node.c3d"] + (["link.c3d"] if through_link else []))
    assert not through_link or os.readlink(target) == "node.c3d"


def test_a_dangling_link_is_written_where_it_points_and_stays_a_link(tmp_path):
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    (tmp_path / "sub").mkdir()
    os.symlink("sub/new.c3d", tmp_path / "dangling.c3d")
    # A link to that link too.
    os.symlink("dangling.c3d", tmp_path / "second.c3d")
    qvtPY.qvtWriteAcquisition(acquisition, str(tmp_path / "second.c3d"))
    assert os.readlink(tmp_path / "dangling.c3d") == "sub/new.c3d"
    assert os.readlink(tmp_path / "second.c3d") == "dangling.c3d"
    assert folder_entries(tmp_path) == ["dangling.c3d", "second.c3d", "sub"]
    assert folder_entries(tmp_path / "sub") == ["new.c3d"]
    assert c3d_reader.C3DFile.open(tmp_path / "sub" / "new.c3d").point_count == 13


def test_links_that_loop_are_refused_naming_the_link(tmp_path):
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    os.symlink("b.c3d", tmp_path / "a.c3d")
    os.symlink("a.c3d", tmp_path / "b.c3d")
    with pytest.raises(RuntimeError) as raised:
        qvtPY.qvtWriteAcquisition(acquisition, str(tmp_path / "a.c3d"))
    assert str(raised.value) == ("Export to c3d failed, could not create file at: %s (Too many levels of symbolic links)"
                                 % (tmp_path / "a.c3d"))
    assert folder_entries(tmp_path) == ["a.c3d", "b.c3d"]
    assert os.readlink(tmp_path / "a.c3d") == "b.c3d"


@pytest.mark.parametrize("name", ["t" * 238 + ".c3d", "t" * 246 + ".c3d", "t" * 251 + ".c3d",
                                  "\u00e9" * 125 + "t.c3d", "\u20ac" * 83 + "t.c3d"],
                         ids=["242 bytes", "250 bytes", "255 bytes", "2-byte characters", "3-byte characters"])
def test_names_up_to_the_file_system_limit_are_written_and_replaced(tmp_path, name):
    assert len(os.fsencode(name)) <= 255
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    target = tmp_path / name
    for _ in range(2):
        qvtPY.qvtWriteAcquisition(acquisition, str(target))
        assert folder_entries(tmp_path) == [name]
    assert c3d_reader.C3DFile.open(target).point_count == 13


def access_acl(*entries):
    """The value of system.posix_acl_access for (tag, permissions, id) entries."""
    return struct.pack("<I", 2) + b"".join(struct.pack("<HHI", tag, permissions, id) for tag, permissions, id in entries)


def test_extended_attributes_and_the_access_acl_are_carried_over(tmp_path):
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    target = existing_target(tmp_path, b"old", 0o640)
    undefined = 0xFFFFFFFF
    # Owner rw, user 65534 r, group r, mask r, others none.
    acl = access_acl((0x01, 6, undefined), (0x02, 4, 65534), (0x04, 4, undefined), (0x10, 4, undefined),
                     (0x20, 0, undefined))
    try:
        os.setxattr(target, "user.lab", b"gait 3")
        os.setxattr(target, "system.posix_acl_access", acl)
    except OSError as error:
        pytest.skip(f"the file system keeps no such attributes here: {error}")
    before = target.stat()
    qvtPY.qvtWriteAcquisition(acquisition, str(target))
    assert c3d_reader.C3DFile.open(target).point_count == 13
    assert target.stat().st_ino != before.st_ino
    assert os.getxattr(target, "user.lab") == b"gait 3"
    assert os.getxattr(target, "system.posix_acl_access") == acl
    assert stat.S_IMODE(target.stat().st_mode) == 0o640


def plain_create_permissions(folder):
    """The mode and access ACL of a file made with mode 0666 in folder, as a plain create gives them."""
    plain = folder / "plain"
    os.close(os.open(plain, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o666))
    try:
        return stat.S_IMODE(plain.stat().st_mode), os.getxattr(plain, "system.posix_acl_access")
    finally:
        plain.unlink()


def test_a_new_file_gets_what_a_plain_create_in_its_folder_gets(tmp_path):
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    undefined = 0xFFFFFFFF
    # Owner rw, user 65534 rw, group rw, mask rw, others none: the ACL, not the umask, decides.
    default = access_acl((0x01, 6, undefined), (0x02, 6, 65534), (0x04, 6, undefined), (0x10, 6, undefined),
                         (0x20, 0, undefined))
    try:
        os.setxattr(tmp_path, "system.posix_acl_default", default)
    except OSError as error:
        pytest.skip(f"the file system keeps no default ACL here: {error}")
    target = tmp_path / "trial.c3d"
    mask = os.umask(0o022)
    try:
        qvtPY.qvtWriteAcquisition(acquisition, str(target))
        plain = plain_create_permissions(tmp_path)
    finally:
        os.umask(mask)
    assert plain[0] == 0o660
    assert (stat.S_IMODE(target.stat().st_mode), os.getxattr(target, "system.posix_acl_access")) == plain
    assert c3d_reader.C3DFile.open(target).point_count == 13
    assert folder_entries(tmp_path) == ["trial.c3d"]


def test_a_rewrite_detaches_other_hard_links_which_keep_the_old_bytes(tmp_path):
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    target = existing_target(tmp_path, b"old", 0o644)
    os.link(target, tmp_path / "other.c3d")
    qvtPY.qvtWriteAcquisition(acquisition, str(target))
    assert (tmp_path / "other.c3d").read_bytes() == b"old"
    assert c3d_reader.C3DFile.open(target).point_count == 13
    assert target.stat().st_nlink == 1


def test_a_path_is_a_str_or_a_path_object(tmp_path):
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    with pytest.raises(TypeError, match="^Invalid call! The given path is not a str"):
        qvtPY.qvtWriteAcquisition(acquisition, b"trial.c3d")
    assert folder_entries(tmp_path) == []
    qvtPY.qvtWriteAcquisition(acquisition, tmp_path / "trial.c3d")
    assert folder_entries(tmp_path) == ["trial.c3d"]


def test_closing_and_deleting_check_their_argument_and_leave_the_acquisition_usable():
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    for function in ("qvtCloseAcquisition", "qvtDeleteAcquisition"):
        assert getattr(qvtPY, function)(acquisition) is None
        with pytest.raises(ValueError) as raised:
            getattr(qvtPY, function)(None)
        assert str(raised.value) == ("invalid null reference in method '%s', argument 1 of type "
                                     "'ostrana::data_store'" % function)
    assert qvtPY.qvtGetPointNumber(acquisition) == 13.0


def test_event_labels_keep_their_underscores_through_a_write_and_a_read(tmp_path):
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    qvtPY.qvtClearEvents(acquisition)
    qvtPY.qvtAppendEvent(acquisition, "Foot_Strike", 0.05, "Left")
    qvtPY.qvtAppendEvent(acquisition, "Heel_Off", 0.07, "Right_Side")
    expected = [("Left", "Foot_Strike"), ("Right_Side", "Heel_Off")]
    first, second = tmp_path / "first.c3d", tmp_path / "second.c3d"
    qvtPY.qvtWriteAcquisition(acquisition, str(first))
    assert sorted((e["context"], e["label"]) for e in c3d_reader.C3DFile.open(first).events()) == expected

    # Read back and written again, the labels stay as given.
    again = qvtPY.qvtReadAcquisition(str(first))
    # The file pads the texts of one parameter to one length.
    labels = qvtPY.qvtGetMetaData(again, "EVENT", "LABELS")["info"]["values"]
    assert sorted(label.rstrip() for label in labels) == ["Foot_Strike", "Heel_Off"]
    qvtPY.qvtWriteAcquisition(again, str(second))
    assert sorted((e["context"], e["label"]) for e in c3d_reader.C3DFile.open(second).events()) == expected


@pytest.mark.parametrize("rate", [float("nan"), float("inf"), -50.0, -0.0, 0.0, None])
def test_a_rate_that_is_not_a_finite_number_above_0_is_not_written(tmp_path, rate):
    # qvtSetFrequency refuses such rates: a file may hold one, and a new acquisition has rate 0.
    if rate is None:
        acquisition = qvtPY.qvtNewAcquisition(2, 10)
    else:
        source = tmp_path / "rate.c3d"
        source.write_bytes(C3DBuilder(points=2, frames=10, rate=rate).build())
        acquisition = qvtPY.qvtReadAcquisition(source)
        source.unlink()
    with pytest.raises(RuntimeError) as raised:
        qvtPY.qvtWriteAcquisition(acquisition, str(tmp_path / "new.c3d"))
    assert str(raised.value) == "Frequency is not set, impossible to export to c3d"
    assert folder_entries(tmp_path) == []


def test_a_first_frame_before_1_is_refused_and_nothing_written(tmp_path):
    acquisition = qvtPY.qvtReadAcquisition(str(SAMPLES / "sample01_Eb015pi.c3d"))
    assert qvtPY.qvtGetEventNumber(acquisition) > 0
    target = tmp_path / "trial.c3d"
    target.write_bytes(b"an older file")
    # 50 Hz: the data would start 0.1 s earlier than frame 1 while the events kept their times.
    qvtPY.qvtSetFirstFrame(acquisition, -5, 1)
    assert qvtPY.qvtGetPoints(acquisition)[1]["firstFrame"] == -4.0
    with pytest.raises(RuntimeError) as raised:
        qvtPY.qvtWriteAcquisition(acquisition, str(target))
    assert str(raised.value).startswith("Export to c3d failed : ")
    assert "starts at frame -4 (-0.1 s), before frame 1" in str(raised.value)
    assert folder_entries(tmp_path) == ["trial.c3d"] and target.read_bytes() == b"an older file"

    # Frame 1 itself (0 counted from 0) is written, events and data together.
    qvtPY.qvtSetFirstFrame(acquisition, 0, 1)
    qvtPY.qvtWriteAcquisition(acquisition, str(target))
    source, written = c3d_reader.C3DFile.open(SAMPLES / "sample01_Eb015pi.c3d"), c3d_reader.C3DFile.open(target)
    assert written.first_frame == 1
    shift = (source.first_frame - 1) / source.point_rate
    assert_float32_close(sorted(e["time"] for e in written.events()),
                         sorted(e["time"] - shift for e in source.events()))


def export_error(acquisition, target):
    """The message of the error a write of the acquisition to target raises; None when it succeeds."""
    try:
        qvtPY.qvtWriteAcquisition(acquisition, str(target))
    except RuntimeError as error:
        return str(error)
    return None


def test_a_read_only_file_is_refused_and_kept(shared_folder):
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    target = existing_target(shared_folder, b"protected", 0o444)
    assert as_unprivileged_user(lambda: export_error(acquisition, target)) == (
        "Export to c3d failed, could not create file at: %s (Permission denied)" % target)
    assert target.read_bytes() == b"protected" and (target.stat().st_mode & 0o777) == 0o444
    assert folder_entries(shared_folder) == ["trial.c3d"]


def test_a_replaced_file_keeps_its_owner_and_permissions(shared_folder):
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    target = existing_target(shared_folder, b"old", 0o640)
    if os.geteuid() == 0:
        # Root writes over another user's file.
        account = other_user()
        if account is None:
            pytest.skip("no other account to own the file")
        os.chown(target, *account)
    before = target.stat()
    qvtPY.qvtWriteAcquisition(acquisition, str(target))
    after = target.stat()
    assert (after.st_uid, after.st_gid, after.st_mode) == (before.st_uid, before.st_gid, before.st_mode)
    assert c3d_reader.C3DFile.open(target).point_count == 13
    assert folder_entries(shared_folder) == ["trial.c3d"]


def test_a_file_of_another_owner_written_through_its_group_becomes_the_writers_with_a_warning(shared_folder):
    account = other_user_as_root("to give the file to another owner and group")
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    # Root's file, which the writer's group may write: the writer cannot give its new file root as
    # owner, and replaces the file by one of its own, of the same group and permissions, rather
    # than write into it (which a kill part-way would leave half old and half new).
    target = existing_target(shared_folder, b"old", 0o664)
    os.chown(target, 0, account[1])

    def write():
        with warnings.catch_warnings(record=True) as issued:
            warnings.simplefilter("always")
            qvtPY.qvtWriteAcquisition(acquisition, str(target))
        return sorted(os.listdir(shared_folder)), [str(warning.message) for warning in issued]

    entries, messages = as_unprivileged_user(write)
    assert entries == ["trial.c3d"]
    assert messages == ["The file '%s' was replaced by a new file with owner %d instead of 0: this process or the "
                        "file system could not give it those of the file it replaced" % (target, account[0])]
    status = target.stat()
    assert (status.st_uid, status.st_gid, status.st_mode & 0o777) == (account[0], account[1], 0o664)
    assert c3d_reader.C3DFile.open(target).point_count == 13


@pytest.mark.parametrize("mode", [0o620, 0o660], ids=["unreadable", "readable"])
def test_attributes_of_another_owners_file_the_writer_cannot_read_are_named_in_the_warning(shared_folder, mode):
    account = other_user_as_root("to give the file to another owner and group")
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    # Root's file, which the writer's group may write; where it may not read it, the writer cannot
    # read its user attributes either: the new file goes without them, and the warning names them.
    target = existing_target(shared_folder, b"old", mode)
    os.setxattr(target, "user.tag", b"hello")
    os.chown(target, 0, account[1])

    def write():
        with warnings.catch_warnings(record=True) as issued:
            warnings.simplefilter("always")
            qvtPY.qvtWriteAcquisition(acquisition, str(target))
        return [str(warning.message) for warning in issued]

    readable = mode & 0o040 != 0
    assert as_unprivileged_user(write) == [
        "The file '%s' was replaced by a new file with owner %d instead of 0%s: this process or the file system "
        "could not give it those of the file it replaced" % (
            target, account[0], "" if readable else ", without the extended attribute user.tag")]
    assert {name: os.getxattr(target, name) for name in os.listxattr(target) if name.startswith("user.")} == (
        {"user.tag": b"hello"} if readable else {})
    status = target.stat()
    assert (status.st_uid, status.st_gid, status.st_mode & 0o777) == (account[0], account[1], mode)
    assert c3d_reader.C3DFile.open(target).point_count == 13
    assert folder_entries(shared_folder) == ["trial.c3d"]


def test_a_file_of_another_owner_in_a_sticky_folder_is_refused_and_kept(shared_folder):
    other_user_as_root("to write as another user into root's file")
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    # The folder's sticky bit keeps root's file to root: no rename may replace it, and the file is
    # never written in place instead.
    shared_folder.chmod(0o1777)
    target = existing_target(shared_folder, b"old", 0o666)
    assert as_unprivileged_user(lambda: export_error(acquisition, target)) == (
        "Export to c3d failed, could not create file at: %s (it belongs to another user, and the sticky bit of its "
        "folder lets only its owner replace it)" % target)
    assert target.read_bytes() == b"old" and target.stat().st_uid == 0
    assert folder_entries(shared_folder) == ["trial.c3d"]


def channelless_file(path, ratio):
    """A file of no point and no analog channel whose TRIAL parameters claim 4,294,967,295 frames
    and whose header claims ratio analog samples per frame."""
    builder = C3DBuilder(points=0, frames=0)
    builder.analog_ratio = ratio
    builder.group(3, "TRIAL").integers(3, "ACTUAL_START_FIELD", [1, 0], [2])
    builder.integers(3, "ACTUAL_END_FIELD", [-1, -1], [2])
    path.write_bytes(builder.build())
    return qvtPY.qvtReadAcquisition(str(path))


def new_channelless_acquisition(path, ratio):
    acquisition = qvtPY.qvtNewAcquisition(0, 2**31 - 1, 0, ratio)
    qvtPY.qvtSetFrequency(acquisition, 100.0)
    return acquisition


@pytest.mark.parametrize("make, ratio, frames", [
    (channelless_file, 65535, 2**32 - 1),
    (channelless_file, 0, 2**32 - 1),
    (new_channelless_acquisition, 65535, 2**31 - 1),
])
def test_an_acquisition_without_channels_is_written_however_many_frames_it_claims(tmp_path, make, ratio, frames):
    # Without a channel, frames hold no value: the data section is empty, whatever their number.
    acquisition = make(tmp_path / "claims.c3d", ratio)
    assert qvtPY.qvtGetPointFrameNumber(acquisition) == frames
    path = tmp_path / "written.c3d"
    qvtPY.qvtWriteAcquisition(acquisition, str(path))
    back = qvtPY.qvtReadAcquisition(str(path))
    assert (qvtPY.qvtGetPointFrameNumber(back), qvtPY.qvtGetPointNumber(back), qvtPY.qvtGetAnalogNumber(back)) == \
        (frames, 0.0, 0.0)
    assert path.stat().st_size < 4096


@pytest.mark.parametrize("appended, written", [
    # (type, label) in index order; the labels and types the written file reads back with.
    ([("marker", "X"), ("angle", "X")], [("marker", "X"), ("angle", "X_1")]),
    ([("angle", "X"), ("marker", "X_1"), ("force", "X"), ("marker", "X")],
     [("angle", "X"), ("marker", "X_1"), ("force", "X_2"), ("marker", "X_3")]),
])
def test_a_label_shared_by_two_point_types_is_written_distinct_and_the_types_are_kept(tmp_path, appended, written):
    acquisition = qvtPY.qvtNewAcquisition(0, 10)
    qvtPY.qvtSetFrequency(acquisition, 100.0)
    for k, (kind, label) in enumerate(appended):
        qvtPY.qvtAppendPoint(acquisition, kind, label, np.full((10, 3), float(k)))
    path = tmp_path / "shared.c3d"
    with pytest.warns(RuntimeWarning) as warnings:
        qvtPY.qvtWriteAcquisition(acquisition, str(path))
    renamed = [(old, new) for (_, old), (_, new) in zip(appended, written) if old != new]
    messages = [str(w.message) for w in warnings]
    for old, new in renamed:
        assert any("'%s'" % old in m and "'%s'" % new in m for m in messages), messages

    back = qvtPY.qvtReadAcquisition(str(path))
    assert qvtPY.qvtGetPointNumber(back) == len(written)
    groups = {kind: getattr(qvtPY, getter)(back)[0] for kind, getter in
              (("marker", "qvtGetMarkers"), ("angle", "qvtGetAngles"), ("force", "qvtGetForces"))}
    for k, (kind, label) in enumerate(written):
        values, info = qvtPY.qvtGetPoint(back, k)
        assert info["label"] == label and label in groups[kind]
        assert (values == float(k)).all()
    # The acquisition itself keeps its labels.
    assert [qvtPY.qvtGetPoint(acquisition, k)[1]["label"] for k in range(len(appended))] == \
        [label for _, label in appended]
