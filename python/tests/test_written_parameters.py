"""Metadata parameters and qvtWriteAcquisition: names that a C3D file does not tell apart (letter
case), and edits of the parameters the write makes from the channels, the header and the events.
Each written file is read back by the independent reader of testing/python."""

import pathlib
import sys
import warnings

import numpy as np
import pytest

import qvtPY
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
