"""Metadata parameters and qvtWriteAcquisition: names that a C3D file does not tell apart (letter
case), and edits of the parameters the write makes from the channels, the header and the events.
Each written file is read back by the independent reader of testing/python."""

import pathlib
import sys
import warnings

import numpy as np
import pytest

import qvtPY
from c3d_builder import C3DBuilder
from metadata_checks import assert_same_tree, raises_exactly

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "standins" / "c3d" / "tests" / "data"
sys.path.insert(0, str(ROOT / "testing" / "python"))
import c3d_reader  # noqa: E402

GAIT = SAMPLES / "sample03_gait-pig.c3d"
NO_CASE = ": a C3D file does not tell names apart by letter case"


def info(format_name, values):
    return {"format": format_name, "values": values}


def written(acquisition, tmp_path, name="written.c3d"):
    path = tmp_path / name
    qvtPY.qvtWriteAcquisition(acquisition, str(path))
    return c3d_reader.C3DFile.open(path)


def new_acquisition():
    acquisition = qvtPY.qvtNewAcquisition(2, 10, 1, 2)
    qvtPY.qvtSetFrequency(acquisition, 50.0)
    return acquisition


def parameter_message(name, holder):
    return f"Invalid metadata parameter name : '{name}', {holder}{NO_CASE}"


def group_message(name, holder):
    return f"Invalid metadata group name : '{name}', {holder}{NO_CASE}"


# (acquisition maker, group, name, values, message): a name a file would hold beside one of the
# same letters, which readers would take in its place.
CASE_REFUSALS = [
    (GAIT, "POINT", "rate", info("Real", 1000.0), parameter_message("rate", "the group 'POINT' holds 'RATE'")),
    (GAIT, "POINT", "used", info("Integer", 3), parameter_message("used", "the group 'POINT' holds 'USED'")),
    (GAIT, "ANALOG", "scale", info("Real", [9.0] * 30), parameter_message("scale", "the group 'ANALOG' holds 'SCALE'")),
    (GAIT, "ANALOG", "Labels2", info("Char", ["X"]),
     parameter_message("Labels2", "qvtWriteAcquisition writes 'LABELS2' in the group 'ANALOG'")),
    (GAIT, "Point", "RATE", info("Real", 1000.0), group_message("Point", "the metadata holds the group 'POINT'")),
    (GAIT, "point/SUB", "X", info("Real", 1.0), group_message("point", "the metadata holds the group 'POINT'")),
    (GAIT, "", "Point/RATE", info("Real", 1000.0), group_message("Point", "the metadata holds the group 'POINT'")),
    (None, "POINT", "rate", info("Real", 1000.0),
     parameter_message("rate", "qvtWriteAcquisition writes 'RATE' in the group 'POINT'")),
    (None, "Point", "XYZ", info("Real", 1.0), group_message("Point", "qvtWriteAcquisition writes the group 'POINT'")),
    (None, "Event", "USED", info("Integer", 3), group_message("Event", "qvtWriteAcquisition writes the group 'EVENT'")),
    (None, "TRIAL", "Actual_Start_Field", info("Integer", [1, 0]),
     parameter_message("Actual_Start_Field", "qvtWriteAcquisition writes 'ACTUAL_START_FIELD' in the group 'TRIAL'")),
]


@pytest.mark.parametrize("source, group, name, values, message", CASE_REFUSALS)
def test_a_name_the_file_would_hold_twice_is_refused_before_anything_changes(tmp_path, source, group, name, values,
                                                                               message):
    acquisition = qvtPY.qvtReadAcquisition(str(source)) if source else new_acquisition()
    before = qvtPY.qvtGetMetaData(acquisition)
    for append in (qvtPY.qvtAppendMetaData, qvtPY.qvtSetMetaData):
        raises_exactly(ValueError, message, append, acquisition, group, name, values)
        assert_same_tree(qvtPY.qvtGetMetaData(acquisition), before)
    # The file holds each name once, with the value the channels give.
    file = written(acquisition, tmp_path)
    assert file.point_rate == 50.0 and file.point_count == (77 if source else 2)
    if source:
        assert file.analog_count == 30
        source_file = c3d_reader.C3DFile.open(source)
        np.testing.assert_allclose(file.analogs, source_file.analogs, rtol=1e-6, atol=1e-6)
        assert file.number("POINT", "USED") == 77 and file.number("ANALOG", "SCALE") == 1.0


