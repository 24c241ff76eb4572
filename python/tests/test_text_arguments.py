"""Text arguments: a name the module hands out, bytes of no UTF-8 sequence included, is taken back
as it was given and reaches the stored bytes; a text no acquisition can hold (a NUL, a character
that stands for no byte) is refused naming the argument, before anything changes."""

import pathlib

import numpy as np
import pytest

import qvtPY

SAMPLES = pathlib.Path(__file__).resolve().parents[2] / "standins" / "c3d" / "tests" / "data"
# POINT:LABELS of this sample holds "A22:RKNE" once; its fifth byte becomes 0xFF.
SAMPLE = SAMPLES / "sample03_gait-pig.c3d"
KNEE = "A22:\udcffKNE"


@pytest.fixture
def byte_label_file(tmp_path):
    data = SAMPLE.read_bytes()
    assert data.count(b"A22:RKNE") == 1
    path = tmp_path / "byte_label.c3d"
    path.write_bytes(data.replace(b"A22:RKNE", b"A22:\xffKNE"))
    return path


def argument_error(function_name, number):
    return f"in method '{function_name}', argument {number} of type 'std::string const &'"


def refuses(message, function, *args):
    with pytest.raises(RuntimeError) as raised:
        function(*args)
    assert type(raised.value) is RuntimeError and str(raised.value) == message


def test_a_label_read_with_a_byte_of_no_utf8_sequence_is_taken_back_by_every_function(byte_label_file, tmp_path):
    acquisition = qvtPY.qvtReadAcquisition(byte_label_file)
    markers = qvtPY.qvtGetMarkers(acquisition)[0]
    assert KNEE in markers
    values, info = qvtPY.qvtGetPoint(acquisition, KNEE)
    np.testing.assert_array_equal(values, markers[KNEE])
    assert info["label"] == KNEE
    qvtPY.qvtSetPointDescription(acquisition, KNEE, "right knee")
    qvtPY.qvtSetPointValues(acquisition, KNEE, np.zeros(values.shape))
    assert qvtPY.qvtGetPoints(acquisition)[1]["description"][KNEE] == "right knee"
    np.testing.assert_array_equal(qvtPY.qvtGetPoint(acquisition, KNEE)[0], 0.0)
    # Written, the label keeps its byte: read back, it has the same name.
    target = tmp_path / "again.c3d"
    qvtPY.qvtWriteAcquisition(acquisition, target)
    assert b"A22:\xffKNE" in target.read_bytes()
    again = qvtPY.qvtReadAcquisition(target)
    np.testing.assert_array_equal(qvtPY.qvtGetPoint(again, KNEE)[0], 0.0)
    number = qvtPY.qvtGetPointNumber(acquisition)
    result = qvtPY.qvtRemovePoint(acquisition, KNEE)
    assert KNEE not in result[0] and qvtPY.qvtGetPointNumber(acquisition) == number - 1


def test_a_new_name_with_such_a_byte_is_stored_as_that_byte_and_found_again(tmp_path):
    acquisition = qvtPY.qvtNewAcquisition(1, 10)
    qvtPY.qvtSetFrequency(acquisition, 100)
    qvtPY.qvtSetPointLabel(acquisition, 0, "LKNE\udce9")
    qvtPY.qvtAppendAnalog(acquisition, "EMG\udcff", np.ones((10, 1)), "desc\udc80")
    qvtPY.qvtSetAnalogUnit(acquisition, "EMG\udcff", "\udcb5V")
    qvtPY.qvtAppendEvent(acquisition, "Heel\udcff", 0.05, "Left")
    qvtPY.qvtAppendMetaData(acquisition, "GR\udcffUP", "P", {"format": "Integer", "values": 1})
    assert qvtPY.qvtGetPoint(acquisition, "LKNE\udce9")[1]["label"] == "LKNE\udce9"
    assert qvtPY.qvtGetAnalog(acquisition, "EMG\udcff")[1]["units"] == "\udcb5V"
    assert list(qvtPY.qvtGetEvents(acquisition)[0]) == ["LeftHeel\udcff"]
    assert qvtPY.qvtGetMetaData(acquisition, "GR\udcffUP", "P")["info"]["values"] == 1
    target = tmp_path / "bytes.c3d"
    qvtPY.qvtWriteAcquisition(acquisition, target)
    data = target.read_bytes()
    assert b"LKNE\xe9" in data and b"EMG\xff" in data and b"\xb5V" in data
    again = qvtPY.qvtReadAcquisition(target)
    assert qvtPY.qvtGetAnalog(again, "EMG\udcff")[1]["units"].rstrip() == "\udcb5V"


