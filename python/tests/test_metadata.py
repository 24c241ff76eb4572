"""Metadata from Python: reading the parameter tree, editing it, and changing a parameter's format
and dimensions, on new acquisitions and on the committed C3D samples (compared with the
independent reader of testing/python)."""

import math
import pathlib
import re
import sys

import numpy as np
import pytest

import qvtPY
from metadata_checks import assert_same_tree, raises_exactly

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "standins" / "c3d" / "tests" / "data"
sys.path.insert(0, str(ROOT / "testing" / "python"))
import c3d_reader  # noqa: E402

SAMPLE_FILES = sorted(path.name for path in SAMPLES.glob("*.c3d"))
FORMATS = {-1: "Char", 1: "Byte", 2: "Integer", 4: "Real"}
DTYPES = {"Byte": np.int8, "Integer": np.int16, "Real": np.float32}

SHAPE_REFUSAL = "Impossible to write value(s) with a shape different than the one stored in the data attribute"


def missing_parameter(group, name):
    return f"The metadata parameter '{name}' does not exist in the group '{group}'"


def no_parameter(group):
    return f"No parameter given: name a parameter of the metadata group '{group}'"


def info(format_name, values):
    return {"format": format_name, "values": values}


def parameter(acquisition, group, name):
    """The info dict of one parameter, read back through the three-argument reader."""
    return qvtPY.qvtGetMetaData(acquisition, group, name)["info"]


@pytest.fixture
def acquisition():
    """A new acquisition with a small POINT group: LABELS (texts), RATE (a scalar) and SUB/SCALES."""
    acquisition = qvtPY.qvtNewAcquisition(2, 10)
    qvtPY.qvtAppendMetaData(acquisition, "POINT", "LABELS", info("Char", ["LASI", "RASI"]))
    qvtPY.qvtAppendMetaData(acquisition, "POINT", "RATE", info("Real", 50.0))
    qvtPY.qvtAppendMetaData(acquisition, "POINT", "SUB/SCALES", info("Real", [1.5, 2.5]))
    return acquisition


class TestReading:
    def test_a_new_acquisition_holds_the_analog_resolution(self):
        tree = qvtPY.qvtGetMetaData(qvtPY.qvtNewAcquisition())
        bits = {"unlocked": 1.0, "children": 0.0, "description": "",
                "info": {"values": 12, "format": "Integer", "dims": np.zeros(0, dtype=np.int64)}}
        assert_same_tree(tree, {"unlocked": 1.0, "description": "", "info": 0.0, "children": {
            "ANALOG": {"unlocked": 1.0, "description": "", "info": 0.0, "children": {"BITS": bits}}}})

    @pytest.mark.parametrize("arguments, kind, names", [
        (("POINT", "LABELS"), "parameter", ["LASI", "RASI"]),
        (("POINT", "SUB/"), "group", ["SCALES"]),
        (("POINT", "SUB\\"), "group", ["SCALES"]),
        (("POINT/SUB",), "group", ["SCALES"]),
        (("POINT", "SUB/SCALES"), "parameter", None),
        (("POINT", "SUB\\SCALES"), "parameter", None),
        (("POINT",), "group", ["LABELS", "RATE", "SUB"]),
        (("POINT", ""), "group", ["LABELS", "RATE", "SUB"]),
        (("", ""), "group", ["ANALOG", "POINT"]),
        (("",), "group", ["ANALOG", "POINT"]),
    ])
    def test_a_group_text_and_a_parameter_path_address_one_entry(self, acquisition, arguments, kind, names):
        for reader in (qvtPY.qvtGetMetaData, qvtPY.qvtFindMetaData):
            entry = reader(acquisition, *arguments)
            if kind == "group":
                assert entry["info"] == 0.0 and list(entry["children"]) == names
            else:
                assert entry["children"] == 0.0
                if names is not None:
                    assert entry["info"]["values"] == names

    def test_an_empty_group_and_parameter_give_the_whole_tree(self, acquisition):
        assert_same_tree(qvtPY.qvtGetMetaData(acquisition, "", ""), qvtPY.qvtGetMetaData(acquisition))

    def test_values_are_squeezed_and_dims_keep_the_stored_shape(self, acquisition):
        qvtPY.qvtAppendMetaData(acquisition, "SHAPES", "COLUMN", info("Real", [[1.0], [2.0], [3.0]]))
        qvtPY.qvtAppendMetaData(acquisition, "SHAPES", "SINGLE", info("Integer", 5))
        column = parameter(acquisition, "SHAPES", "COLUMN")
        assert column["format"] == "Real" and column["dims"].dtype == np.int64 and list(column["dims"]) == [3, 1]
        assert column["values"].dtype == np.float32 and column["values"].shape == (3,)
        single = parameter(acquisition, "SHAPES", "SINGLE")
        assert single["values"] == 5 and type(single["values"]) is int and single["dims"].shape == (0,)
        texts = parameter(acquisition, "POINT", "LABELS")
        assert (texts["format"], list(texts["dims"])) == ("Char", [2])

    def test_groups_without_entries_and_entries_of_groups(self, acquisition):
        qvtPY.qvtAppendMetaData(acquisition, "EMPTY", "X", info("Integer", 1))
        qvtPY.qvtRemoveMetaData(acquisition, "EMPTY", "X")
        assert qvtPY.qvtGetMetaData(acquisition, "EMPTY")["children"] == {}
        # A child group of an attribute's name takes its place.
        qvtPY.qvtAppendMetaData(acquisition, "TWICE", "NAME", info("Integer", 1))
        qvtPY.qvtAppendMetaData(acquisition, "TWICE", "NAME/INNER", info("Integer", 2))
        children = qvtPY.qvtGetMetaData(acquisition, "TWICE")["children"]
        assert list(children) == ["NAME"] and children["NAME"]["info"] == 0.0

    def test_missing_groups_and_parameters(self, acquisition):
        raises_exactly(RuntimeError, "Impossible to retrieve group with path : '/Format/Metadata/NONE'",
                       qvtPY.qvtGetMetaData, acquisition, "NONE")
        raises_exactly(RuntimeError, "Impossible to retrieve group with path : '/Format/Metadata/POINT/NONE/'",
                       qvtPY.qvtGetMetaData, acquisition, "POINT", "NONE/X")
        raises_exactly(RuntimeError, missing_parameter("POINT", "NONE"), qvtPY.qvtGetMetaData, acquisition, "POINT",
                       "NONE")
        raises_exactly(RuntimeError, missing_parameter("POINT/SUB", "NONE"),
                       qvtPY.qvtFindMetaData, acquisition, "POINT/SUB", "NONE")

    def test_a_store_without_metadata(self):
        empty = qvtPY.data_store()
        assert qvtPY.qvtGetMetaData(empty) == {"unlocked": 1.0, "description": "", "info": 0.0, "children": {}}
        for arguments in (("",), ("", ""), ("POINT", "X")):
            raises_exactly(RuntimeError, "Impossible to retrieve group with path : 'Format/Metadata'",
                           qvtPY.qvtGetMetaData, empty, *arguments)

    def test_a_one_element_byte_parameter_reads_as_an_int(self, acquisition):
        qvtPY.qvtAppendMetaData(acquisition, "BYTES", "MANY", info("Byte", [5, -3]))
        assert parameter(acquisition, "BYTES", "MANY")["values"].dtype == np.int8
        qvtPY.qvtAppendMetaData(acquisition, "BYTES", "ONE", info("Byte", -5))
        one = parameter(acquisition, "BYTES", "ONE")
        assert one["format"] == "Byte" and type(one["values"]) is int and one["values"] == -5
        assert list(qvtPY.qvtGetMetaData(acquisition, "BYTES")["children"]) == ["MANY", "ONE"]