def test_two_names_equal_but_for_case_are_refused_naming_both(tmp_path):
    acquisition = new_acquisition()
    qvtPY.qvtAppendMetaData(acquisition, "ZG", "ZP", info("Integer", 1))
    before = qvtPY.qvtGetMetaData(acquisition)
    raises_exactly(ValueError, parameter_message("zp", "the group 'ZG' holds 'ZP'"),
                   qvtPY.qvtAppendMetaData, acquisition, "ZG", "zp", info("Integer", 2))
    raises_exactly(ValueError, group_message("zg", "the metadata holds the group 'ZG'"),
                   qvtPY.qvtAppendMetaData, acquisition, "zg", "ZP", info("Integer", 5))
    assert_same_tree(qvtPY.qvtGetMetaData(acquisition), before)
    # The same name replaces the parameter; sub-groups, which no file holds, are not compared.
    qvtPY.qvtAppendMetaData(acquisition, "ZG", "ZP", info("Integer", 7))
    qvtPY.qvtAppendMetaData(acquisition, "ZG", "SUB/zp", info("Integer", 8))
    qvtPY.qvtAppendMetaData(acquisition, "ZG", "sub/X", info("Integer", 9))
    file = written(acquisition, tmp_path)
    assert list(file.parameters["ZG"]) == ["ZP"] and file.number("ZG", "ZP") == 7


# (group, name, function that changes what the write makes it from)
REMADE = [
    ("POINT", "RATE", "qvtSetFrequency"),
    ("POINT", "USED", "qvtAppendPoint"),
    ("POINT", "LABELS", "qvtSetPointLabel"),
    ("POINT", "DESCRIPTIONS", "qvtSetPointDescription"),
    ("POINT", "UNITS", "qvtSetPointsUnit"),
    ("POINT", "SCALE", "floating point"),
    ("POINT", "FRAMES", "qvtSetFrameNumber"),
    ("POINT", "ANGLES", "qvtSetPointType"),
    ("ANALOG", "LABELS", "qvtSetAnalogLabel"),
    ("ANALOG", "DESCRIPTIONS", "qvtSetAnalogDescription"),
    ("ANALOG", "SCALE", "qvtSetAnalogValues"),
    ("ANALOG", "OFFSET", "qvtSetAnalogValues"),
    ("ANALOG", "GEN_SCALE", "qvtSetAnalogValues"),
    ("ANALOG", "UNITS", "qvtSetAnalogUnit"),
    ("ANALOG", "USED", "qvtAppendAnalog"),
    ("ANALOG", "RATE", "qvtSetAnalogSampleNumberPerFrame"),
    ("EVENT", "LABELS", "qvtAppendEvent"),
    ("EVENT", "ICON_IDS", "qvtSetEventId"),
]


def changed(values):
    """Other values of the same shape and kind."""
    if isinstance(values, str):
        return "X" + values
    if isinstance(values, list):
        return ["X" + v for v in values]
    if isinstance(values, np.ndarray):
        return values + 1
    return values + 1


def remade_warnings(record, group, name):
    return [str(w.message) for w in record if f"{group}:{name} " in str(w.message)]


@pytest.mark.parametrize("group, name, function", REMADE)
def test_an_edit_of_a_parameter_the_write_makes_is_kept_in_memory_with_a_warning(tmp_path, group, name, function):
    acquisition = qvtPY.qvtReadAcquisition(str(GAIT))
    source = c3d_reader.C3DFile.open(GAIT)
    values = changed(qvtPY.qvtGetMetaData(acquisition, group, name)["info"]["values"])
    with warnings.catch_warnings(record=True) as record:
        warnings.simplefilter("always")
        tree = qvtPY.qvtSetMetaDataValue(acquisition, group, name, values)
    texts = remade_warnings(record, group, name)
    assert len(texts) == 1 and function in texts[0], texts
    assert texts[0].startswith(f"The metadata parameter {group}:{name} keeps this value in the acquisition only: "
                               "qvtWriteAcquisition writes it from ")
    # Kept as the parameter's format holds it (Real: single precision).
    stored = np.asarray(tree["children"][group]["children"][name]["info"]["values"])
    np.testing.assert_array_equal(stored, np.asarray(values).astype(np.float32) if stored.dtype.kind == "f" else values)
    # The file holds what the acquisition's channels and events give, as it did before.
    file = written(acquisition, tmp_path)
    assert (file.point_rate, file.point_count, file.frames) == (source.point_rate, 77, source.frames)
    assert file.point_labels == source.point_labels and file.analog_labels == source.analog_labels
    assert [(e["label"], e["icon"]) for e in file.events()] == [
        (e["label"], e["icon"]) for e in sorted(source.events(), key=lambda e: e["time"])]


