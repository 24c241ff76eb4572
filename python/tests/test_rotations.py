"""Segment rotations from Python: the poses of a synthetic C3D file with a ROTATION section,
compared with the independent reader of testing/python, and files without rotation data."""

import pathlib
import sys
import warnings

import numpy as np
import pytest

import qvtPY
from c3d_builder import C3DBuilder
from metadata_checks import assert_same_tree

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "standins" / "c3d" / "tests" / "data"
sys.path.insert(0, str(ROOT / "testing" / "python"))
import c3d_reader  # noqa: E402

LABELS = ["Pelvis", "LeftThigh"]
RATE = 50.0


def pose_value(sample, signal, row, column):
    return 1000.0 * sample + 100.0 * signal + 10.0 * row + column


def rotation_file(tmp_path, samples, unreliable=()):
    """Two signals over the frames of one point; (sample, signal) pairs in unreliable get a
    negative reliability."""
    builder = C3DBuilder(points=1, frames=samples, rate=RATE)
    builder.group(6, "ROTATION").integers(6, "USED", [len(LABELS)], []).integers(6, "DATA_START", [0], [])
    builder.integers(6, "RATIO", [1], []).reals(6, "RATE", [RATE], []).texts(6, "LABELS", LABELS, 9)
    for s in range(samples):
        builder.rotation_samples.append([
            # The file keeps each matrix by columns.
            [pose_value(s, k, j % 4, j // 4) for j in range(16)] + [-1.0 if (s, k) in unreliable else 0.5]
            for k in range(len(LABELS))])
    path = tmp_path / "rotations.c3d"
    path.write_bytes(builder.build())
    return path


def reader_poses(path):
    """{label: pose [4, 4, samples]} as the independent reader decodes the file."""
    matrices = c3d_reader.C3DFile.open(path)._read_rotations()
    return {label: matrices[:, k].transpose(1, 2, 0) for k, label in enumerate(LABELS)}


def test_the_poses_of_every_segment_come_back_as_the_file_holds_them(tmp_path):
    path = rotation_file(tmp_path, 4, unreliable={(1, 1)})
    poses, info = qvtPY.qvtGetRotations(qvtPY.qvtReadAcquisition(str(path)))
    expected = reader_poses(path)
    assert list(poses) == sorted(LABELS)
    for label in LABELS:
        assert poses[label].shape == (4, 4, 4) and poses[label].dtype == np.float32
        np.testing.assert_array_equal(poses[label], expected[label])
    assert np.isnan(poses["LeftThigh"][:, :, 1]).all() and not np.isnan(poses["Pelvis"]).any()
    assert poses["Pelvis"][1, 2, 3] == pose_value(3, 0, 1, 2)
    assert list(info.items()) == [("frequency", RATE), ("units", "mm")]


def test_one_segment_by_its_exact_label(tmp_path):
    path = rotation_file(tmp_path, 3)
    acquisition = qvtPY.qvtReadAcquisition(str(path))
    pose, info = qvtPY.qvtGetRotation(acquisition, "Pelvis")
    np.testing.assert_array_equal(pose, qvtPY.qvtGetRotations(acquisition)[0]["Pelvis"])
    np.testing.assert_array_equal(pose, reader_poses(path)["Pelvis"])
    assert info == {"frequency": RATE, "units": "mm"}
    with pytest.raises(RuntimeError) as raised:
        qvtPY.qvtGetRotation(acquisition, "pelvis")
    assert str(raised.value) == "Unable to rotation with given label :  'pelvis'"
    with pytest.raises(TypeError):
        qvtPY.qvtGetRotation(acquisition)


def test_a_single_sample_is_squeezed_to_one_matrix(tmp_path):
    path = rotation_file(tmp_path, 1)
    pose, _ = qvtPY.qvtGetRotation(qvtPY.qvtReadAcquisition(str(path)), "LeftThigh")
    assert pose.shape == (4, 4)
    np.testing.assert_array_equal(pose, reader_poses(path)["LeftThigh"][:, :, 0])


@pytest.mark.parametrize("sample", ["sample01_Eb015pi.c3d", "sample03_gait-pig.c3d"])
def test_files_without_rotation_data_give_empty_dictionaries(sample):
    assert c3d_reader.C3DFile.open(SAMPLES / sample)._read_rotations() is None
    acquisition = qvtPY.qvtReadAcquisition(str(SAMPLES / sample))
    assert qvtPY.qvtGetRotations(acquisition) == [{}, {}]
    with pytest.raises(RuntimeError, match="^Unable to rotation with given label :  'Pelvis'$"):
        qvtPY.qvtGetRotation(acquisition, "Pelvis")


def test_a_write_leaves_the_rotation_group_out_with_the_rotations(tmp_path):
    acquisition = qvtPY.qvtReadAcquisition(str(rotation_file(tmp_path, 4)))
    assert "ROTATION" in qvtPY.qvtGetMetaData(acquisition)["children"]
    path = tmp_path / "written.c3d"
    with pytest.warns(RuntimeWarning) as record:
        qvtPY.qvtWriteAcquisition(acquisition, str(path))
    written = c3d_reader.C3DFile.open(path)
    assert "ROTATION" not in written.parameters and written._read_rotations() is None
    assert written.point_count == 1 and written.frames == 4
    assert [str(w.message) for w in record] == [
        "The rotations are not written: the metadata group ROTATION, which describes them, is left out"]
    again = qvtPY.qvtReadAcquisition(str(path))
    assert qvtPY.qvtGetRotations(again) == [{}, {}]
    assert "ROTATION" not in qvtPY.qvtGetMetaData(again)["children"]
    # The acquisition written keeps its rotations.
    assert list(qvtPY.qvtGetRotations(acquisition)[0]) == sorted(LABELS)


def test_a_rotation_group_that_describes_no_rotations_is_written_back_as_it_is(tmp_path):
    builder = C3DBuilder(points=1, frames=4, rate=RATE)
    builder.group(6, "ROTATION").integers(6, "USED", [0], []).texts(6, "NOTE", ["no rotations here"], 17)
    source = tmp_path / "no-rotations.c3d"
    source.write_bytes(builder.build())
    path = tmp_path / "written.c3d"
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        acquisition = qvtPY.qvtReadAcquisition(str(source))
        assert qvtPY.qvtGetRotations(acquisition) == [{}, {}]
        qvtPY.qvtWriteAcquisition(acquisition, str(path))
        again = qvtPY.qvtReadAcquisition(str(path))
    written = c3d_reader.C3DFile.open(path)
    assert written._read_rotations() is None and sorted(written.parameters["ROTATION"]) == ["NOTE", "USED"]
    assert written.parameter("ROTATION", "USED").type_code == 2 and written.number("ROTATION", "USED") == 0
    assert written.parameter("ROTATION", "NOTE").texts() == ["no rotations here"]
    assert qvtPY.qvtGetRotations(again) == [{}, {}]
    assert_same_tree(qvtPY.qvtGetMetaData(again)["children"]["ROTATION"],
                     qvtPY.qvtGetMetaData(acquisition)["children"]["ROTATION"])


def test_an_acquisition_without_segments_group_names_it():
    for call in (lambda a: qvtPY.qvtGetRotations(a), lambda a: qvtPY.qvtGetRotation(a, "Pelvis")):
        with pytest.raises(RuntimeError) as raised:
            call(qvtPY.qvtNewAcquisition())
        assert str(raised.value) == "Impossible to retrieve group with path : 'Format/Data/Skeleton/Segments'"
