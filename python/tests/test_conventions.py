"""Calling conventions shared by every function of the module: argument conversion and its
messages, argument unpacking, overload dispatch, file paths and the data_store class."""

import os
import pathlib
import re
import sys

import numpy as np
import pytest

import _qvtPY
import qvtPY

ACQUISITION = "ostrana::data_store"


@pytest.fixture
def acquisition():
    return qvtPY.data_store()


def converts(function, *args):
    """Whether the arguments got through conversion: the function then ran its implementation,
    which either answered or raised its own RuntimeError (functions not built yet always do)."""
    try:
        function(*args)
    except RuntimeError:
        pass
    return True


def argument_error(function_name, number, type_name):
    return f"in method '{function_name}', argument {number} of type '{type_name}'"


def overload_error(function_name, *prototypes):
    listing = "".join(f"    {prototype}\n" for prototype in prototypes)
    return (f"Wrong number or type of arguments for overloaded function '{function_name}'.\n"
            f"  Possible C/C++ prototypes are:\n{listing}")


def raises_exactly(exception, text, function, *args):
    with pytest.raises(exception) as raised:
        function(*args)
    assert type(raised.value) is exception
    assert str(raised.value) == text


NEW_ACQUISITION_PROTOTYPES = ("qvtNewAcquisition()", "qvtNewAcquisition(int)", "qvtNewAcquisition(int,int)",
                              "qvtNewAcquisition(int,int,int)", "qvtNewAcquisition(int,int,int,int)")


class TestAcquisitionArguments:
    def test_none_is_a_null_reference_and_other_objects_a_type_error(self):
        raises_exactly(ValueError, "invalid null reference " + argument_error("qvtGetPointFrequency", 1, ACQUISITION),
                       qvtPY.qvtGetPointFrequency, None)
        raises_exactly(TypeError, argument_error("qvtGetPointFrequency", 1, ACQUISITION), qvtPY.qvtGetPointFrequency, 42)
        raises_exactly(ValueError, "invalid null reference " + argument_error("qvtCloseAcquisition", 1, ACQUISITION),
                       qvtPY.qvtCloseAcquisition, None)

    def test_output_parameters_are_counted_in_the_argument_number(self):
        raises_exactly(TypeError, argument_error("qvtGetEvents", 3, ACQUISITION), qvtPY.qvtGetEvents, 42)
        raises_exactly(TypeError, argument_error("qvtGetEventsValues", 5, ACQUISITION), qvtPY.qvtGetEventsValues, 42)
        raises_exactly(TypeError, argument_error("qvtSetPointNumber", 4, "int"),
                       qvtPY.qvtSetPointNumber, qvtPY.data_store(), "3")

    def test_proxies_and_bare_handles_are_accepted(self, acquisition):
        assert converts(qvtPY.qvtGetPointFrequency, acquisition)
        assert converts(qvtPY.qvtGetPointFrequency, _qvtPY.new_data_store())