def test_every_edit_of_a_parameter_the_write_makes_warns_and_others_do_not():
    acquisition = new_acquisition()
    calls = [
        (lambda: qvtPY.qvtAppendMetaData(acquisition, "POINT", "RATE", info("Real", 100.0)), True),
        (lambda: qvtPY.qvtSetMetaData(acquisition, "POINT", "RATE", info("Real", 100.0)), True),
        (lambda: qvtPY.qvtSetMetaDataFormat(acquisition, "POINT", "RATE", "Integer"), True),
        (lambda: qvtPY.qvtSetMetaDataDimensions(acquisition, "POINT", "RATE", [1, 2]), True),
        (lambda: qvtPY.qvtAppendMetaData(acquisition, "POINT", "LABELS3", info("Char", ["A"])), True),
        (lambda: qvtPY.qvtAppendMetaData(acquisition, "ROTATION", "USED", info("Integer", 2)), True),
        (lambda: qvtPY.qvtAppendMetaData(acquisition, "POINT", "X_SCREEN", info("Char", "+X")), False),
        (lambda: qvtPY.qvtAppendMetaData(acquisition, "POINT", "SUB/RATE", info("Real", 1.0)), False),
        (lambda: qvtPY.qvtAppendMetaData(acquisition, "FORCE_PLATFORM", "USED", info("Integer", 0)), False),
        (lambda: qvtPY.qvtAppendMetaData(acquisition, "POINT", "LABELS0", info("Char", ["A"])), False),
    ]
    for call, warns in calls:
        with warnings.catch_warnings(record=True) as record:
            warnings.simplefilter("always")
            call()
        texts = [str(w.message) for w in record]
        assert len(texts) == (1 if warns else 0), texts
    assert texts == [] and "ROTATION" in qvtPY.qvtGetMetaData(acquisition)["children"]


# A point type's unit parameter is made from the unit of the type's first point when that point
# has one; otherwise the file holds the metadata's value, and an edit of it says nothing.
UNIT_EDITS = [
    # (points, analog channels, the markers' unit (None: as appended), parameter, value, made from the points)
    (0, 2, None, "UNITS", "m", False),
    (0, 2, None, "ANGLE_UNITS", "rad", False),
    (2, 0, None, "ANGLE_UNITS", "rad", False),
    (2, 0, None, "POWER_UNITS", "W", False),
    (2, 0, " ", "UNITS", "m", False),
    (2, 0, "", "UNITS", "m", False),
    (2, 0, None, "UNITS", "m", True),
    (2, 1, "mm", "UNITS", "m", True),
]


@pytest.mark.parametrize("points, analogs, unit, name, value, made", UNIT_EDITS)
def test_a_unit_parameter_warns_only_where_the_file_will_not_hold_it(tmp_path, points, analogs, unit, name, value,
                                                                      made):
    acquisition = qvtPY.qvtNewAcquisition(points, 10, analogs, 1)
    qvtPY.qvtSetFrequency(acquisition, 50.0)
    if unit is not None:
        qvtPY.qvtSetPointsUnit(acquisition, "marker", unit)
    warning = (f"The metadata parameter POINT:{name} keeps this value in the acquisition only: qvtWriteAcquisition "
               "writes it from the unit of the first point of the type (qvtSetPointsUnit)")
    for edit in (lambda: qvtPY.qvtAppendMetaData(acquisition, "POINT", name, info("Char", value)),
                 lambda: qvtPY.qvtSetMetaDataValue(acquisition, "POINT", name, value)):
        with warnings.catch_warnings(record=True) as record:
            warnings.simplefilter("always")
            edit()
        assert [str(w.message) for w in record] == ([warning] if made else [])
    # The write says it again, of the file.
    with warnings.catch_warnings(record=True) as record:
        warnings.simplefilter("always")
        file = written(acquisition, tmp_path)
    held = ("Unknown" if unit is None else unit) if made else value
    assert [str(w.message) for w in record] == ([unit_not_written(name, value, held)] if made else [])
    assert file.parameter("POINT", name).texts() == [held]


def unit_not_written(name, value, held):
    return (f"The metadata parameter POINT:{name} keeps '{value}' in the acquisition only: the file holds '{held}', "
            "the unit of the first point of the type")


def marker(frames):
    return np.zeros((frames, 3))


# What comes between a unit parameter's edit and the write: (steps before the edit, steps after it,
# the parameter, the value set, what the file holds). A step is a function of the acquisition.
def append_marker(label):
    return lambda a: qvtPY.qvtAppendPoint(a, "marker", label, marker(10))