class TestMetaDataInfo:
    @pytest.mark.parametrize("arguments, expected", [
        (("Real", 1.1), {"format": "Real", "values": 1.100000023841858, "numdims": 1}),
        (("Real", float("inf"), 1), {"format": "Real", "values": float("inf"), "numdims": 1}),
        (("Char", "ab\0cd"), {"format": "Char", "values": "ab", "numdims": 1}),
        (("Char", b"\xffA\0B"), {"format": "Char", "values": "\udcffA", "numdims": 1}),
        (("Integer", True), {"format": "Integer", "values": 1, "numdims": 1}),
        (("Integer", -7, 3), {"format": "Integer", "values": -7, "numdims": 3}),
        (("Anything", (1, 2)), {"format": "Anything", "numdims": 1}),
        (("Real", None, True), {"format": "Real", "numdims": 1}),
        (("Integer", [1, 2, 3]), {"format": "Integer", "values": np.array([1, 2, 3]), "numdims": 1}),
    ])
    def test_descriptions(self, arguments, expected):
        assert_same_tree(qvtPY.qvtMetaDataInfo(*arguments), expected)

    def test_arrays_are_copied_in_c_order(self):
        source = np.arange(6.0).reshape(3, 2).T
        result = qvtPY.qvtMetaDataInfo("Real", source, 2)
        assert result["values"] is not source and result["values"].flags["C_CONTIGUOUS"]
        source[0, 0] = 99.0
        np.testing.assert_array_equal(result["values"], [[0.0, 2.0, 4.0], [1.0, 3.0, 5.0]])
        assert result["numdims"] == 2

    def test_too_few_dimensions_and_values_out_of_range(self):
        message = "Given number of dimensions is lower than the number of dimensions for the given values. "
        raises_exactly(RuntimeError, message, qvtPY.qvtMetaDataInfo, "Integer", [1, 2, 3], 0)
        raises_exactly(RuntimeError, message, qvtPY.qvtMetaDataInfo, "Real", np.zeros((2, 3)), 1)
        with pytest.raises(OverflowError):
            qvtPY.qvtMetaDataInfo("Integer", 2 ** 31)
        with pytest.raises(OverflowError):
            qvtPY.qvtMetaDataInfo("Real", 1e39)
        with pytest.raises(TypeError, match="Possible C/C\\+\\+ prototypes"):
            qvtPY.qvtMetaDataInfo(3, 1.0)


NO_PARAMETER_NAME = "Invalid metadata parameter name : '%s', it names no parameter (it is empty or ends with a separator)"


