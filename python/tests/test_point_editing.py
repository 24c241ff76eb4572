"""Point channels from Python: adding, removing, counting, retyping, renaming and describing
them, and writing their values, on new acquisitions and on imported C3D samples."""

import pathlib
import sys

import numpy as np
import pytest

import qvtPY

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "standins" / "c3d" / "tests" / "data"
sys.path.insert(0, str(ROOT / "testing" / "python"))

from c3d_reader import C3DFile  # noqa: E402

FLOAT_OR_DOUBLE = ("Given matrix should have type as float or double, maybe try casting your array "
                   "matrix.astype(np.float64) or matrix.astype(np.float32)")
GROUP_VALUES = {"Markers": "qvtGetMarkersValues", "Angles": "qvtGetAnglesValues", "Forces": "qvtGetForcesValues",
                "Moments": "qvtGetMomentsValues", "Powers": "qvtGetPowersValues"}
GROUP_SETTERS = {"Markers": "qvtSetMarkersValues", "Angles": "qvtSetAnglesValues", "Forces": "qvtSetForcesValues",
                 "Moments": "qvtSetMomentsValues", "Powers": "qvtSetPowersValues"}


def matrix(frames, columns, seed=0):
    return np.random.default_rng(seed).uniform(-500.0, 500.0, (frames, columns))


def labels(acquisition):
    """The point labels in index order."""
    count = int(qvtPY.qvtGetPointNumber(acquisition))
    return [qvtPY.qvtGetPoint(acquisition, index)[1]["label"] for index in range(count)]


def point(acquisition, key):
    values, info = qvtPY.qvtGetPoint(acquisition, key)
    return values, info


def new_points(points=5, frames=10):
    """A new acquisition whose points have distinct values: point i holds matrix(frames, 3, i)."""
    acquisition = qvtPY.qvtNewAcquisition(points, frames)
    qvtPY.qvtSetFrequency(acquisition, 100)
    for index in range(points):
        qvtPY.qvtSetPointValues(acquisition, index, matrix(frames, 3, index))
    return acquisition


def raises(message, function, *args):
    with pytest.raises(RuntimeError) as raised:
        function(*args)
    assert type(raised.value) is RuntimeError and str(raised.value) == message


@pytest.fixture(scope="module")
def imported():
    return qvtPY.qvtReadAcquisition(str(SAMPLES / "sample03_gait-pig.c3d"))


