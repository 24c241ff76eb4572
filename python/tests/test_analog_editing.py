"""Writing and editing analog channels from Python: appending, the attribute setters,
relabelling, values, removal, counts, the samples-per-frame ratio and the resolution, on new
acquisitions and on the committed C3D samples (checked after an export with the independent
reader of testing/python)."""

import pathlib
import sys

import numpy as np
import pytest

import qvtPY

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "standins" / "c3d" / "tests" / "data"
sys.path.insert(0, str(ROOT / "testing" / "python"))
import c3d_reader  # noqa: E402

# Gain code to input range, as the C3D format documents ANALOG:GAIN.
GAIN_RANGES = {0: 0.0, 1: 10000.0, 2: 5000.0, 3: 2500.0, 4: 1250.0, 5: 1000.0}
DTYPE_MESSAGE = ("Given matrix should have type as float or double, maybe try casting your array "
                 "matrix.astype(np.float64) or matrix.astype(np.float32)")
APPEND_FORMS = (
    "qvtAppendAnalog(PyObject *&,PyObject *&,ostrana::data_store,std::string const &,PyObject *,std::string const &)",
    "qvtAppendAnalog(PyObject *&,PyObject *&,ostrana::data_store,std::string const &,PyObject *)",
)


def raises_exactly(exception, text, function, *args):
    with pytest.raises(exception) as raised:
        function(*args)
    assert type(raised.value) is exception
    assert str(raised.value) == text


def column(frames, start=0.0, dtype=np.float64):
    return (start + 0.25 * np.arange(frames, dtype=np.float64)).astype(dtype).reshape(frames, 1)


def new_acquisition(frames=20, ratio=2, labels=()):
    """A new acquisition of frames point frames, ratio analog samples per frame and one channel
    appended per label (values start at 10 * its index)."""
    acquisition = qvtPY.qvtNewAcquisition(0, frames, 0, ratio)
    for i, label in enumerate(labels):
        qvtPY.qvtAppendAnalog(acquisition, label, column(frames * ratio, 10.0 * i))
    return acquisition


def read_sample(name="sample01_Eb015pi.c3d"):
    return qvtPY.qvtReadAcquisition(str(SAMPLES / name))


def channel(acquisition, key):
    values, info = qvtPY.qvtGetAnalog(acquisition, key)
    return values, info


def snapshot(acquisition):
    """Everything the readers show of the analog channels, values as lists for comparison."""
    values, info = qvtPY.qvtGetAnalogs(acquisition)
    return ({name: exact(v) for name, v in values.items()}, info, exact(qvtPY.qvtGetAnalogsValues(acquisition)),
            qvtPY.qvtGetAnalogFrameNumber(acquisition))


def exact(values):
    """Values as something == compares bit for bit (NaN included), with their type and shape."""
    array = np.asarray(values)
    return array.dtype.str, array.shape, array.tobytes()


def assert_unchanged(acquisition, before):
    assert snapshot(acquisition) == before


@pytest.fixture(params=["new", "imported"])
def acquisition(request):
    """A new acquisition with the channels A (index 0) and B (index 1), or an imported sample."""
    if request.param == "new":
        return new_acquisition(labels=("A", "B"))
    return read_sample()


# --- appending -------------------------------------------------------------------------------

def test_an_appended_channel_takes_the_next_index_its_values_and_the_default_attributes(acquisition):
    frames = int(qvtPY.qvtGetAnalogFrameNumber(acquisition))
    count = int(qvtPY.qvtGetAnalogNumber(acquisition))
    values = column(frames, 3.0)
    result = qvtPY.qvtAppendAnalog(acquisition, "Appended", values, "a description")
    assert isinstance(result, list) and len(result) == 2
    assert snapshot(acquisition)[:2] == ({name: exact(v) for name, v in result[0].items()}, result[1])
    assert qvtPY.qvtGetAnalogNumber(acquisition) == count + 1
    got, info = channel(acquisition, count)
    np.testing.assert_array_equal(got, values[:, 0])
    assert got.dtype == np.float64
    expected_rate = qvtPY.qvtGetPointFrequency(acquisition) * qvtPY.qvtGetAnalogSampleNumberPerFrame(acquisition)
    assert info == {"label": "Appended", "units": "Unknown", "scale": 1.0, "offset": 0.0,
                    "description": "a description", "gain": 0.0, "frequency": expected_rate}
    np.testing.assert_array_equal(qvtPY.qvtGetAnalogsValues(acquisition)[:, count], values[:, 0])