class TestEditing:
    def test_appending_creates_the_groups_of_the_path(self, acquisition):
        tree = qvtPY.qvtAppendMetaData(acquisition, "NEW", "A/B/VALUE", info("Integer", [1, 2, 3]))
        value = tree["children"]["NEW"]["children"]["A"]["children"]["B"]["children"]["VALUE"]["info"]
        assert value["values"].dtype == np.int16 and list(value["dims"]) == [3]
        assert_same_tree(tree, qvtPY.qvtGetMetaData(acquisition))

    @pytest.mark.parametrize("format_name, values, dtype, dims", [
        ("Integer", [1, 2, 3], np.int16, [3]),
        ("Real", np.arange(6.0).reshape(2, 3), np.float32, [2, 3]),
        ("Byte", np.array([True, False]), np.int8, [2]),
        ("Real", [[1, 2], [3, 4]], np.float32, [2, 2]),
        ("Char", np.array(["ab", "c"]), None, [2]),
    ])
    def test_appended_parameters_take_the_format_type_and_the_values_shape(self, acquisition, format_name, values,
                                                                            dtype, dims):
        value = qvtPY.qvtAppendMetaData(acquisition, "G", "P", info(format_name, values))["children"]["G"]
        value = value["children"]["P"]["info"]
        assert value["format"] == format_name and list(value["dims"]) == dims
        if dtype is None:
            assert value["values"] == list(values)
        else:
            assert value["values"].dtype == dtype
            np.testing.assert_array_equal(value["values"], np.asarray(values).astype(dtype))

    @pytest.mark.parametrize("description, message", [
        ({"format": "integer", "values": 1}, "Given struct field \"format\" needs to correspond to a real type "
                                             "{\"Integer\", \"Char\", \"Real\", \"Byte\"}"),
        ({"format": "Float", "values": 1}, "Given struct field \"format\" needs to correspond to a real type "
                                           "{\"Integer\", \"Char\", \"Real\", \"Byte\"}"),
        ({"format": "Char\0", "values": "a"}, "Given struct field \"format\" needs to correspond to a real type "
                                               "{\"Integer\", \"Char\", \"Real\", \"Byte\"}"),
        ({"format": 3, "values": 1}, "Given struct field \"format\" needs to have a string value"),
        ({"values": 1}, "Given struct has no field \"format\""),
        ([1, 2], "Given struct has no field \"format\""),
        (4, "Given struct has no field \"format\""),
        ({"format": "Real"}, "Given struct has no field \"values\""),
    ])
    def test_info_dictionaries_are_checked_before_anything_changes(self, acquisition, description, message):
        before = qvtPY.qvtGetMetaData(acquisition)
        for function in (qvtPY.qvtAppendMetaData, qvtPY.qvtSetMetaData):
            raises_exactly(RuntimeError, message, function, acquisition, "POINT", "RATE", description)
        assert_same_tree(qvtPY.qvtGetMetaData(acquisition), before)

    def test_only_the_format_and_the_values_of_an_info_dictionary_are_read(self, acquisition):
        description = {"format": "Char", "values": ["a", "b"], "description": "x\0y", "other": object()}
        tree = qvtPY.qvtAppendMetaData(acquisition, "G", "P", description)
        assert tree["children"]["G"]["children"]["P"]["info"]["values"] == ["a", "b"]

    @pytest.mark.parametrize("values, exception, message", [
        (b"text", TypeError, "Unsupported data type: 'bytes'"),
        (["a", b"b"], TypeError, "Unsupported data type: 'bytes'"),
        (np.array([b"a"]), TypeError, "Unsupported data type: 'bytes'"),
        ([1.0, 1j], TypeError, "Unsupported data type: 'complex'"),
        ((1, 2), TypeError, "Unsupported data type: 'tuple'"),
        ([], TypeError, "Unsupported data type"),
        ([1, 2.0], TypeError, "Unsupported data type"),
        # Texts into numbers, or numbers into texts, would leave the parameter without values.
        (["a", "b"], RuntimeError, "Impossible to write texts into a parameter of format 'Real'"),
    ])
    def test_refused_values_keep_the_old_parameter(self, acquisition, values, exception, message):
        before = qvtPY.qvtGetMetaData(acquisition)
        for function in (qvtPY.qvtAppendMetaData, qvtPY.qvtSetMetaData):
            raises_exactly(exception, message, function, acquisition, "POINT", "RATE", info("Real", values))
        raises_exactly(RuntimeError, "Impossible to write numbers into a parameter of format 'Char'",
                       qvtPY.qvtSetMetaData, acquisition, "POINT", "LABELS", info("Char", [1, 2]))
        assert_same_tree(qvtPY.qvtGetMetaData(acquisition), before)

    @pytest.mark.parametrize("format_name, values", [
        ("Integer", [70000, -40000]), ("Integer", [1, -32769]), ("Integer", np.array([32768.0])),
        ("Integer", float("nan")),
        ("Byte", [300]), ("Byte", [-129, 5]), ("Byte", np.array([1, 200], dtype=np.int16)), ("Byte", [True, 128]),
        ("Real", [1e40]), ("Real", [1.0, -1e39]), ("Real", np.array([-3.5e38])),
    ])
    def test_numbers_outside_the_format_are_refused_before_anything_changes(self, acquisition, format_name,
                                                                             values):
        """Each function that writes values names the first number the format cannot hold."""
        numbers = np.asarray(values, dtype=np.float64).ravel()
        if format_name == "Real":
            # From FLT_MAX plus half a unit in the last place on, a number would become infinite.
            outside = [v for v in numbers if math.isfinite(v) and abs(v) >= 2.0**128 - 2.0**103]
        else:
            low, high = {"Integer": (-32768, 32767), "Byte": (-128, 127)}[format_name]
            outside = [v for v in numbers if not (math.isfinite(v) and low <= math.trunc(v) <= high)]
        range_text = {"Integer": "-32768 to 32767", "Byte": "-128 to 127",
                      "Real": "32-bit floats: NaN, the infinities and the numbers greater than "
                              "-3.4028235677973366e+38 and less than 3.4028235677973366e+38, which the parameter "
                              "keeps as the nearest single-precision number (at most 3.4028235e+38 in "
                              "magnitude)"}[format_name]
        pattern = r"^The value (\S+) is outside the range of the format '%s' \(%s\)$" % (format_name,
                                                                                        re.escape(range_text))

        def refused(function, *args):
            with pytest.raises(RuntimeError) as raised:
                function(acquisition, *args)
            match = re.match(pattern, str(raised.value))
            assert match, str(raised.value)
            named = float(match.group(1))
            assert named == outside[0] or (math.isnan(named) and math.isnan(outside[0]))

        qvtPY.qvtAppendMetaData(acquisition, "G", "P", info(format_name, np.zeros(np.shape(values)).tolist()
                                                            if np.ndim(values) else 0))
        before = qvtPY.qvtGetMetaData(acquisition)
        refused(qvtPY.qvtAppendMetaData, "NEW", "P", info(format_name, values))
        refused(qvtPY.qvtAppendMetaData, "G", "P", info(format_name, values))
        refused(qvtPY.qvtSetMetaData, "G", "P", info(format_name, values))
        refused(qvtPY.qvtSetMetaDataValue, "G", "P", values)
        # Nothing changed, not even the group of the first append.
        assert_same_tree(qvtPY.qvtGetMetaData(acquisition), before)

    @pytest.mark.parametrize("format_name, values, dtype", [
        ("Integer", [-32768.0, 32767.0, 32767.9, -32768.9], np.int16),
        ("Byte", np.array([-128, 127], dtype=np.int64), np.int8),
        ("Real", [float(np.finfo(np.float32).max), -1e-45, 0.0], np.float32),
        # Not numbers a Real parameter changes: kept as they are.
        ("Real", [float("inf"), float("-inf"), float("nan")], np.float32),
    ])
    def test_numbers_at_the_ends_of_the_range_are_written(self, acquisition, format_name, values, dtype):
        value = qvtPY.qvtAppendMetaData(acquisition, "G", "P", info(format_name, values))["children"]["G"]
        np.testing.assert_array_equal(value["children"]["P"]["info"]["values"],
                                      np.trunc(np.asarray(values, dtype=np.float64)).astype(dtype)
                                      if dtype is not np.float32 else np.asarray(values, dtype=np.float32))

    @pytest.mark.parametrize("group", ["", "/", "//"])
    def test_a_parameter_needs_a_group(self, acquisition, group):
        # Straight under the metadata group it would be listed but never written to a file.
        before = qvtPY.qvtGetMetaData(acquisition)
        raises_exactly(RuntimeError, "Impossible to append the metadata parameter 'QAP': a parameter needs a group, "
                                     "and the group name '%s' names none" % group,
                       qvtPY.qvtAppendMetaData, acquisition, group, "QAP", info("Integer", [1, 2]))
        assert_same_tree(qvtPY.qvtGetMetaData(acquisition), before)
        # A group named in the parameter path is a group.
        tree = qvtPY.qvtAppendMetaData(acquisition, group, "QA/P", info("Integer", [1, 2]))
        assert list(tree["children"]["QA"]["children"]["P"]["info"]["values"]) == [1, 2]

    def test_setting_needs_an_existing_parameter_but_creates_the_groups(self, acquisition):
        raises_exactly(RuntimeError, "Unable to set metadata : it doesn't exists in given acquisition",
                       qvtPY.qvtSetMetaData, acquisition, "LATER", "SUB/X", 42)
        assert qvtPY.qvtGetMetaData(acquisition, "LATER", "SUB/")["children"] == {}
        tree = qvtPY.qvtSetMetaData(acquisition, "POINT", "RATE", info("Integer", [100, 200]))
        rate = tree["children"]["POINT"]["children"]["RATE"]["info"]
        assert rate["format"] == "Integer" and list(rate["values"]) == [100, 200]

    def test_setting_values_keeps_the_type_and_needs_the_shape(self, acquisition):
        qvtPY.qvtAppendMetaData(acquisition, "G", "P", info("Integer", [1, 2, 3]))
        tree = qvtPY.qvtSetMetaDataValue(acquisition, "G", "P", [7.0, 8.0, 9.0])
        value = tree["children"]["G"]["children"]["P"]["info"]
        assert value["values"].dtype == np.int16 and list(value["values"]) == [7, 8, 9]
        for values in ([1, 2, 3, 4], np.zeros((3, 1)), 5):
            raises_exactly(RuntimeError, SHAPE_REFUSAL, qvtPY.qvtSetMetaDataValue, acquisition, "G", "P", values)
        # The three-argument form names no parameter; a missing parameter is named.
        raises_exactly(RuntimeError, no_parameter("G"), qvtPY.qvtSetMetaDataValue, acquisition, "G", [1, 2, 3])
        raises_exactly(RuntimeError, missing_parameter("G", "Q"), qvtPY.qvtSetMetaDataValue, acquisition, "G", "Q", 1)
        raises_exactly(TypeError, "Unsupported data type", qvtPY.qvtSetMetaDataValue, acquisition, "G", (1,))
        raises_exactly(RuntimeError, "Impossible to write texts into a parameter of format 'Integer'",
                       qvtPY.qvtSetMetaDataValue, acquisition, "G", "P", ["a", "b", "c"])
        raises_exactly(RuntimeError, "Impossible to retrieve group with path : '/Format/Metadata/NONE/'",
                       qvtPY.qvtSetMetaDataValue, acquisition, "NONE", "P", 1)
        assert list(parameter(acquisition, "G", "P")["values"]) == [7, 8, 9]

    def test_bytes_are_one_text_value(self, acquisition):
        qvtPY.qvtAppendMetaData(acquisition, "G", "TEXT", info("Char", "old"))
        qvtPY.qvtSetMetaDataValue(acquisition, "G", "TEXT", b"new\xff")
        assert parameter(acquisition, "G", "TEXT")["values"] == "new\udcff"

    def test_removing_parameters_groups_and_the_whole_tree(self, acquisition):
        tree = qvtPY.qvtRemoveMetaData(acquisition, "POINT", "SUB/SCALES")
        assert tree["children"]["POINT"]["children"]["SUB"]["children"] == {}
        # Something missing in an existing group is only logged.
        assert_same_tree(qvtPY.qvtRemoveMetaData(acquisition, "POINT", "MISSING"), tree)
        raises_exactly(RuntimeError, "Impossible to retrieve group with path : '/Format/Metadata/NONE'",
                       qvtPY.qvtRemoveMetaData, acquisition, "NONE")
        # A parameter path names the group when the group text names none.
        assert "RATE" not in qvtPY.qvtRemoveMetaData(acquisition, "", "POINT/RATE")["children"]["POINT"]["children"]
        assert list(qvtPY.qvtRemoveMetaData(acquisition, "POINT")["children"]) == ["ANALOG"]

    @pytest.mark.parametrize("call, message", [
        # The metadata group itself is never removed, nor its own attributes.
        (lambda a: qvtPY.qvtRemoveMetaData(a, ""), "Invalid metadata group name : '', it names no group of the metadata"),
        (lambda a: qvtPY.qvtRemoveMetaData(a, "/"),
         "Invalid metadata group name : '/', it names no group of the metadata"),
        (lambda a: qvtPY.qvtRemoveMetaData(a, "//", "DeviceType"),
         "Invalid metadata group name : '//', it names no group of the metadata"),
        # A parameter text without a name part names no parameter.
        (lambda a: qvtPY.qvtRemoveMetaData(a, "POINT", ""), NO_PARAMETER_NAME % ""),
        (lambda a: qvtPY.qvtRemoveMetaData(a, "POINT", "SUB/"), NO_PARAMETER_NAME % "SUB/"),
        (lambda a: qvtPY.qvtAppendMetaData(a, "G", "", info("Integer", 1)), NO_PARAMETER_NAME % ""),
        (lambda a: qvtPY.qvtAppendMetaData(a, "G", "/", info("Integer", 1)), NO_PARAMETER_NAME % "/"),
        (lambda a: qvtPY.qvtAppendMetaData(a, "G", "SUB\\", info("Integer", 1)), NO_PARAMETER_NAME % "SUB\\"),
        (lambda a: qvtPY.qvtSetMetaData(a, "POINT", "", info("Integer", 1)), NO_PARAMETER_NAME % ""),
    ], ids=["remove-empty-group", "remove-slash-group", "remove-from-the-metadata-group", "remove-empty-parameter",
            "remove-parameter-ending-with-a-separator", "append-empty-parameter", "append-slash-parameter",
            "append-parameter-ending-with-a-separator", "set-empty-parameter"])
    def test_a_name_that_names_nothing_is_refused_before_anything_changes(self, acquisition, call, message):
        before = qvtPY.qvtGetMetaData(acquisition)
        raises_exactly(ValueError, message, call, acquisition)
        assert_same_tree(qvtPY.qvtGetMetaData(acquisition), before)
        # The acquisition keeps its metadata group: it can still be edited.
        qvtPY.qvtClearMetaData(acquisition)
        assert qvtPY.qvtAppendMetaData(acquisition, "G", "P", info("Integer", 1))["children"]["G"]["children"]

    def test_a_read_acquisition_stays_writable_after_a_refused_removal(self, tmp_path):
        acquisition = qvtPY.qvtReadAcquisition(str(SAMPLES / "sample10_TYPE-2.c3d"))
        with pytest.raises(ValueError):
            qvtPY.qvtRemoveMetaData(acquisition, "")
        qvtPY.qvtWriteAcquisition(acquisition, str(tmp_path / "written.c3d"))
        assert c3d_reader.C3DFile.open(str(tmp_path / "written.c3d")).parameter("POINT", "RATE") is not None

    def test_clearing_keeps_the_attributes_of_the_metadata_group(self):
        # A read acquisition marks its metadata group with "DeviceType".
        acquisition = qvtPY.qvtReadAcquisition(str(SAMPLES / "sample10_TYPE-2.c3d"))
        assert qvtPY.qvtClearMetaData(acquisition) is None
        tree = qvtPY.qvtGetMetaData(acquisition)
        assert list(tree["children"]) == ["DeviceType"]
        assert tree["children"]["DeviceType"]["info"]["values"] == "Metadata"
        raises_exactly(RuntimeError, "Impossible to retrieve group with path : 'Format/Metadata'",
                       qvtPY.qvtClearMetaData, qvtPY.data_store())

    def test_descriptions_are_not_stored(self, acquisition):
        before = qvtPY.qvtGetMetaData(acquisition)
        assert_same_tree(qvtPY.qvtSetMetaDataDescription(acquisition, "POINT", "text"), before)
        assert_same_tree(qvtPY.qvtSetMetaDataDescription(acquisition, "POINT", "RATE", "text"), before)
        assert qvtPY.qvtSetMetaDataDescription(qvtPY.data_store(), "POINT", "x")["children"] == {}