class TestAppendPoint:
    def test_a_point_gets_the_next_index_an_unknown_unit_and_its_type(self):
        acquisition = new_points(points=2, frames=10)
        values = matrix(10, 3, 7)
        result = qvtPY.qvtAppendPoint(acquisition, "angle", "LKneeAngles", values)
        assert isinstance(result, list) and len(result) == 2
        assert result[0].keys() == {"unamed_0", "unamed_1", "LKneeAngles"}
        np.testing.assert_array_equal(result[0]["LKneeAngles"], values)
        info = result[1]
        assert (info["label"]["LKneeAngles"], info["description"]["LKneeAngles"]) == ("LKneeAngles", "")
        assert info["units"] == {"ALL": "Unknown"}
        assert labels(acquisition) == ["unamed_0", "unamed_1", "LKneeAngles"]
        np.testing.assert_array_equal(qvtPY.qvtGetAnglesValues(acquisition), values)
        assert point(acquisition, 2)[1]["frequency"] == 100.0

    def test_a_float32_matrix_is_widened(self):
        acquisition = new_points(points=0, frames=4)
        values = matrix(4, 3).astype(np.float32)
        qvtPY.qvtAppendPoint(acquisition, "force", "GRF", values)
        stored = qvtPY.qvtGetForcesValues(acquisition)
        assert stored.dtype == np.float64
        np.testing.assert_array_equal(stored, values.astype(np.float64))

    @pytest.mark.parametrize("type_, label, values, message", [
        ("Marker", "P", matrix(10, 3), 'Unsupported point type : "Marker"'),
        ("marker", "P", matrix(10, 3).astype(np.int64), FLOAT_OR_DOUBLE),
        ("marker", "P", matrix(10, 3) > 0, FLOAT_OR_DOUBLE),
        ("marker", "P", [[1.0, 2.0, 3.0]] * 10, "Given matrix should have 2 dimensions, current has : 1"),
        ("marker", "P", matrix(10, 3)[:, 0], "Given matrix should have 2 dimensions, current has : 1"),
        ("marker", "P", matrix(9, 3), "Given matrix should have row number equals to the number of frames in the "
                                      "acquisition , current has : 9"),
        ("marker", "P", matrix(10, 6), "Given matrix should have column number equals to the number of extracted "
                                       "points multiplied by 3, current has : 6"),
        ("marker", "unamed_1", matrix(10, 3), "You are trying to add a channel that already exists : 'unamed_1' "
                                              "already exists at given location"),
        ("marker", "", matrix(10, 3), "Invalid channel label : '', a label must be non-empty and hold neither '/' "
                                      "nor NUL"),
        ("angle", "Left/Knee", matrix(10, 3), "Invalid channel label : 'Left/Knee', a label must be non-empty and "
                                              "hold neither '/' nor NUL"),
    ])
    def test_a_refused_point_leaves_no_channel_behind(self, type_, label, values, message):
        acquisition = new_points(points=2, frames=10)
        before = qvtPY.qvtGetPointsValues(acquisition)
        raises(message, qvtPY.qvtAppendPoint, acquisition, type_, label, values)
        assert labels(acquisition) == ["unamed_0", "unamed_1"]
        np.testing.assert_array_equal(qvtPY.qvtGetPointsValues(acquisition), before)
        assert qvtPY.qvtGetAngles(acquisition) == [{}, {}]

    def test_a_label_of_another_group_is_taken_and_lookups_find_the_earlier_group(self):
        acquisition = new_points(points=1, frames=10)
        angle = matrix(10, 3, 9)
        qvtPY.qvtAppendPoint(acquisition, "angle", "unamed_0", angle)
        assert qvtPY.qvtGetPointNumber(acquisition) == 2.0
        np.testing.assert_array_equal(point(acquisition, "unamed_0")[0], angle)
        np.testing.assert_array_equal(point(acquisition, 0)[0], matrix(10, 3, 0))


class TestRemoveAndCount:
    def test_removing_an_index_renumbers_the_points_above_it_in_every_group(self):
        acquisition = new_points(points=5)
        qvtPY.qvtSetPointType(acquisition, 3, "force")
        result = qvtPY.qvtRemovePoint(acquisition, 2)
        assert set(result[0]) == {"unamed_0", "unamed_1", "unamed_3", "unamed_4"}
        assert labels(acquisition) == ["unamed_0", "unamed_1", "unamed_3", "unamed_4"]
        np.testing.assert_array_equal(point(acquisition, 2)[0], matrix(10, 3, 3))
        np.testing.assert_array_equal(qvtPY.qvtGetForcesValues(acquisition), matrix(10, 3, 3))

    def test_removing_a_label_uses_its_stored_index(self):
        acquisition = new_points(points=4)
        qvtPY.qvtSetPointLabel(acquisition, 1, "LASI")
        qvtPY.qvtRemovePoint(acquisition, "LASI")
        assert labels(acquisition) == ["unamed_0", "unamed_2", "unamed_3"]

    @pytest.mark.parametrize("key, message", [
        (9, "Unable to find channel with given index :  '9'"),
        (-1, "Unable to find channel with given index :  '-1'"),
        ("RASI", "Unable to find channel with given label :  'RASI'"),
    ])
    def test_removing_a_missing_point_changes_nothing(self, key, message):
        acquisition = new_points(points=3)
        raises(message, qvtPY.qvtRemovePoint, acquisition, key)
        assert labels(acquisition) == ["unamed_0", "unamed_1", "unamed_2"]

    def test_the_count_grows_with_unnamed_markers_and_shrinks_from_the_top_index(self):
        acquisition = new_points(points=3)
        qvtPY.qvtSetPointType(acquisition, 2, "moment")
        qvtPY.qvtSetPointLabel(acquisition, 0, "RASI")
        assert qvtPY.qvtSetPointNumber(acquisition, 3)[0].keys() == {"RASI", "unamed_1", "unamed_2"}
        qvtPY.qvtSetPointNumber(acquisition, 5)
        assert labels(acquisition) == ["RASI", "unamed_1", "unamed_2", "unamed_3", "unamed_4"]
        assert qvtPY.qvtGetMarkers(acquisition)[0].keys() == {"RASI", "unamed_1", "unamed_3", "unamed_4"}
        assert np.isnan(point(acquisition, 4)[0]).all()
        raises("Invalid number of point channels: -1. The number must be from 0 to 65535, the channels a C3D file can "
               "hold", qvtPY.qvtSetPointNumber, acquisition, -1)
        assert qvtPY.qvtGetPointNumber(acquisition) == 5.0
        qvtPY.qvtSetPointNumber(acquisition, 2)
        assert labels(acquisition) == ["RASI", "unamed_1"]
        assert qvtPY.qvtGetMoments(acquisition) == [{}, {}]
        np.testing.assert_array_equal(point(acquisition, "unamed_1")[0], matrix(10, 3, 1))

    def test_a_name_clash_while_growing_keeps_the_points_made_before_it(self):
        acquisition = new_points(points=3)
        qvtPY.qvtSetPointLabel(acquisition, 0, "unamed_4")
        raises("You are trying to add a channel that already exists : 'unamed_4' already exists at given location",
               qvtPY.qvtSetPointNumber, acquisition, 6)
        assert labels(acquisition) == ["unamed_4", "unamed_1", "unamed_2", "unamed_3"]

    def test_clearing_empties_every_point_group_and_keeps_the_groups(self):
        acquisition = new_points(points=3)
        qvtPY.qvtAppendPoint(acquisition, "power", "P", matrix(10, 3))
        assert qvtPY.qvtClearPoints(acquisition) is None
        assert qvtPY.qvtGetPointNumber(acquisition) == 0.0
        assert qvtPY.qvtGetPoints(acquisition) == [{}, {}]
        qvtPY.qvtAppendPoint(acquisition, "power", "P", matrix(10, 3))
        assert labels(acquisition) == ["P"]