def test_an_imported_channel_gets_the_point_rate_times_the_samples_per_frame():
    acquisition = read_sample()
    qvtPY.qvtAppendAnalog(acquisition, "Extra", column(int(qvtPY.qvtGetAnalogFrameNumber(acquisition))))
    # 50 Hz points with 4 analog samples per frame (the sample's README: 200 Hz analogs).
    assert channel(acquisition, "Extra")[1]["frequency"] == 200.0


def test_float32_values_are_taken_and_the_three_argument_form_has_no_description():
    acquisition = new_acquisition()
    values = column(40, 1.5, np.float32)
    qvtPY.qvtAppendAnalog(acquisition, "F", values)
    got, info = channel(acquisition, "F")
    np.testing.assert_array_equal(got, values[:, 0].astype(np.float64))
    assert info["description"] == "" and info["frequency"] == 0.0


@pytest.mark.parametrize("values, message", [
    (np.zeros(40), "Given matrix should have 2 dimensions, current has : 1"),
    ([0.0] * 40, "Given matrix should have 2 dimensions, current has : 1"),
    (np.zeros((40, 1, 1)), "Given matrix should have 2 dimensions, current has : 3"),
    (np.zeros((39, 1)), "Given matrix should have row number equals to the number of frames in the acquisition , "
                        "current has : 39"),
    (np.zeros((40, 2)), "Given matrix should have column number equals to the number of extracted points "
                        "multiplied by 1, current has : 2"),
    (np.zeros((40, 1), dtype=np.int32), DTYPE_MESSAGE),
    (np.zeros((40, 1), dtype=np.float16), DTYPE_MESSAGE),
    (np.zeros((40, 1), dtype=object), DTYPE_MESSAGE),
])
def test_a_refused_matrix_makes_no_channel(values, message):
    acquisition = new_acquisition(labels=("A",))
    before = snapshot(acquisition)
    raises_exactly(RuntimeError, message, qvtPY.qvtAppendAnalog, acquisition, "New", values)
    assert_unchanged(acquisition, before)


@pytest.mark.parametrize("label, message", [
    ("A", "You are trying to add a channel that already exists : 'A' already exists at given location"),
    ("x/y", "Invalid channel label : 'x/y', it cannot hold '/'"),
])
def test_a_taken_or_unusable_label_is_refused_and_changes_nothing(label, message):
    acquisition = new_acquisition(labels=("A",))
    before = snapshot(acquisition)
    raises_exactly(RuntimeError, message, qvtPY.qvtAppendAnalog, acquisition, label, column(40))
    assert_unchanged(acquisition, before)


def test_append_argument_errors():
    acquisition = new_acquisition()
    overload = ("Wrong number or type of arguments for overloaded function 'qvtAppendAnalog'.\n"
                "  Possible C/C++ prototypes are:\n" + "".join(f"    {form}\n" for form in APPEND_FORMS))
    raises_exactly(TypeError, "qvtAppendAnalog expected at most 4 arguments, got 5\nAdditional information:\n"
                   + overload, qvtPY.qvtAppendAnalog, acquisition, "A", column(40), "", "")
    raises_exactly(TypeError, overload, qvtPY.qvtAppendAnalog, acquisition, 1.5, column(40))
    assert qvtPY.qvtGetAnalogNumber(acquisition) == 0.0


def test_no_analog_group_is_named():
    raises_exactly(RuntimeError, "Impossible to retrieve group with path : 'Format/Data/AnalogsExport'",
                   qvtPY.qvtAppendAnalog, qvtPY.data_store(), "A", column(1))


# --- attribute setters -----------------------------------------------------------------------