# The element conversions, computed independently with NumPy and Python's own parsing and
# formatting: reals are truncated toward zero, texts are read up to the first character that is
# no part of a number; a number the target format cannot hold is refused.
WIDTHS = {"Byte": np.int8, "Integer": np.int16, "Real": np.float32}
RANGES = {"Byte": (-128, 127), "Integer": (-32768, 32767)}


def number_of(value, source, target):
    """The number a value stands for when it is converted to a number format."""
    if source != "Char":
        return float(value)
    if target == "Real":
        return float(value)
    return float(re.match(r"\s*[+-]?\d+", value).group())


def fits(number, target):
    if target == "Real":
        return not math.isfinite(number) or abs(number) <= np.finfo(np.float32).max
    low, high = RANGES[target]
    return math.isfinite(number) and low <= math.trunc(number) <= high


def reference_conversion(values, source, target):
    if source == target:
        return values if target == "Char" else np.array(values, dtype=WIDTHS[target])
    if target == "Char":
        return ["%f" % float(v) if source == "Real" else str(int(v)) for v in values]
    numbers = [number_of(v, source, target) for v in values]
    if target == "Real":
        return np.array(numbers, dtype=np.float32)
    return np.array([math.trunc(n) for n in numbers], dtype=np.int64).astype(WIDTHS[target])