@pytest.mark.parametrize("function, args, number, text", [
    # Overloaded functions: the form is chosen by the argument's type, the text refused there.
    ("qvtGetPoint", ("acquisition", "L\ud800KNE"), 4, "L\\ud800KNE"),
    ("qvtRemovePoint", ("acquisition", "\udc7f"), 4, "\\udc7f"),
    # Characters UTF-8 encodes stay as they are.
    ("qvtSetAnalogUnit", ("acquisition", 0, "\U0001F600\udfff"), 5, "\U0001F600\\udfff"),
    ("qvtGetPointsUnit", ("acquisition", "marker\ud83d"), 2, "marker\\ud83d"),
])
def test_a_character_that_stands_for_no_byte_is_refused_naming_the_argument(function, args, number, text):
    acquisition = qvtPY.qvtNewAcquisition(1, 10, 1)
    args = tuple(acquisition if arg == "acquisition" else arg for arg in args)
    refuses(f"{argument_error(function, number)}: the text '{text}' holds a character that stands for no byte (a "
            "lone surrogate other than '\\udc80' to '\\udcff', the bytes of no UTF-8 sequence)",
            getattr(qvtPY, function), *args)
    assert qvtPY.qvtGetPointNumber(acquisition) == 1.0 and qvtPY.qvtGetAnalogNumber(acquisition) == 1.0


def nul_error(function, number, text):
    return f"{argument_error(function, number)}: the text '{text}' holds a NUL character, which no text of an " \
           "acquisition can hold"


def test_a_nul_in_any_text_is_refused_naming_the_argument_and_nothing_changes():
    acquisition = qvtPY.qvtNewAcquisition(1, 10)
    qvtPY.qvtSetFrequency(acquisition, 100)
    qvtPY.qvtAppendEvent(acquisition, "Heel", 0.05, "Left")
    points, events = qvtPY.qvtGetPoints(acquisition), qvtPY.qvtGetEvents(acquisition)
    metadata = set(qvtPY.qvtGetMetaData(acquisition)["children"])
    column = np.ones((10, 1))
    cases = [
        (nul_error("qvtAppendAnalog", 4, "a\\0b"), qvtPY.qvtAppendAnalog, acquisition, "a\0b", column),
        (nul_error("qvtAppendAnalog", 6, "desc\\0"), qvtPY.qvtAppendAnalog, acquisition, "a", column, "desc\0"),
        (nul_error("qvtAppendEvent", 4, "He\\0el"), qvtPY.qvtAppendEvent, acquisition, "He\0el", 1.0, "Left"),
        (nul_error("qvtAppendEvent", 6, "\\0Left"), qvtPY.qvtAppendEvent, acquisition, "Heel", 1.0, "\0Left"),
        (nul_error("qvtAppendEvent", 7, "s\\0"), qvtPY.qvtAppendEvent, acquisition, "Heel", 1.0, "Left", "s\0"),
        (nul_error("qvtAppendMetaData", 2, "G\\0X"), qvtPY.qvtAppendMetaData, acquisition, "G\0X", "P",
         {"format": "Integer", "values": 1}),
        (nul_error("qvtAppendMetaData", 3, "P\\0\\0"), qvtPY.qvtAppendMetaData, acquisition, "G", "P\0\0",
         {"format": "Integer", "values": 1}),
        (nul_error("qvtAppendPoint", 5, "a\\0b"), qvtPY.qvtAppendPoint, acquisition, "angle", "a\0b",
         np.ones((10, 3))),
        (nul_error("qvtSetPointDescription", 5, "d\\0"), qvtPY.qvtSetPointDescription, acquisition, 0, "d\0"),
        (nul_error("qvtSetEventDescription", 5, "d\\0"), qvtPY.qvtSetEventDescription, acquisition, "LeftHeel",
         "d\0"),
        (nul_error("qvtSetPointsUnit", 3, "m\\0m"), qvtPY.qvtSetPointsUnit, acquisition, "marker", "m\0m"),
        # Bytes of no UTF-8 sequence are shown as escapes beside the NUL.
        (nul_error("qvtGetPoint", 4, "\\xff\\0"), qvtPY.qvtGetPoint, acquisition, "\udcff\0"),
    ]
    for message, function, *args in cases:
        refuses(message, function, *args)
    assert qvtPY.qvtGetAnalogNumber(acquisition) == 0.0
    np.testing.assert_equal(qvtPY.qvtGetPoints(acquisition), points)
    np.testing.assert_equal(qvtPY.qvtGetEvents(acquisition), events)
    assert set(qvtPY.qvtGetMetaData(acquisition)["children"]) == metadata