@pytest.mark.parametrize("function, value, key, expected", [
    (qvtPY.qvtSetAnalogDescription, "left tibialis", "description", "left tibialis"),
    (qvtPY.qvtSetAnalogUnit, "mV", "units", "mV"),
    (qvtPY.qvtSetAnalogOffset, -7, "offset", -7.0),
    (qvtPY.qvtSetAnalogScale, 0.125, "scale", 0.125),
    (qvtPY.qvtSetAnalogGain, 5, "gain", GAIN_RANGES[5]),
    (qvtPY.qvtSetAnalogGain, 1, "gain", GAIN_RANGES[1]),
])
def test_setters_write_one_attribute_of_the_channel_by_index_or_label(acquisition, function, value, key, expected):
    count = int(qvtPY.qvtGetAnalogNumber(acquisition))
    before = [channel(acquisition, i)[1] for i in range(count)]
    for selector in (1, before[1]["label"]):
        result = function(acquisition, selector, value)
        assert isinstance(result, list) and len(result) == 2
        assert result[1] == qvtPY.qvtGetAnalogs(acquisition)[1]
        after = [channel(acquisition, i)[1] for i in range(count)]
        assert after == before[:1] + [dict(before[1], **{key: expected})] + before[2:]


@pytest.mark.parametrize("gain", [6, -1, 2**31 - 1])
def test_a_gain_outside_the_codes_is_refused_before_the_channel_is_looked_up(gain):
    message = "Unknown gain. Read the documentation of this fuction to know the possible values"
    raises_exactly(RuntimeError, message, qvtPY.qvtSetAnalogGain, new_acquisition(), 0, gain)
    raises_exactly(RuntimeError, message, qvtPY.qvtSetAnalogGain, new_acquisition(), "missing", gain)
    acquisition = new_acquisition(labels=("A",))
    raises_exactly(RuntimeError, message, qvtPY.qvtSetAnalogGain, acquisition, 0, gain)
    assert channel(acquisition, 0)[1]["gain"] == 0.0


@pytest.mark.parametrize("function, value", [
    (qvtPY.qvtSetAnalogDescription, "d"), (qvtPY.qvtSetAnalogUnit, "V"), (qvtPY.qvtSetAnalogOffset, 1),
    (qvtPY.qvtSetAnalogScale, 2.0), (qvtPY.qvtSetAnalogGain, 2), (qvtPY.qvtSetAnalogLabel, "Z"),
])
def test_a_missing_channel_is_named(function, value):
    acquisition = new_acquisition(labels=("A",))
    raises_exactly(RuntimeError, "Unable to find channel with given index :  '1'", function, acquisition, 1, value)
    raises_exactly(RuntimeError, "Unable to find channel with given label :  'B'", function, acquisition, "B", value)


# --- relabelling -----------------------------------------------------------------------------

@pytest.mark.parametrize("selector", [0, "A"])
def test_relabelling_moves_the_channel_with_its_attributes_and_float32_values(selector):
    acquisition = new_acquisition(labels=("A", "B"))
    qvtPY.qvtSetAnalogUnit(acquisition, "A", "mV")
    qvtPY.qvtSetAnalogDescription(acquisition, "A", "first")
    qvtPY.qvtSetAnalogGain(acquisition, "A", 3)
    qvtPY.qvtSetAnalogOffset(acquisition, "A", 12)
    qvtPY.qvtSetAnalogScale(acquisition, "A", 0.5)
    qvtPY.qvtSetAnalogValues(acquisition, "A", column(40, 1.0 / 3.0))
    old_values, old_info = channel(acquisition, 0)

    result = qvtPY.qvtSetAnalogLabel(acquisition, selector, "C")
    values, info = qvtPY.qvtGetAnalogs(acquisition)
    assert result[1] == info and list(values) == ["B", "C"]
    new_values, new_info = channel(acquisition, 0)
    assert new_info == dict(old_info, label="C")
    assert new_values.dtype == np.float32
    np.testing.assert_array_equal(new_values, old_values.astype(np.float32))
    assert channel(acquisition, "C")[1]["label"] == "C"
    raises_exactly(RuntimeError, "Unable to find channel with given label :  'A'", qvtPY.qvtGetAnalog, acquisition, "A")
    # The order is kept: C is still column 0.
    np.testing.assert_array_equal(qvtPY.qvtGetAnalogsValues(acquisition)[:, 0], old_values.astype(np.float32))