SOURCES = {
    "Integer": [300, -129, 5, -32768, 32767, 0, 255, -256],
    "Byte": [-128, 127, 0, 5, -1],
    "Real": [2.9, -2.9, 1e10, -1e10, 2.5, 0.0, -0.5, 2147483520.0, 65537.75, 128.0, float("nan")],
    "Char": [" 42abc", "12.7", "0x10", "-129", "+300", "70000"],
}


class TestFormatChanges:
    @pytest.mark.parametrize("source", sorted(SOURCES))
    @pytest.mark.parametrize("target", ["Byte", "Char", "Integer", "Real"])
    def test_every_value_is_converted_and_the_shape_kept(self, acquisition, source, target):
        values = SOURCES[source]
        if source == "Char" and target == "Real":
            values = ["1.5e3", " -2.25", "7", "inf", "nan"]
        qvtPY.qvtAppendMetaData(acquisition, "G", "P", info(source, values))
        stored = list(parameter(acquisition, "G", "P")["values"])
        kept = [v for v in stored if target in ("Char", source) or fits(number_of(v, source, target), target)]
        qvtPY.qvtAppendMetaData(acquisition, "G", "P",
                                info(source, kept if source == "Char" else np.array(kept, dtype=WIDTHS[source])))
        tree = qvtPY.qvtSetMetaDataFormat(acquisition, "G", "P", target)
        converted = tree["children"]["G"]["children"]["P"]["info"]
        assert converted["format"] == target and list(converted["dims"]) == [len(kept)]
        expected = reference_conversion(kept, source, target)
        if target == "Char":
            assert converted["values"] == expected
        else:
            assert converted["values"].dtype == expected.dtype
            np.testing.assert_array_equal(converted["values"], expected)

    @pytest.mark.parametrize("source", sorted(SOURCES))
    @pytest.mark.parametrize("target", ["Byte", "Integer", "Real"])
    def test_a_value_the_target_cannot_hold_is_refused_and_the_parameter_kept(self, acquisition, source, target):
        values = SOURCES[source] if (source, target) != ("Char", "Real") else ["1.5e3", "inf", "nan"]
        qvtPY.qvtAppendMetaData(acquisition, "G", "P", info(source, values))
        stored = list(parameter(acquisition, "G", "P")["values"])
        outside = [number_of(v, source, target) for v in stored
                   if source != target and not fits(number_of(v, source, target), target)]
        if not outside:
            return
        before = qvtPY.qvtGetMetaData(acquisition)
        with pytest.raises(RuntimeError) as raised:
            qvtPY.qvtSetMetaDataFormat(acquisition, "G", "P", target)
        match = re.match(r"^The value (\S+) is outside the range of the format '%s' \(.*\)$" % target,
                         str(raised.value))
        assert match, str(raised.value)
        named = float(match.group(1))
        assert named == outside[0] or (math.isnan(named) and math.isnan(outside[0]))
        assert_same_tree(qvtPY.qvtGetMetaData(acquisition), before)

    def test_converting_back_and_to_the_same_format(self, acquisition):
        qvtPY.qvtAppendMetaData(acquisition, "G", "P", info("Integer", [[100, -128], [5, 1]]))
        qvtPY.qvtSetMetaDataFormat(acquisition, "G", "P", "Byte")
        value = parameter(acquisition, "G", "P")
        assert value["values"].tolist() == [[100, -128], [5, 1]] and list(value["dims"]) == [2, 2]
        qvtPY.qvtSetMetaDataFormat(acquisition, "G", "P", "Integer")
        assert parameter(acquisition, "G", "P")["values"].dtype == np.int16
        # The parameter is made again (the store may list it last), with the same values.
        for group, name, format_name in (("G", "P", "Integer"), ("POINT", "LABELS", "Char")):
            before = qvtPY.qvtGetMetaData(acquisition, group, name)
            qvtPY.qvtSetMetaDataFormat(acquisition, group, name, format_name)
            assert_same_tree(qvtPY.qvtGetMetaData(acquisition, group, name), before)

    @pytest.mark.parametrize("texts, target, text, problem", [
        (["abc"], "Integer", "abc", "does not start with a whole number"),
        (["1", "  "], "Byte", "  ", "does not start with a whole number"),
        (["99999999999"], "Integer", "99999999999", "is out of the range -2147483648 to 2147483647"),
        (["abc"], "Real", "abc", "does not start with a number"),
        (["1e50"], "Real", "1e50", "is out of the range of a single-precision real"),
    ])
    def test_texts_that_do_not_parse_leave_the_parameter(self, acquisition, texts, target, text, problem):
        qvtPY.qvtAppendMetaData(acquisition, "G", "P", info("Char", texts))
        before = qvtPY.qvtGetMetaData(acquisition)
        raises_exactly(RuntimeError, f"Impossible to change the format of the parameter 'P' to \"{target}\": its text "
                       f"'{text}' {problem}", qvtPY.qvtSetMetaDataFormat, acquisition, "G", "P", target)
        assert_same_tree(qvtPY.qvtGetMetaData(acquisition), before)

    def test_refused_formats_and_types(self, acquisition):
        before = qvtPY.qvtGetMetaData(acquisition)
        unknown = "Unknown metadata format 'Float': expected \"Integer\", \"Byte\", \"Real\" or \"Char\""
        raises_exactly(RuntimeError, unknown, qvtPY.qvtSetMetaDataFormat, acquisition, "POINT", "RATE", "Float")
        raises_exactly(RuntimeError, unknown, qvtPY.qvtSetMetaDataFormat, acquisition, "POINT", "Float")
        for message, arguments in ((no_parameter("POINT"), ("POINT", "Real")),
                                   (missing_parameter("POINT", "MISSING"), ("POINT", "MISSING", "Real")),
                                   ("Unsupported type", ("ANALOG", "BITS", "Real"))):
            raises_exactly(RuntimeError, message, qvtPY.qvtSetMetaDataFormat, acquisition, *arguments)
        raises_exactly(RuntimeError, "Impossible to retrieve group with path : '/Format/Metadata/NONE/'",
                       qvtPY.qvtSetMetaDataFormat, acquisition, "NONE", "X", "Real")
        assert_same_tree(qvtPY.qvtGetMetaData(acquisition), before)