class TestRetypeRenameDescribe:
    def test_a_new_type_moves_the_point_with_its_name_values_index_and_attributes(self):
        acquisition = new_points(points=3)
        qvtPY.qvtSetPointDescription(acquisition, 1, "left knee")
        result = qvtPY.qvtSetPointType(acquisition, "unamed_1", "angle")
        assert result[1]["description"]["unamed_1"] == "left knee"
        assert qvtPY.qvtGetPointNumber(acquisition) == 3.0
        assert list(qvtPY.qvtGetAngles(acquisition)[0]) == ["unamed_1"]
        assert qvtPY.qvtGetMarkers(acquisition)[0].keys() == {"unamed_0", "unamed_2"}
        values, info = point(acquisition, 1)
        np.testing.assert_array_equal(values, matrix(10, 3, 1))
        assert (info["label"], info["description"], info["units"]) == ("unamed_1", "left knee", "Unknown")

    def test_a_type_into_the_points_own_group_keeps_it_where_it_is(self):
        acquisition = new_points(points=2)
        qvtPY.qvtSetPointType(acquisition, 0, "marker")
        qvtPY.qvtSetPointType(acquisition, 0, "angle")
        qvtPY.qvtSetPointType(acquisition, 0, "angle")
        assert labels(acquisition) == ["unamed_0", "unamed_1"]
        np.testing.assert_array_equal(point(acquisition, 0)[0], matrix(10, 3, 0))

    def test_a_type_whose_group_holds_the_name_is_refused_and_loses_nothing(self):
        acquisition = new_points(points=2)
        qvtPY.qvtAppendPoint(acquisition, "force", "unamed_0", matrix(10, 3, 5))
        raises("Impossible to move the channel 'unamed_0' to 'unamed_0' in the group '/Format/Data/Forces': the "
               "name is already taken there", qvtPY.qvtSetPointType, acquisition, 0, "force")
        np.testing.assert_array_equal(qvtPY.qvtGetMarkersValues(acquisition),
                                      np.hstack([matrix(10, 3, 0), matrix(10, 3, 1)]))
        np.testing.assert_array_equal(qvtPY.qvtGetForcesValues(acquisition), matrix(10, 3, 5))

    def test_an_unsupported_type_is_refused_before_the_lookup(self):
        acquisition = new_points(points=1)
        raises('Unsupported point type : "Angle"', qvtPY.qvtSetPointType, acquisition, 7, "Angle")

    def test_a_new_label_renames_the_set_and_keeps_its_values_and_index(self):
        acquisition = new_points(points=3)
        result = qvtPY.qvtSetPointLabel(acquisition, "unamed_2", "RHEE")
        assert result[0].keys() == {"unamed_0", "unamed_1", "RHEE"}
        assert result[1]["label"]["RHEE"] == "RHEE"
        np.testing.assert_array_equal(point(acquisition, 2)[0], matrix(10, 3, 2))
        raises("Unable to find channel with given label :  'unamed_2'", qvtPY.qvtGetPoint, acquisition, "unamed_2")
        # The same label again relinks nothing.
        qvtPY.qvtSetPointLabel(acquisition, 2, "RHEE")
        assert labels(acquisition) == ["unamed_0", "unamed_1", "RHEE"]

    @pytest.mark.parametrize("new_label, message", [
        ("unamed_0", "Impossible to move the channel 'unamed_1' to 'unamed_0' in the group '/Format/Data/Markers': "
                     "the name is already taken there"),
        ("a/b", "Invalid channel label : 'a/b', a label must be non-empty and hold neither '/' nor NUL"),
        ("a\0b", "in method 'qvtSetPointLabel', argument 5 of type 'std::string const &': the text 'a\\0b' holds a NUL "
                 "character, which no text of an acquisition can hold"),
    ])
    def test_a_label_that_cannot_name_the_set_is_refused_and_loses_nothing(self, new_label, message):
        acquisition = new_points(points=2)
        raises(message, qvtPY.qvtSetPointLabel, acquisition, 1, new_label)
        assert labels(acquisition) == ["unamed_0", "unamed_1"]
        np.testing.assert_array_equal(point(acquisition, "unamed_1")[0], matrix(10, 3, 1))

    def test_descriptions_by_index_and_by_label(self):
        acquisition = new_points(points=2)
        qvtPY.qvtSetPointDescription(acquisition, 0, "first")
        result = qvtPY.qvtSetPointDescription(acquisition, "unamed_1", "second")
        assert result[1]["description"] == {"unamed_0": "first", "unamed_1": "second"}

    def test_a_unit_reaches_every_point_of_its_type_and_no_other(self):
        acquisition = new_points(points=2)
        qvtPY.qvtAppendPoint(acquisition, "force", "F1", matrix(10, 3))
        qvtPY.qvtAppendPoint(acquisition, "force", "F2", matrix(10, 3))
        assert qvtPY.qvtSetPointsUnit(acquisition, "force", "N") is None
        assert qvtPY.qvtGetPoints(acquisition)[1]["units"] == {"F1": "N", "F2": "N", "unamed_0": "Unknown",
                                                               "unamed_1": "Unknown"}
        assert qvtPY.qvtGetPointsUnit(acquisition, "force") == "N"
        raises('Unsupported point type : "forces"', qvtPY.qvtSetPointsUnit, acquisition, "forces", "N")