def test_relabelling_to_a_taken_name_is_refused_and_keeps_both_channels(acquisition):
    before = snapshot(acquisition)
    names = list(before[0])
    message = f"You are trying to relabel a channel with a label that already exists : '{names[1]}' already exists at given location"
    raises_exactly(RuntimeError, message, qvtPY.qvtSetAnalogLabel, acquisition, names[0], names[1])
    assert_unchanged(acquisition, before)


def test_relabelling_to_its_own_name_keeps_the_channel(acquisition):
    before = snapshot(acquisition)
    name = list(before[0])[0]
    result = qvtPY.qvtSetAnalogLabel(acquisition, name, name)
    assert result[1] == before[1]
    # Nothing was copied: the values keep their element type.
    assert_unchanged(acquisition, before)


def test_relabelling_refuses_a_name_that_cannot_be_a_channel_set():
    acquisition = new_acquisition(labels=("A",))
    before = snapshot(acquisition)
    raises_exactly(RuntimeError, "Invalid channel label : 'a/b', it cannot hold '/'",
                   qvtPY.qvtSetAnalogLabel, acquisition, "A", "a/b")
    raises_exactly(RuntimeError, "Impossible to create the channel ''", qvtPY.qvtSetAnalogLabel, acquisition, "A", "")
    assert_unchanged(acquisition, before)


# --- values ----------------------------------------------------------------------------------

def test_values_of_one_channel_by_index_or_label_go_to_that_channel(acquisition):
    frames = int(qvtPY.qvtGetAnalogFrameNumber(acquisition))
    label = channel(acquisition, 1)[1]["label"]
    others = np.delete(qvtPY.qvtGetAnalogsValues(acquisition), 1, axis=1)
    for selector, start in ((1, -5.0), (label, 7.0)):
        values = column(frames, start)
        assert qvtPY.qvtSetAnalogValues(acquisition, selector, values) is None
        np.testing.assert_array_equal(qvtPY.qvtGetAnalogsValues(acquisition)[:, 1], values[:, 0])
        np.testing.assert_array_equal(np.delete(qvtPY.qvtGetAnalogsValues(acquisition), 1, axis=1), others)


def test_values_of_all_channels_go_by_index_whatever_the_names():
    acquisition = new_acquisition(labels=("c", "a", "b"))
    matrix = np.arange(120, dtype=np.float32).reshape(40, 3)
    assert qvtPY.qvtSetAnalogsValues(acquisition, matrix) is None
    np.testing.assert_array_equal(channel(acquisition, "c")[0], matrix[:, 0])
    np.testing.assert_array_equal(channel(acquisition, "a")[0], matrix[:, 1])
    np.testing.assert_array_equal(qvtPY.qvtGetAnalogsValues(acquisition), matrix)
    # Any layout and byte order.
    swapped = np.asfortranarray(matrix[::-1].astype(">f8"))
    qvtPY.qvtSetAnalogsValues(acquisition, swapped)
    np.testing.assert_array_equal(qvtPY.qvtGetAnalogsValues(acquisition), matrix[::-1])


def test_values_of_all_imported_channels():
    acquisition = read_sample()
    frames, count = int(qvtPY.qvtGetAnalogFrameNumber(acquisition)), int(qvtPY.qvtGetAnalogNumber(acquisition))
    matrix = np.random.default_rng(3).normal(size=(frames, count))
    qvtPY.qvtSetAnalogsValues(acquisition, matrix)
    # Imported channels hold float32 values.
    np.testing.assert_array_equal(qvtPY.qvtGetAnalogsValues(acquisition), matrix.astype(np.float32))