class TestDimensionChanges:
    @pytest.mark.parametrize("dimensions, expected", [
        (np.zeros((2, 3)), [1.0, 2.0, 3.0, 4.0, 0.0, 0.0]),
        ([9, 9], [1.0, 2.0]),
        (7, [1.0]),
        (np.float64(3.0), [1.0]),
        (np.zeros(()), [1.0]),
        (np.zeros((0, 4)), []),
    ])
    def test_values_are_kept_or_padded_to_the_product_of_the_dimensions(self, acquisition, dimensions, expected):
        qvtPY.qvtAppendMetaData(acquisition, "G", "P", info("Real", [[1.0, 2.0], [3.0, 4.0]]))
        value = qvtPY.qvtSetMetaDataDimensions(acquisition, "G", "P", dimensions)["children"]["G"]["children"]["P"]
        assert list(value["info"]["dims"]) == [len(expected)]
        assert np.atleast_1d(value["info"]["values"]).tolist() == expected if len(expected) != 1 \
            else value["info"]["values"] == expected[0]
        assert value["info"]["format"] == "Real"

    def test_texts_grow_with_empty_texts(self, acquisition):
        qvtPY.qvtSetMetaDataDimensions(acquisition, "POINT", "LABELS", np.zeros((2, 2)))
        assert parameter(acquisition, "POINT", "LABELS")["values"] == ["LASI", "RASI", "", ""]
        qvtPY.qvtAppendMetaData(acquisition, "G", "B", info("Byte", [1, 2]))
        qvtPY.qvtSetMetaDataDimensions(acquisition, "G", "B", [0, 0, 0])
        assert parameter(acquisition, "G", "B")["values"].tolist() == [1, 2, 0]

    def test_refused_parameters_and_sizes_leave_the_tree(self, acquisition):
        before = qvtPY.qvtGetMetaData(acquisition)
        for message, arguments in ((no_parameter("POINT"), ("POINT", [1])),
                                   (missing_parameter("POINT", "MISSING"), ("POINT", "MISSING", [1])),
                                   ("Unsupported type", ("ANALOG", "BITS", [1, 2]))):
            raises_exactly(RuntimeError, message, qvtPY.qvtSetMetaDataDimensions, acquisition, *arguments)
        # Too many values is refused before the parameter changes (shapes without memory behind them).
        for shape in ((1 << 13, 1 << 12), (1 << 40, 1 << 20)):
            huge = np.broadcast_to(np.float32(0), shape)
            raises_exactly(RuntimeError, "Impossible to give a parameter more than 16777216 values",
                           qvtPY.qvtSetMetaDataDimensions, acquisition, "POINT", "LABELS", huge)
        raises_exactly(RuntimeError, "Impossible to retrieve group with path : '/Format/Metadata/NONE/'",
                       qvtPY.qvtSetMetaDataDimensions, acquisition, "NONE", "X", [1])
        assert_same_tree(qvtPY.qvtGetMetaData(acquisition), before)