class TestNumberArguments:
    def test_int_takes_ints_and_bools_within_32_bits(self, acquisition):
        class Count(int):
            pass

        for value in (True, 7, -2**31, 2**31 - 1, Count(3)):
            assert converts(qvtPY.qvtSetAnalogNumber, acquisition, value)
        for value in (2**31, -2**31 - 1):
            raises_exactly(OverflowError, argument_error("qvtSetAnalogNumber", 2, "int"),
                           qvtPY.qvtSetAnalogNumber, acquisition, value)
        for value in (1.0, "1", None):
            raises_exactly(TypeError, argument_error("qvtSetAnalogNumber", 2, "int"),
                           qvtPY.qvtSetAnalogNumber, acquisition, value)

    def test_float_takes_numbers_in_single_precision_range(self, acquisition):
        for value in (5, 2.5, 3.4028234663852886e38, float("inf"), float("-inf"), float("nan")):
            assert converts(qvtPY.qvtSetEventTime, acquisition, 0, value)
        for value in (1e39, -1e39):
            raises_exactly(OverflowError, argument_error("qvtSetEventTime", 5, "float"),
                           qvtPY.qvtSetEventTime, acquisition, 0, value)
        raises_exactly(TypeError, argument_error("qvtSetEventTime", 5, "float"), qvtPY.qvtSetEventTime, acquisition, 0, "1")

    def test_double_takes_floats_and_ints_a_double_can_hold(self, acquisition):
        for value in (5, 2.5, 10**300):
            assert converts(qvtPY.qvtSetFrequency, acquisition, value)
        raises_exactly(OverflowError, argument_error("qvtSetFrequency", 2, "double"),
                       qvtPY.qvtSetFrequency, acquisition, 10**400)
        for value in ("1", None):
            raises_exactly(TypeError, argument_error("qvtSetFrequency", 2, "double"), qvtPY.qvtSetFrequency, acquisition, value)

    def test_an_overload_chosen_by_the_number_kind_reports_the_range_itself(self, acquisition):
        raises_exactly(OverflowError, argument_error("qvtSetAnalogScale", 5, "float"),
                       qvtPY.qvtSetAnalogScale, acquisition, 0, 1e39)
        raises_exactly(OverflowError, argument_error("qvtGetGroundReactionWrenches", 2, "double"),
                       qvtPY.qvtGetGroundReactionWrenches, acquisition, 10**400)