class TestWritingValues:
    def test_every_setter_writes_back_what_its_getter_reads(self):
        acquisition = new_points(points=2)
        for type_, label in (("angle", "A"), ("force", "F"), ("moment", "M"), ("power", "P")):
            qvtPY.qvtAppendPoint(acquisition, type_, label, matrix(10, 3, len(label)))
        before = qvtPY.qvtGetPointsValues(acquisition)
        for group, getter in GROUP_VALUES.items():
            getattr(qvtPY, GROUP_SETTERS[group])(acquisition, getattr(qvtPY, getter)(acquisition))
        qvtPY.qvtSetPointsValues(acquisition, qvtPY.qvtGetPointsValues(acquisition))
        qvtPY.qvtSetPointValues(acquisition, "F", point(acquisition, "F")[0])
        np.testing.assert_array_equal(qvtPY.qvtGetPointsValues(acquisition), before)

    def test_all_points_take_their_block_by_index_across_groups(self):
        acquisition = new_points(points=3)
        qvtPY.qvtSetPointType(acquisition, 1, "angle")
        values = matrix(10, 9, 42)
        assert qvtPY.qvtSetPointsValues(acquisition, values) is None
        for index in range(3):
            np.testing.assert_array_equal(point(acquisition, index)[0], values[:, 3 * index:3 * index + 3])
        np.testing.assert_array_equal(qvtPY.qvtGetAnglesValues(acquisition), values[:, 3:6])

    def test_a_group_setter_writes_its_group_only(self):
        acquisition = new_points(points=2)
        qvtPY.qvtAppendPoint(acquisition, "angle", "A1", matrix(10, 3, 5))
        qvtPY.qvtAppendPoint(acquisition, "angle", "A2", matrix(10, 3, 6))
        markers = qvtPY.qvtGetMarkersValues(acquisition)
        angles = matrix(10, 6, 11)
        qvtPY.qvtSetAnglesValues(acquisition, angles)
        np.testing.assert_array_equal(qvtPY.qvtGetAnglesValues(acquisition), angles)
        np.testing.assert_array_equal(qvtPY.qvtGetMarkersValues(acquisition), markers)

    def test_one_block_changed_changes_that_point_only(self):
        acquisition = new_points(points=3)
        values = qvtPY.qvtGetMarkersValues(acquisition)
        values[:, 3:6] += 1.0
        qvtPY.qvtSetMarkersValues(acquisition, values)
        for index in (0, 2):
            np.testing.assert_array_equal(point(acquisition, index)[0], matrix(10, 3, index))
        np.testing.assert_array_equal(point(acquisition, 1)[0], matrix(10, 3, 1) + 1.0)

    @pytest.mark.parametrize("layout", ["float32", "fortran", "transposed view", "strided", "big-endian"])
    def test_any_float_layout_is_written_element_by_element(self, layout):
        acquisition = new_points(points=2)
        values = matrix(10, 6, 3)
        given = {"float32": lambda: values.astype(np.float32),
                 "fortran": lambda: np.asfortranarray(values),
                 "transposed view": lambda: np.ascontiguousarray(values.T).T,
                 "strided": lambda: np.repeat(values, 2, axis=1)[:, ::2],
                 "big-endian": lambda: values.astype(">f8")}[layout]()
        qvtPY.qvtSetPointsValues(acquisition, given)
        np.testing.assert_array_equal(qvtPY.qvtGetPointsValues(acquisition), np.asarray(given, dtype=np.float64))

    @pytest.mark.parametrize("setter, args, message", [
        ("qvtSetPointsValues", (matrix(10, 6).astype(np.int64),), FLOAT_OR_DOUBLE),
        ("qvtSetMarkersValues", (matrix(10, 6).astype(np.int64),), FLOAT_OR_DOUBLE),
        ("qvtSetPointValues", (1, matrix(10, 3).astype(np.int32)), FLOAT_OR_DOUBLE),
        ("qvtSetPointsValues", (matrix(10, 9),), "Given matrix should have column number equals to the number of "
                                                 "extracted points multiplied by 3, current has : 9"),
        ("qvtSetMarkersValues", (matrix(11, 6),), "Given matrix should have row number equals to the number of "
                                                  "frames in the acquisition , current has : 11"),
        ("qvtSetPointValues", ("unamed_0", [1.0, 2.0, 3.0]), "Given matrix should have 2 dimensions, current has : 1"),
        ("qvtSetPointValues", ("unamed_0", 5.0), "Given matrix should have 2 dimensions, current has : 1"),
        ("qvtSetPointValues", ("RASI", matrix(10, 3)), "Unable to find channel with given label :  'RASI'"),
        ("qvtSetPointValues", (2, matrix(10, 3)), "Unable to find channel with given index :  '2'"),
    ])
    def test_a_refused_matrix_writes_nothing(self, setter, args, message):
        acquisition = new_points(points=2)
        before = qvtPY.qvtGetPointsValues(acquisition)
        raises(message, getattr(qvtPY, setter), acquisition, *args)
        np.testing.assert_array_equal(qvtPY.qvtGetPointsValues(acquisition), before)

    def test_an_empty_group_takes_only_a_matrix_without_columns(self):
        acquisition = new_points(points=1)
        assert qvtPY.qvtSetPowersValues(acquisition, np.zeros((10, 0))) is None
        raises("Given matrix should have column number equals to the number of extracted points multiplied by 3, "
               "current has : 3", qvtPY.qvtSetPowersValues, acquisition, np.zeros((10, 3)))