def set_unit(kind, unit):
    return lambda a: qvtPY.qvtSetPointsUnit(a, kind, unit)


def retype(label, kind):
    return lambda a: qvtPY.qvtSetPointType(a, label, kind)


def remove_parameter(name):
    return lambda a: qvtPY.qvtRemoveMetaData(a, "POINT", name)


EDIT_THEN_WRITE = [
    ("the first marker comes after", [], [append_marker("M1")], "UNITS", "m", "Unknown"),
    ("an angle comes after by a retype", [append_marker("M1"), set_unit("marker", "mm")], [retype("M1", "angle")],
     "ANGLE_UNITS", "deg", "mm"),
    ("the first marker gets a unit after", [append_marker("M1"), set_unit("marker", "")],
     [set_unit("marker", "cm")], "UNITS", "m", "cm"),
    ("the points come to hold the value", [], [append_marker("M1"), set_unit("marker", "m")], "UNITS", "m", None),
    ("the parameter is removed", [], [remove_parameter("UNITS"), append_marker("M1")], "UNITS", "m", None),
    ("the first marker has no unit", [append_marker("M1"), set_unit("marker", "")], [append_marker("M2")], "UNITS",
     "m", None),
]


@pytest.mark.parametrize("before, after, name, value, held", [case[1:] for case in EDIT_THEN_WRITE],
                         ids=[case[0] for case in EDIT_THEN_WRITE])
def test_the_write_warns_whenever_the_file_will_not_hold_a_unit_parameter_set(tmp_path, before, after, name, value,
                                                                                held):
    acquisition = qvtPY.qvtNewAcquisition(0, 10, 2, 1)
    qvtPY.qvtSetFrequency(acquisition, 50.0)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        for step in before:
            step(acquisition)
        qvtPY.qvtAppendMetaData(acquisition, "POINT", name, info("Char", value))  # the file would hold it now
        for step in after:
            step(acquisition)
    with warnings.catch_warnings(record=True) as record:
        warnings.simplefilter("always")
        file = written(acquisition, tmp_path)
    assert [str(w.message) for w in record] == ([unit_not_written(name, value, held)] if held else [])
    parameter = file.parameter("POINT", name)
    if held:
        assert parameter.texts() == [held]
    elif "UNITS" in qvtPY.qvtGetMetaData(acquisition)["children"]["POINT"]["children"]:
        assert parameter.texts() == [value]


def test_units_the_user_did_not_set_are_replaced_without_a_word(tmp_path):
    # The read's POINT:UNITS, which the markers no longer have: the file holds what the user set,
    # on the points.
    acquisition = qvtPY.qvtReadAcquisition(str(GAIT))
    assert qvtPY.qvtGetMetaData(acquisition, "POINT", "UNITS")["info"]["values"] == "mm"
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        qvtPY.qvtSetPointsUnit(acquisition, "marker", "m")
        file = written(acquisition, tmp_path)
    assert file.parameter("POINT", "UNITS").texts() == ["m"]


def test_a_marker_without_a_unit_beside_one_with_a_unit_is_no_second_unit(tmp_path):
    # The file holds the metadata's POINT:UNITS, the first marker having none; one marker has a unit.
    acquisition = qvtPY.qvtNewAcquisition(1, 10, 0, 1)
    qvtPY.qvtSetFrequency(acquisition, 50.0)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        qvtPY.qvtSetPointsUnit(acquisition, "marker", "")
        qvtPY.qvtAppendPoint(acquisition, "marker", "M2", marker(10))
        qvtPY.qvtAppendMetaData(acquisition, "POINT", "UNITS", info("Char", "m"))
        file = written(acquisition, tmp_path)
    assert file.parameter("POINT", "UNITS").texts() == ["m"]
    # Two units beside it: said, naming what the file holds.
    qvtPY.qvtAppendPoint(acquisition, "angle", "A", marker(10))
    qvtPY.qvtSetPointsUnit(acquisition, "angle", "deg")
    qvtPY.qvtSetPointType(acquisition, "A", "marker")
    with pytest.warns(RuntimeWarning) as record:
        file = written(acquisition, tmp_path, "two.c3d")
    assert [str(w.message) for w in record] == [
        "The Markers have several units; POINT:UNITS holds the metadata's, 'm' (the first has none)"]
    assert file.parameter("POINT", "UNITS").texts() == ["m"]