@pytest.mark.parametrize("shape, dtype, message", [
    ((40, 2), np.float64, "Given matrix should have column number equals to the number of extracted points "
                          "multiplied by 1, current has : 2"),
    ((41, 3), np.float64, "Given matrix should have row number equals to the number of frames in the acquisition , "
                          "current has : 41"),
    ((40, 3), np.int64, DTYPE_MESSAGE),
])
def test_refused_matrices_change_no_values(shape, dtype, message):
    acquisition = new_acquisition(labels=("c", "a", "b"))
    before = snapshot(acquisition)
    raises_exactly(RuntimeError, message, qvtPY.qvtSetAnalogsValues, acquisition, np.ones(shape, dtype))
    one_column = (shape[0], 1) if shape[1] == 3 else shape
    raises_exactly(RuntimeError, message, qvtPY.qvtSetAnalogValues, acquisition, 0, np.ones(one_column, dtype))
    assert_unchanged(acquisition, before)


# --- removal and clearing --------------------------------------------------------------------

def test_removing_the_first_channel_closes_up_the_indices():
    acquisition = new_acquisition(labels=("A", "B"))
    b_values = channel(acquisition, 1)[0]
    values, info = qvtPY.qvtRemoveAnalog(acquisition, 0)
    assert list(values) == ["B"] and info["label"] == {"B": "B"}
    got, b_info = channel(acquisition, 0)
    assert b_info["label"] == "B"
    np.testing.assert_array_equal(got, b_values)
    qvtPY.qvtAppendAnalog(acquisition, "C", column(40))
    assert channel(acquisition, 1)[1]["label"] == "C"


def test_removing_the_last_channel_by_label_leaves_the_first_untouched():
    acquisition = new_acquisition(labels=("A", "B"))
    a_before = channel(acquisition, 0)
    values, info = qvtPY.qvtRemoveAnalog(acquisition, "B")
    assert list(values) == ["A"]
    got, a_info = channel(acquisition, 0)
    assert a_info == a_before[1]
    np.testing.assert_array_equal(got, a_before[0])


def test_removing_an_imported_channel_keeps_the_order_of_the_others():
    acquisition = read_sample()
    matrix = qvtPY.qvtGetAnalogsValues(acquisition)
    label = channel(acquisition, 3)[1]["label"]
    qvtPY.qvtRemoveAnalog(acquisition, label)
    np.testing.assert_array_equal(qvtPY.qvtGetAnalogsValues(acquisition), np.delete(matrix, 3, axis=1))
    raises_exactly(RuntimeError, f"Unable to find channel with given label :  '{label}'",
                   qvtPY.qvtRemoveAnalog, acquisition, label)


def test_clearing_keeps_the_group_and_its_frame_count(acquisition):
    frames = qvtPY.qvtGetAnalogFrameNumber(acquisition)
    assert qvtPY.qvtClearAnalogs(acquisition) is None
    assert qvtPY.qvtGetAnalogNumber(acquisition) == 0.0
    assert qvtPY.qvtGetAnalogs(acquisition) == [{}, {}]
    assert qvtPY.qvtGetAnalogFrameNumber(acquisition) == frames
    qvtPY.qvtSetAnalogSampleNumberPerFrame(acquisition, 3)
    assert qvtPY.qvtGetAnalogFrameNumber(acquisition) == 3 * qvtPY.qvtGetPointFrameNumber(acquisition)


# --- counts, ratio and resolution -------------------------------------------------------------

def test_growing_the_count_adds_unnamed_channels_and_shrinking_removes_the_last():
    acquisition = new_acquisition(labels=("A", "B"))
    assert qvtPY.qvtSetAnalogNumber(acquisition, 4) is None
    for index in (2, 3):
        values, info = channel(acquisition, index)
        assert info == {"label": f"unamed_{index}", "units": "Unknown", "scale": 1.0, "offset": 0.0,
                        "description": "", "gain": 0.0, "frequency": 0.0}
        assert np.isnan(values).all()
    qvtPY.qvtSetAnalogNumber(acquisition, 5)
    qvtPY.qvtSetAnalogNumber(acquisition, 3)
    assert sorted(qvtPY.qvtGetAnalogs(acquisition)[0]) == ["A", "B", "unamed_2"]
    before = snapshot(acquisition)
    assert qvtPY.qvtSetAnalogNumber(acquisition, 3) is None
    assert_unchanged(acquisition, before)
    # A count no file holds is refused, changing nothing.
    raises_exactly(RuntimeError, "Invalid number of analog channels: -1. The number must be from 0 to 65535, the "
                   "channels a C3D file can hold", qvtPY.qvtSetAnalogNumber, acquisition, -1)
    assert_unchanged(acquisition, before)