class TestImportedAcquisitions:
    def test_values_read_from_a_file_write_back_unchanged(self, imported):
        before = qvtPY.qvtGetPointsValues(imported)
        for group, getter in GROUP_VALUES.items():
            getattr(qvtPY, GROUP_SETTERS[group])(imported, getattr(qvtPY, getter)(imported))
        qvtPY.qvtSetPointsValues(imported, before)
        np.testing.assert_array_equal(qvtPY.qvtGetPointsValues(imported), before)

    def test_edited_imported_points_keep_their_values(self):
        acquisition = qvtPY.qvtReadAcquisition(str(SAMPLES / "sample01_Eb015pi.c3d"))
        reference = C3DFile.open(SAMPLES / "sample01_Eb015pi.c3d")
        count = int(qvtPY.qvtGetPointNumber(acquisition))
        first = labels(acquisition)[0]
        expected = reference.points[:, 0, :3]
        np.testing.assert_allclose(point(acquisition, 0)[0], expected, rtol=1e-6)
        # Rename, retype, overwrite, append and remove on channels the import made.
        qvtPY.qvtSetPointLabel(acquisition, 0, "Renamed")
        qvtPY.qvtSetPointType(acquisition, "Renamed", "angle")
        np.testing.assert_allclose(point(acquisition, "Renamed")[0], expected, rtol=1e-6)
        qvtPY.qvtSetPointValues(acquisition, "Renamed", np.zeros_like(expected))
        np.testing.assert_array_equal(point(acquisition, 0)[0], np.zeros_like(expected))
        frames = int(qvtPY.qvtGetPointFrameNumber(acquisition))
        qvtPY.qvtAppendPoint(acquisition, "marker", "Added", matrix(frames, 3))
        assert qvtPY.qvtGetPointNumber(acquisition) == count + 1
        qvtPY.qvtRemovePoint(acquisition, 0)
        assert qvtPY.qvtGetPointNumber(acquisition) == count
        assert first not in labels(acquisition) and labels(acquisition)[-1] == "Added"
        np.testing.assert_allclose(point(acquisition, 0)[0], reference.points[:, 1, :3], rtol=1e-6)