def check_against_reader(entry, reference):
    """One parameter dictionary against the reader's parameter: the format of its type, the
    dimensions (a Char parameter without its text length), and every value, parameter element
    (i, j, ...) at index [i, j, ...]."""
    format_name = FORMATS[reference.type_code]
    values = entry["info"]["values"]
    assert (entry["unlocked"], entry["children"], entry["description"]) == (1.0, 0.0, "")
    assert entry["info"]["format"] == format_name
    if format_name == "Char":
        assert list(entry["info"]["dims"]) == list(reference.dims[1:])
        expected = reference.value if isinstance(reference.value, str) else np.asarray(reference.value).tolist()
        assert values == expected
        return
    assert list(entry["info"]["dims"]) == list(reference.dims)
    expected = np.asarray(reference.value).astype(DTYPES[format_name])
    if expected.size == 1:
        assert type(values) is (float if format_name == "Real" else int)
        assert values == expected.item()
    else:
        assert values.dtype == DTYPES[format_name]
        np.testing.assert_array_equal(values.reshape(expected.shape), expected)


def parameter_groups(tree):
    """The parameter groups of a whole tree (attributes of the metadata group itself left out)."""
    return {name: entry for name, entry in tree["children"].items() if isinstance(entry["children"], dict)}


@pytest.mark.parametrize("name", SAMPLE_FILES)
def test_an_imported_file_has_every_parameter_of_the_file(name):
    reader = c3d_reader.C3DFile.open(SAMPLES / name)
    acquisition = qvtPY.qvtReadAcquisition(str(SAMPLES / name))
    groups = parameter_groups(qvtPY.qvtGetMetaData(acquisition))
    assert sorted(groups) == sorted(reader.parameters)
    for group, parameters in reader.parameters.items():
        assert sorted(groups[group]["children"]) == sorted(parameters)
        for parameter_name, reference in parameters.items():
            check_against_reader(groups[group]["children"][parameter_name], reference)
            check_against_reader(qvtPY.qvtFindMetaData(acquisition, group, parameter_name), reference)


