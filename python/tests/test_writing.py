"""qvtWriteAcquisition, qvtCloseAcquisition and qvtDeleteAcquisition: what a written file holds,
read back through the module and through the independent reader of testing/python/c3d_reader.py,
and the errors of a write."""

import os
import pathlib
import sys

import numpy as np
import pytest

import qvtPY

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "standins" / "c3d" / "tests" / "data"
sys.path.insert(0, str(ROOT / "testing" / "python"))
import c3d_reader  # noqa: E402
from test_reading import assert_float32_close  # noqa: E402

SAMPLE_FILES = sorted(path.name for path in SAMPLES.glob("*.c3d"))
SMALL_SAMPLE = SAMPLES / "sample10_TYPE-2.c3d"


def folder_entries(folder):
    return sorted(path.name for path in pathlib.Path(folder).iterdir())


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
    assert str(raised.value) == "Export to c3d failed, could not create file at: %s" % (tmp_path / "missing" / "trial.c3d")
    assert folder_entries(tmp_path) == []


def test_a_folder_in_the_way_is_left_as_it_was(tmp_path):
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    folder = tmp_path / "trial.c3d"
    folder.mkdir()
    (folder / "kept").write_bytes(b"kept")
    with pytest.raises(RuntimeError, match="^Export to c3d failed, could not create file at: %s$" % folder):
        qvtPY.qvtWriteAcquisition(acquisition, str(folder))
    assert folder_entries(tmp_path) == ["trial.c3d"] and (folder / "kept").read_bytes() == b"kept"


def test_a_link_is_written_through(tmp_path):
    acquisition = qvtPY.qvtReadAcquisition(str(SMALL_SAMPLE))
    target = tmp_path / "target.c3d"
    target.write_bytes(b"old")
    link = tmp_path / "link.c3d"
    os.symlink(target, link)
    qvtPY.qvtWriteAcquisition(acquisition, str(link))
    assert link.is_symlink() and c3d_reader.C3DFile.open(target).point_count == 13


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