class Index:
    """An integer as NumPy and other libraries hand them: anything with __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class TestIntegerObjects:
    THREES = {"int64": np.int64(3), "int32": np.int32(3), "uint8": np.uint8(3), "argmax": np.argmax([0, 1, 2, 9]),
              "where": np.where([0, 0, 0, 1])[0][0], "__index__": Index(3)}

    @pytest.mark.parametrize("count", THREES.values(), ids=THREES.keys())
    def test_objects_with_index_are_ints(self, count):
        acquisition = qvtPY.qvtNewAcquisition(count, np.int64(6))
        assert qvtPY.qvtGetPointNumber(acquisition) == 3.0 and qvtPY.qvtGetPointFrameNumber(acquisition) == 6.0
        qvtPY.qvtSetAnalogNumber(acquisition, count)
        assert qvtPY.qvtGetAnalogNumber(acquisition) == 3.0
        # The index form of an overloaded function.
        last = Index(2) if isinstance(count, Index) else count - 1
        assert qvtPY.qvtGetPoint(acquisition, last)[1]["label"] == "unamed_2"
        assert qvtPY.qvtGetAnalog(acquisition, last)[1]["label"] == "unamed_2"

    @pytest.mark.parametrize("value", (np.int64(2**31), np.uint64(2**64 - 1), np.int64(-2**31 - 1), Index(2**40)),
                             ids=repr)
    def test_an_integer_object_out_of_range_overflows_naming_the_argument(self, acquisition, value):
        raises_exactly(OverflowError, argument_error("qvtSetAnalogNumber", 2, "int"),
                       qvtPY.qvtSetAnalogNumber, acquisition, value)

    @pytest.mark.parametrize("name, args, number", [
        ("qvtNewAcquisition", (2**31,), 1),
        ("qvtNewAcquisition", (1, np.int64(-2**40)), 2),
        ("qvtGetPoint", ("acquisition", 2**31), 4),
        ("qvtGetAnalog", ("acquisition", np.uint64(2**63)), 4),
        ("qvtSetFirstFrame", ("acquisition", 1, 2**31), 3),
        ("qvtSetAnalogGain", ("acquisition", "A", 2**32), 5),
        ("qvtGetForcePlatformWrenches", ("acquisition", -2**31 - 1), 2),
    ])
    def test_an_overloaded_function_reports_the_argument_out_of_range_not_its_prototypes(self, acquisition, name,
                                                                                          args, number):
        args = tuple(acquisition if arg == "acquisition" else arg for arg in args)
        raises_exactly(OverflowError, argument_error(name, number, "int"), getattr(qvtPY, name), *args)

    def test_floats_texts_and_arrays_are_no_ints(self, acquisition):
        for value in (np.float64(1.0), np.float32(1.0), 1.0, "1", np.zeros((1, 3), dtype=np.int64), np.array([1]),
                      np.array(1.0)):
            raises_exactly(TypeError, argument_error("qvtSetAnalogNumber", 2, "int"),
                           qvtPY.qvtSetAnalogNumber, acquisition, value)
        raises_exactly(TypeError, argument_error("qvtSetFrequency", 2, "double"),
                       qvtPY.qvtSetFrequency, acquisition, np.zeros((1, 3)))
        # An array of one integer and no dimension is that integer.
        assert converts(qvtPY.qvtSetAnalogNumber, acquisition, np.array(0))
        raises_exactly(TypeError, overload_error("qvtGetPoint", *POINT_FORMS), qvtPY.qvtGetPoint, acquisition,
                       np.array([1]))

    def test_what_index_raises_reaches_the_caller(self, acquisition):
        class Broken:
            def __index__(self):
                raise ValueError("no index today")

        with pytest.raises(ValueError, match="^no index today$"):
            qvtPY.qvtSetAnalogNumber(acquisition, Broken())
        with pytest.raises(ValueError, match="^no index today$"):
            qvtPY.qvtGetPoint(acquisition, Broken())

    def test_number_parameters_take_numpy_integers_and_floats(self):
        acquisition = qvtPY.qvtNewAcquisition(1, 10)
        qvtPY.qvtSetFrequency(acquisition, np.int64(120))
        assert qvtPY.qvtGetPointFrequency(acquisition) == 120.0
        qvtPY.qvtAppendEvent(acquisition, "Foot Strike", np.float32(0.25), "Left")
        qvtPY.qvtAppendEvent(acquisition, "Foot Strike", np.int16(1), "Left")
        values = qvtPY.qvtGetEvents(acquisition)[0]["LeftFoot Strike"]
        assert values.tolist() == [0.25, 1.0]
        raises_exactly(OverflowError, argument_error("qvtSetAnalogScale", 5, "float"),
                       qvtPY.qvtSetAnalogScale, acquisition, 0, np.float64(1e39))
        raises_exactly(OverflowError, argument_error("qvtSetFrequency", 2, "double"),
                       qvtPY.qvtSetFrequency, acquisition, Index(10**400))
        raises_exactly(TypeError, argument_error("qvtSetFrequency", 2, "double"),
                       qvtPY.qvtSetFrequency, acquisition, np.complex128(1))


class TestTextArguments:
    def test_only_str_converts_and_none_is_a_null_reference(self, acquisition):
        assert converts(qvtPY.qvtGetPointsUnit, acquisition, "marker")
        raises_exactly(ValueError, "invalid null reference " + argument_error("qvtGetPointsUnit", 2, "std::string const &"),
                       qvtPY.qvtGetPointsUnit, acquisition, None)
        for value in (b"marker", 42):
            raises_exactly(TypeError, argument_error("qvtGetPointsUnit", 2, "std::string const &"),
                           qvtPY.qvtGetPointsUnit, acquisition, value)
        # The form the module gives a byte of no UTF-8 sequence in is a text too.
        assert qvtPY.qvtGetPointsUnit(acquisition, "\udcff") == ""

    def test_none_chooses_the_label_form_of_an_overload_and_fails_there(self, acquisition):
        raises_exactly(ValueError, "invalid null reference " + argument_error("qvtGetPoint", 4, "std::string const &"),
                       qvtPY.qvtGetPoint, acquisition, None)

    def test_object_parameters_take_anything(self, acquisition):
        assert converts(qvtPY.qvtSetAnalogsValues, acquisition, object())


class TestPathArguments:
    NOT_A_STR = "Invalid call! The given path is not a str, maybe try to explicitly convert your object to one."
    SAMPLE = pathlib.Path(__file__).resolve().parents[2] / "standins" / "c3d" / "tests" / "data" / "sample10_TYPE-2.c3d"

    class BytesPath:
        """A path object whose file-system form is bytes."""

        def __init__(self, path):
            self.path = path

        def __fspath__(self):
            return os.fsencode(self.path)

    def test_a_path_is_a_str_or_a_path_object(self, tmp_path):
        for path in (str(self.SAMPLE), self.SAMPLE, self.BytesPath(self.SAMPLE)):
            acquisition = qvtPY.qvtReadAcquisition(path)
            assert qvtPY.qvtGetPointNumber(acquisition) == 13.0
        for target in (tmp_path / "path.c3d", self.BytesPath(tmp_path / "bytes.c3d")):
            qvtPY.qvtWriteAcquisition(acquisition, target)
        assert sorted(path.name for path in tmp_path.iterdir()) == ["bytes.c3d", "path.c3d"]
        assert qvtPY.qvtGetPointNumber(qvtPY.qvtReadAcquisition(tmp_path / "path.c3d")) == 13.0

    def test_other_objects_and_bytes_are_no_paths(self, acquisition):
        class NotAPath:
            def __fspath__(self):
                return 42

        for path in (42, None, b"file.c3d", NotAPath()):
            raises_exactly(TypeError, self.NOT_A_STR, qvtPY.qvtReadAcquisition, path)
            raises_exactly(TypeError, self.NOT_A_STR, qvtPY.qvtWriteAcquisition, acquisition, path)

    def test_what_fspath_raises_reaches_the_caller(self):
        class Broken:
            def __fspath__(self):
                raise OSError("no path today")

        with pytest.raises(OSError, match="^no path today$"):
            qvtPY.qvtReadAcquisition(Broken())

    def test_the_acquisition_is_converted_before_the_path(self):
        raises_exactly(ValueError, "invalid null reference " + argument_error("qvtWriteAcquisition", 1, ACQUISITION),
                       qvtPY.qvtWriteAcquisition, None, 42)

    def test_a_path_holding_a_nul_byte_is_refused_naming_the_argument(self, tmp_path, monkeypatch):
        # The system would take the path as cut at the NUL byte: "victim" instead of
        # "victim\0.c3d", past the checks made on the whole text.
        monkeypatch.chdir(tmp_path)
        acquisition = qvtPY.qvtReadAcquisition(self.SAMPLE)
        victim = tmp_path / "victim"
        victim.write_bytes(b"kept")
        (tmp_path / "nul").write_bytes(self.SAMPLE.read_bytes())
        path_type = "std::filesystem::path const &"
        for path in ("victim\0.c3d", str(tmp_path / "victim\0.c3d"), self.BytesPath("victim\0.c3d")):
            raises_exactly(ValueError, argument_error("qvtWriteAcquisition", 2, path_type) + ": embedded null byte",
                           qvtPY.qvtWriteAcquisition, acquisition, path)
        for path in ("nul\0zzz.c3d", self.BytesPath("nul\0zzz.c3d")):
            raises_exactly(ValueError, argument_error("qvtReadAcquisition", 1, path_type) + ": embedded null byte",
                           qvtPY.qvtReadAcquisition, path)
        assert victim.read_bytes() == b"kept"
        assert sorted(entry.name for entry in tmp_path.iterdir()) == ["nul", "victim"]

    def test_a_str_utf8_cannot_encode_raises_the_encoding_error(self):
        with pytest.raises(UnicodeEncodeError):
            qvtPY.qvtReadAcquisition("\udcff.c3d")


class TestUnpacking:
    def test_fixed_argument_lists_name_the_exact_count(self, acquisition):
        raises_exactly(TypeError, "qvtSetAnalogNumber expected 2 arguments, got 1", qvtPY.qvtSetAnalogNumber, acquisition)
        raises_exactly(TypeError, "qvtSetAnalogNumber expected 2 arguments, got 3",
                       qvtPY.qvtSetAnalogNumber, acquisition, 1, 2)
        raises_exactly(TypeError, "qvtGetPointsUnit expected 2 arguments, got 0", qvtPY.qvtGetPointsUnit)

    def test_too_many_arguments_for_an_overloaded_function_add_the_prototypes(self, acquisition):
        raises_exactly(TypeError, "qvtNewAcquisition expected at most 4 arguments, got 5\nAdditional information:\n"
                       + overload_error("qvtNewAcquisition", *NEW_ACQUISITION_PROTOTYPES),
                       qvtPY.qvtNewAcquisition, 1, 2, 3, 4, 5)
        with pytest.raises(TypeError, match=r"^qvtAppendEvent expected at most 7 arguments, got 8\nAdditional information:\n"):
            qvtPY.qvtAppendEvent(acquisition, "Foot Strike", 1.0, "Left", "", "", 1, 2)


ANALOG_FORMS = ("qvtGetAnalog(PyObject *&,PyObject *&,ostrana::data_store,int)",
                "qvtGetAnalog(PyObject *&,PyObject *&,ostrana::data_store,std::string const &)")
POINT_FORMS = ("qvtGetPoint(PyObject *&,PyObject *&,ostrana::data_store,int)",
               "qvtGetPoint(PyObject *&,PyObject *&,ostrana::data_store,std::string const &)")


@pytest.mark.parametrize("name, args, prototypes", [
    ("qvtNewAcquisition", ("x",), NEW_ACQUISITION_PROTOTYPES),
    ("qvtGetPoint", ("acquisition", 1.5), POINT_FORMS),
    ("qvtGetPoint", ("acquisition",), POINT_FORMS),
    ("qvtGetAnalog", ("acquisition", []), ANALOG_FORMS),
    ("qvtGetAnalog", (None, 1), ANALOG_FORMS),
    ("qvtSetFrameNumber", ("acquisition", "10"),
     ("qvtSetFrameNumber(ostrana::data_store,int)", "qvtSetFrameNumber(ostrana::data_store,int,int)")),
    ("qvtSetFirstFrame", ("acquisition", 1, 2.0),
     ("qvtSetFirstFrame(ostrana::data_store,int)", "qvtSetFirstFrame(ostrana::data_store,int,int)")),
    ("qvtGetForcePlatformWrenches", ("acquisition", "x"),
     ("qvtGetForcePlatformWrenches(ostrana::data_store,int)", "qvtGetForcePlatformWrenches(ostrana::data_store)")),
    ("qvtGetGroundReactionWrenches", ("acquisition", "x"),
     ("qvtGetGroundReactionWrenches(ostrana::data_store,double const &)",
      "qvtGetGroundReactionWrenches(ostrana::data_store)")),
    ("qvtRemoveAnalysisParameter", ("acquisition", "name"),
     ("qvtRemoveAnalysisParameter(PyObject *&,PyObject *&,ostrana::data_store,int)",
      "qvtRemoveAnalysisParameter(PyObject *&,PyObject *&,ostrana::data_store,std::string const &,std::string const &)")),
    ("qvtMetaDataInfo", ("Real", [1.0], "2"),
     ("qvtMetaDataInfo(std::string const &,PyObject *,int)", "qvtMetaDataInfo(std::string const &,PyObject *)")),
])
def test_a_call_no_overload_fits_lists_the_prototypes_in_declaration_order(acquisition, name, args, prototypes):
    args = tuple(acquisition if arg == "acquisition" else arg for arg in args)
    raises_exactly(TypeError, overload_error(name, *prototypes), getattr(qvtPY, name), *args)


@pytest.mark.parametrize("name, args", [
    ("qvtNewAcquisition", ()),
    ("qvtNewAcquisition", (True,)),
    ("qvtNewAcquisition", (1, 2, 3, 4)),
    ("qvtGetPoint", ("acquisition", 1)),
    ("qvtGetPoint", ("acquisition", "LASI")),
    ("qvtAppendEvent", ("acquisition", "Foot Strike", 1, "Left")),
    ("qvtAppendEvent", ("acquisition", "Foot Strike", 1.5, "Left", "Subject", "Description", 1)),
    ("qvtAppendAnalog", ("acquisition", "EMG1", object())),
    ("qvtAppendAnalog", ("acquisition", "EMG1", object(), "Description")),
    ("qvtSetMetaDataValue", ("acquisition", "POINT", [1.0])),
    ("qvtSetMetaDataValue", ("acquisition", "POINT", "RATE", [1.0])),
])
def test_a_call_that_fits_an_overload_gets_through_conversion(acquisition, name, args):
    args = tuple(acquisition if arg == "acquisition" else arg for arg in args)
    assert converts(getattr(qvtPY, name), *args)


class TestDataStoreClass:
    def test_a_proxy_holds_its_own_handle_and_a_new_bare_handle_is_no_proxy(self):
        store = qvtPY.data_store()
        assert re.fullmatch(r"<Swig Object of type 'ostrana::data_store \*' at 0x[0-9a-f]+>", repr(store.this))
        assert store.thisown
        bare = _qvtPY.new_data_store()
        assert type(bare).__name__ == "SwigPyObject" and bare.own()

    def test_deleting_destroys_an_owned_handle_and_none_is_ignored(self):
        assert _qvtPY.delete_data_store(None) is None
        bare = _qvtPY.new_data_store()
        assert _qvtPY.delete_data_store(bare) is None
        assert not bare.own()
        raises_exactly(TypeError, argument_error("delete_data_store", 1, "ostrana::data_store *"),
                       _qvtPY.delete_data_store, 42)

    def test_registering_takes_one_class_also_inside_a_tuple(self):
        assert _qvtPY.data_store_swigregister((qvtPY.data_store,)) is None
        raises_exactly(TypeError, "swigregister expected 1 arguments, got 2",
                       _qvtPY.data_store_swigregister, (qvtPY.data_store, qvtPY.data_store))

    def test_a_second_handle_attached_to_a_proxy_is_chained_behind_the_first(self):
        store = qvtPY.data_store()
        first = store.this
        assert _qvtPY.data_store_swiginit(store, _qvtPY.new_data_store()) is None
        assert store.this is first
        assert re.fullmatch(r"<Swig Object of type 'ostrana::data_store \*' at 0x[0-9a-f]+>", repr(first.next()))
        raises_exactly(TypeError, "swiginit expected 2 arguments, got 1", _qvtPY.data_store_swiginit, store)

    def test_the_instance_method_maker_wraps_a_function(self):
        method = _qvtPY.SWIG_PyInstanceMethod_New(len)
        assert type(method).__name__ == "instancemethod"
        assert method.__func__ is len

    def test_type_information_is_shared_through_the_runtime_capsule(self):
        capsule = sys.modules["swig_runtime_data4"].type_pointer_capsule
        assert type(capsule).__name__ == "PyCapsule"


def test_the_version_is_the_applications_and_takes_no_argument():
    assert qvtPY.qvtGetVersion() == "2025.3.2"
    with pytest.raises(TypeError, match=re.escape("qvtGetVersion() takes no arguments (1 given)")):
        qvtPY.qvtGetVersion(1)


def test_released_stores_and_json_values_leave_nothing_of_the_module_behind(fresh_python):
    from conftest import module_leaks

    result = fresh_python.run("""
        import qvtPY, _qvtPY
        for _ in range(3):
            store = qvtPY.data_store()
            bare = _qvtPY.new_data_store()
            value = qvtPY.pembrix_to_json({"a": [1, 2.5, "x"], "b": None})
            del store, bare, value
        _qvtPY.delete_data_store(_qvtPY.new_data_store())
        """, leak_check=True)

    assert "swig/python detected a memory leak" not in result.stdout
    assert module_leaks(result.stderr) == []