def test_metadata_texts_are_taken_back_as_they_were_handed_out(byte_label_file, tmp_path):
    # POINT:LABELS holds the byte as the channel's label does: the list read is given back with
    # another label changed, and the write keeps the byte.
    acquisition = qvtPY.qvtReadAcquisition(byte_label_file)
    labels = list(qvtPY.qvtGetMetaData(acquisition, "POINT", "LABELS")["info"]["values"])
    at = [label.strip() for label in labels].index(KNEE)
    labels[at - 1] = "OTHER"
    qvtPY.qvtSetMetaDataValue(acquisition, "POINT", "LABELS", labels)
    assert list(qvtPY.qvtGetMetaData(acquisition, "POINT", "LABELS")["info"]["values"]) == labels
    qvtPY.qvtAppendMetaData(acquisition, "EXTRA", "NAMES", qvtPY.qvtMetaDataInfo("Char", [KNEE, "b\udc80"]))
    qvtPY.qvtAppendMetaData(acquisition, "EXTRA", "NAME", {"format": "Char", "values": KNEE})
    assert qvtPY.qvtGetMetaData(acquisition, "EXTRA", "NAME")["info"]["values"] == KNEE
    target = tmp_path / "again.c3d"
    qvtPY.qvtWriteAcquisition(acquisition, target)
    again = qvtPY.qvtReadAcquisition(target)
    names = qvtPY.qvtGetMetaData(again, "EXTRA", "NAMES")["info"]["values"]
    assert [name.strip() for name in names] == [KNEE, "b\udc80"]


@pytest.mark.parametrize("values, shown, reason", [
    (["a\0b", "c"], "a\\0b", "holds a NUL character, which no text of an acquisition can hold"),
    ("\0", "\\0", "holds a NUL character, which no text of an acquisition can hold"),
    (np.array(["ok", "x\0y"]), "x\\0y", "holds a NUL character, which no text of an acquisition can hold"),
    ([b"a\0b", b"c"], "a\\0b", "holds a NUL character, which no text of an acquisition can hold"),
    (["\ud800"], "\\ud800", "holds a character that stands for no byte (a lone surrogate other than '\\udc80' to "
                            "'\\udcff', the bytes of no UTF-8 sequence)"),
])
def test_a_metadata_text_no_parameter_can_hold_is_refused_and_nothing_changes(values, shown, reason):
    # A stored text ends at its first NUL: cutting it would change the value without a word.
    acquisition = qvtPY.qvtNewAcquisition()
    qvtPY.qvtAppendMetaData(acquisition, "G", "P", {"format": "Char", "values": ["old", "two"]})
    before = qvtPY.qvtGetMetaData(acquisition)
    message = f"Invalid text value: the text '{shown}' {reason}"
    # Bytes are texts to qvtSetMetaDataValue only: an info dictionary refuses them by type.
    if not (isinstance(values, list) and isinstance(values[0], bytes)):
        refuses(message, qvtPY.qvtAppendMetaData, acquisition, "G", "P", {"format": "Char", "values": values})
        refuses(message, qvtPY.qvtAppendMetaData, acquisition, "G", "Q", {"format": "Char", "values": values})
    if np.shape(values) == (2,):
        refuses(message, qvtPY.qvtSetMetaDataValue, acquisition, "G", "P", values)
    np.testing.assert_equal(qvtPY.qvtGetMetaData(acquisition), before)