# What an export makes again from the channels, the header and the events rather than taking it
# from the metadata.
REGENERATED = {
    "POINT": {"USED", "SCALE", "RATE", "DATA_START", "FRAMES", "LONG_FRAMES", "LABELS", "DESCRIPTIONS", "ANGLES",
              "FORCES", "MOMENTS", "POWERS", "UNITS", "ANGLE_UNITS", "FORCE_UNITS", "MOMENT_UNITS", "POWER_UNITS"},
    "ANALOG": {"USED", "LABELS", "DESCRIPTIONS", "UNITS", "SCALE", "OFFSET", "GAIN", "GEN_SCALE", "RATE"},
    "EVENT": {"USED", "CONTEXTS", "LABELS", "DESCRIPTIONS", "SUBJECTS", "TIMES", "ICON_IDS", "GENERIC_FLAGS"},
    "TRIAL": {"ACTUAL_START_FIELD", "ACTUAL_END_FIELD"},
}
# Left out whole with the rotations, which a write does not write (no sample has a ROTATION group
# that describes none, which a write keeps).
LEFT_OUT = {"ROTATION"}


def kept_parameters(tree):
    """(group, name) -> parameter dictionary of every parameter an export takes from the metadata."""
    return {(group, name): entry for group, members in parameter_groups(tree).items()
            for name, entry in members["children"].items()
            if group not in LEFT_OUT and name not in REGENERATED.get(group, ())}


@pytest.mark.parametrize("name", SAMPLE_FILES)
def test_metadata_survives_an_export_and_an_import(tmp_path, name):
    acquisition = qvtPY.qvtReadAcquisition(str(SAMPLES / name))
    # Edits made from Python travel too.
    qvtPY.qvtAppendMetaData(acquisition, "CUSTOM", "MATRIX", info("Real", [[1.5, 2.5, 3.5], [4.5, 5.5, 6.5]]))
    # The file keeps texts of one parameter at one length: these need no padding.
    qvtPY.qvtAppendMetaData(acquisition, "CUSTOM", "NAMES", info("Char", ["left", "rght"]))
    qvtPY.qvtAppendMetaData(acquisition, "CUSTOM", "COUNT", info("Integer", [100, -128]))
    qvtPY.qvtSetMetaDataFormat(acquisition, "CUSTOM", "COUNT", "Byte")
    qvtPY.qvtSetMetaDataDimensions(acquisition, "CUSTOM", "COUNT", [0, 0, 0])
    before = kept_parameters(qvtPY.qvtGetMetaData(acquisition))

    written = tmp_path / name
    qvtPY.qvtWriteAcquisition(acquisition, str(written))
    after = kept_parameters(qvtPY.qvtGetMetaData(qvtPY.qvtReadAcquisition(str(written))))
    assert sorted(after) == sorted(before)
    for key, entry in before.items():
        assert_same_tree(after[key], entry)

    # The file itself, read independently, holds the edited parameters as they were set.
    reader = c3d_reader.C3DFile.open(written)
    custom = reader.parameters["CUSTOM"]
    assert (custom["MATRIX"].type_code, custom["MATRIX"].dims) == (4, (2, 3))
    np.testing.assert_array_equal(custom["MATRIX"].value, [[1.5, 2.5, 3.5], [4.5, 5.5, 6.5]])
    assert (custom["COUNT"].type_code, custom["COUNT"].value.tolist()) == (1, [100, -128, 0])
    assert (custom["NAMES"].dims, custom["NAMES"].value.tolist()) == ((4, 2), ["left", "rght"])
    for (group, parameter_name), entry in before.items():
        if group != "CUSTOM":
            check_against_reader(entry, reader.parameters[group][parameter_name])