def test_the_ratio_sets_the_analog_frame_count_only_without_channels():
    acquisition = new_acquisition(frames=100, ratio=1)
    assert qvtPY.qvtSetAnalogSampleNumberPerFrame(acquisition, 10) is None
    assert (qvtPY.qvtGetAnalogSampleNumberPerFrame(acquisition), qvtPY.qvtGetAnalogFrameNumber(acquisition)) == \
        (10.0, 1000.0)
    qvtPY.qvtAppendAnalog(acquisition, "A", column(1000))
    raises_exactly(RuntimeError, "Impossible to modify of the number of analog samples per 3D frames when the "
                   "acquisition already contains analog channels.",
                   qvtPY.qvtSetAnalogSampleNumberPerFrame, acquisition, 4)
    raises_exactly(RuntimeError, "Ratio cannot be lower than 1", qvtPY.qvtSetAnalogSampleNumberPerFrame, acquisition, 0)
    assert (qvtPY.qvtGetAnalogSampleNumberPerFrame(acquisition), qvtPY.qvtGetAnalogFrameNumber(acquisition)) == \
        (10.0, 1000.0)


def test_the_resolution_takes_only_the_four_widths(acquisition):
    assert qvtPY.qvtSetAnalogResolution(acquisition, 16) is None
    assert qvtPY.qvtGetAnalogResolution(acquisition) == 16.0
    for bits in (10, 0, -16, 32):
        raises_exactly(RuntimeError, "Invalid analog resolution.", qvtPY.qvtSetAnalogResolution, acquisition, bits)
    for bits in (8, 12, 14):
        qvtPY.qvtSetAnalogResolution(acquisition, bits)
        assert qvtPY.qvtGetAnalogResolution(acquisition) == float(bits)
    raises_exactly(RuntimeError, "Impossible to retrieve group with path : 'Format/Metadata/ANALOG'",
                   qvtPY.qvtSetAnalogResolution, qvtPY.data_store(), 16)


# --- export ----------------------------------------------------------------------------------

def test_edited_analogs_come_back_from_an_export(tmp_path, acquisition):
    frames = int(qvtPY.qvtGetAnalogFrameNumber(acquisition))
    rng = np.random.default_rng(7)
    qvtPY.qvtSetAnalogValues(acquisition, 0, rng.normal(size=(frames, 1)))
    qvtPY.qvtSetAnalogLabel(acquisition, 1, "Renamed")
    qvtPY.qvtSetAnalogUnit(acquisition, "Renamed", "mV")
    qvtPY.qvtAppendAnalog(acquisition, "Added", rng.normal(size=(frames, 1)).astype(np.float32), "added channel")
    qvtPY.qvtRemoveAnalog(acquisition, 0)
    expected = qvtPY.qvtGetAnalogsValues(acquisition)
    labels = [channel(acquisition, i)[1]["label"] for i in range(expected.shape[1])]

    if qvtPY.qvtGetPointFrequency(acquisition) == 0.0:
        # A C3D file needs a rate; a new acquisition has none until it is set.
        try:
            qvtPY.qvtSetFrequency(acquisition, 50.0)
        except RuntimeError as error:
            if "is not available yet" in str(error):
                pytest.skip("setting the rate is not built yet")
            raise
    path = tmp_path / "edited.c3d"
    qvtPY.qvtWriteAcquisition(acquisition, str(path))
    reference = c3d_reader.C3DFile.open(str(path))
    assert reference.analog_labels == labels
    assert reference.analog_units[labels.index("Renamed")] == "mV"
    np.testing.assert_allclose(reference.analogs, expected, rtol=1e-6, atol=1e-6)

    back = qvtPY.qvtReadAcquisition(str(path))
    np.testing.assert_allclose(qvtPY.qvtGetAnalogsValues(back), expected, rtol=1e-6, atol=1e-6)
    assert channel(back, "Added")[1]["description"] == "added channel"