class TestWrittenFiles:
    def test_a_new_acquisition_writes_and_reads_back_its_values(self, tmp_path):
        acquisition = qvtPY.qvtNewAcquisition(3, 20)
        qvtPY.qvtSetFrequency(acquisition, 250)
        values = matrix(20, 9, 5)
        qvtPY.qvtSetMarkersValues(acquisition, values)
        path = tmp_path / "new.c3d"
        qvtPY.qvtWriteAcquisition(acquisition, str(path))
        read = qvtPY.qvtReadAcquisition(str(path))
        assert (qvtPY.qvtGetPointFrequency(read), qvtPY.qvtGetPointFrameNumber(read)) == (250.0, 20.0)
        np.testing.assert_array_equal(qvtPY.qvtGetMarkersValues(read), values.astype(np.float32))
        reference = C3DFile.open(path)
        np.testing.assert_array_equal(reference.points[:, :, :3].reshape(20, 9), values.astype(np.float32))

    def test_edited_points_and_time_base_reach_the_file(self, tmp_path):
        acquisition = new_points(points=2, frames=10)
        qvtPY.qvtAppendPoint(acquisition, "angle", "KneeAngle", matrix(10, 3, 8))
        qvtPY.qvtSetPointLabel(acquisition, 0, "RASI")
        qvtPY.qvtSetPointType(acquisition, 1, "force")
        qvtPY.qvtSetPointDescription(acquisition, "RASI", "right ASIS")
        qvtPY.qvtSetFirstFrame(acquisition, 10)
        qvtPY.qvtSetMaxInterpolationGap(acquisition, 7)
        path = tmp_path / "edited.c3d"
        qvtPY.qvtWriteAcquisition(acquisition, str(path))
        reference = C3DFile.open(path)
        assert reference.point_labels == ["RASI", "unamed_1", "KneeAngle"]
        assert reference.point_kinds == ["marker", "force", "angle"]
        assert reference.point_descriptions[0] == "right ASIS"
        assert (reference.header["first_frame"], reference.header["last_frame"]) == (11, 20)
        assert reference.header["max_interpolation_gap"] == 7
        expected = np.stack([matrix(10, 3, 0), matrix(10, 3, 1), matrix(10, 3, 8)], axis=1).astype(np.float32)
        np.testing.assert_array_equal(reference.points[:, :, :3], expected)