def rotation_group_file(tmp_path, rotations):
    """A file whose ROTATION group describes two rotations with their section, or none (USED 0
    and a note)."""
    builder = C3DBuilder(points=1, frames=3, rate=50.0)
    if rotations:
        builder.group(6, "ROTATION").integers(6, "USED", [2], []).integers(6, "DATA_START", [0], [])
        builder.texts(6, "LABELS", ["Pelvis", "Thigh"], 6)
        builder.rotation_samples = [[[float(j) for j in range(16)] + [0.5]] * 2] * 3
    else:
        builder.group(6, "ROTATION").integers(6, "USED", [0], []).texts(6, "NOTE", ["no rotations here"], 17)
    path = tmp_path / ("rotations.c3d" if rotations else "no-rotations.c3d")
    path.write_bytes(builder.build())
    return qvtPY.qvtReadAcquisition(str(path))


def rotations_left_out(group):
    return f"The rotations are not written: the metadata group {group}, which describes them, is left out"


# (acquisition: "new", a read file whose ROTATION group describes "none" or "rotations"; group;
# name; info; whether the write leaves the group out)
ROTATION_EDITS = [
    ("new", "ROTATION", "NOTE", info("Char", "kept"), False),
    ("new", "ROTATION", "USED", info("Integer", 0), False),
    ("new", "Rotation", "NOTE", info("Char", "kept"), False),
    ("none", "ROTATION", "NOTE", info("Char", "kept"), False),
    ("new", "ROTATION", "USED", info("Integer", 2), True),
    ("new", "Rotation", "DATA_START", info("Integer", 0), True),
    ("new", "rotation", "Used", info("Real", 1.0), True),
    ("none", "ROTATION", "DATA_START", info("Integer", 9), True),
    ("rotations", "ROTATION", "NOTE", info("Char", "kept"), True),
]


@pytest.mark.parametrize("source, group, name, values, left_out", ROTATION_EDITS)
def test_an_edit_of_a_rotation_parameter_warns_exactly_when_the_write_leaves_the_group_out(tmp_path, source, group,
                                                                                           name, values, left_out):
    acquisition = new_acquisition() if source == "new" else rotation_group_file(tmp_path, source == "rotations")
    with warnings.catch_warnings(record=True) as record:
        warnings.simplefilter("always")
        qvtPY.qvtAppendMetaData(acquisition, group, name, values)
    assert [str(w.message) for w in record] == (
        [f"The metadata parameter {group}:{name} keeps this value in the acquisition only: qvtWriteAcquisition "
         f"writes no rotations and leaves the group {group} out"] if left_out else [])
    with warnings.catch_warnings(record=True) as record:
        warnings.simplefilter("always")
        file = written(acquisition, tmp_path)
    assert [str(w.message) for w in record] == ([rotations_left_out(group)] if left_out else [])
    assert ("ROTATION" in file.parameters) is not left_out and file._read_rotations() is None
    if not left_out:
        kept = qvtPY.qvtGetMetaData(acquisition)["children"][group]["children"]
        assert sorted(file.parameters["ROTATION"]) == sorted(kept)
        if name == "NOTE":
            assert file.parameter("ROTATION", "NOTE").texts() == ["kept"]


def test_a_rotation_group_is_judged_as_it_stands_after_the_edit(tmp_path):
    acquisition = new_acquisition()
    qvtPY.qvtAppendMetaData(acquisition, "ROTATION", "USED", info("Integer", 2))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        qvtPY.qvtSetMetaDataValue(acquisition, "ROTATION", "USED", 0)
        qvtPY.qvtAppendMetaData(acquisition, "ROTATION", "NOTE", info("Char", "none here"))
        qvtPY.qvtSetMetaDataFormat(acquisition, "ROTATION", "USED", "Real")
        qvtPY.qvtSetMetaDataDimensions(acquisition, "ROTATION", "USED", [0, 0])
        file = written(acquisition, tmp_path)
    used = file.parameter("ROTATION", "USED")
    assert (used.type_code, used.numbers().tolist()) == (4, [0.0, 0.0])
    assert file.parameter("ROTATION", "NOTE").texts() == ["none here"]
    with pytest.warns(RuntimeWarning, match="^The metadata parameter ROTATION:USED keeps this value"):
        qvtPY.qvtSetMetaDataValue(acquisition, "ROTATION", "USED", [3.0, 0.0])
    with pytest.warns(RuntimeWarning, match="^" + rotations_left_out("ROTATION") + "$"):
        file = written(acquisition, tmp_path, "again.c3d")
    assert "ROTATION" not in file.parameters