def test_channels_made_from_python_come_back_from_an_export(tmp_path):
    # An imported sample gives the rate a C3D file needs; its analogs are replaced by new ones.
    acquisition = read_sample("sample10_TYPE-2.c3d")
    qvtPY.qvtClearAnalogs(acquisition)
    qvtPY.qvtSetAnalogSampleNumberPerFrame(acquisition, 3)
    frames = int(qvtPY.qvtGetAnalogFrameNumber(acquisition))
    assert frames == 3 * 199
    rng = np.random.default_rng(11)
    qvtPY.qvtAppendAnalog(acquisition, "EMG1", rng.normal(size=(frames, 1)), "first")
    qvtPY.qvtSetAnalogNumber(acquisition, 3)
    # The unnamed channels take the group's rate, which follows the ratio.
    assert qvtPY.qvtGetAnalog(acquisition, 2)[1]["frequency"] == 180.0
    qvtPY.qvtSetAnalogsValues(acquisition, rng.normal(size=(frames, 3)).astype(np.float32))
    qvtPY.qvtSetAnalogLabel(acquisition, "unamed_1", "EMG2")
    qvtPY.qvtSetAnalogGain(acquisition, "EMG2", 2)
    expected = qvtPY.qvtGetAnalogsValues(acquisition)

    path = tmp_path / "made.c3d"
    qvtPY.qvtWriteAcquisition(acquisition, str(path))
    reference = c3d_reader.C3DFile.open(str(path))
    assert reference.analog_labels == ["EMG1", "EMG2", "unamed_2"]
    assert reference.parameters["ANALOG"]["RATE"].numbers()[0] == 180.0
    np.testing.assert_allclose(reference.analogs, expected, rtol=1e-6, atol=1e-6)
    back = qvtPY.qvtReadAcquisition(str(path))
    np.testing.assert_allclose(qvtPY.qvtGetAnalogsValues(back), expected, rtol=1e-6, atol=1e-6)
    assert qvtPY.qvtGetAnalog(back, "EMG2")[1]["gain"] == GAIN_RANGES[2]
    assert qvtPY.qvtGetAnalog(back, "EMG1")[1]["description"] == "first"


def test_a_file_without_analog_channels_takes_a_ratio_and_channels_that_come_back_from_an_export(tmp_path):
    # The file has no analog channel and 0 samples per frame in its header.
    acquisition = read_sample("ezc3dtf_Optotrak.c3d")
    assert (qvtPY.qvtGetAnalogNumber(acquisition), qvtPY.qvtGetPointFrameNumber(acquisition)) == (0.0, 29.0)
    qvtPY.qvtSetAnalogSampleNumberPerFrame(acquisition, 2)
    assert qvtPY.qvtGetAnalogFrameNumber(acquisition) == 58.0
    qvtPY.qvtAppendAnalog(acquisition, "EMG", np.ones((58, 1)))

    path = tmp_path / "with_emg.c3d"
    qvtPY.qvtWriteAcquisition(acquisition, str(path))
    back = qvtPY.qvtReadAcquisition(str(path))
    assert (qvtPY.qvtGetAnalogNumber(back), qvtPY.qvtGetAnalogSampleNumberPerFrame(back)) == (1.0, 2.0)
    values, info = channel(back, 0)
    assert info["label"] == "EMG" and values.shape == (58,) and (values == 1.0).all()
    assert info["frequency"] == 2 * qvtPY.qvtGetPointFrequency(back)


def test_analog_channels_without_samples_per_frame_are_not_written(tmp_path):
    # No reader takes a file of analog channels and no samples per frame: the write says why and
    # leaves no file.
    acquisition = read_sample("ezc3dtf_Optotrak.c3d")
    qvtPY.qvtSetAnalogNumber(acquisition, 1)
    with pytest.raises(RuntimeError, match="has 1 analog channels but no number of analog samples per point frame"):
        qvtPY.qvtWriteAcquisition(acquisition, str(tmp_path / "refused.c3d"))
    assert list(tmp_path.iterdir()) == []
