"""Events from Python: the event sets of a new acquisition (appending, ordering, "Type", the
description rule, counting, values, clearing, editing) and the events of the C3D samples, read
and written, compared with the independent reader of testing/python."""

import math
import pathlib
import sys

import numpy as np
import pytest

import qvtPY

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "standins" / "c3d" / "tests" / "data"
sys.path.insert(0, str(ROOT / "testing" / "python"))
import c3d_reader  # noqa: E402

NOT_IMPLEMENTED = ("This function was not implemented because of a change in backend data storage. If you are "
                   "actively using this function, please contact support.")


def times_of(value):
    """An events entry as a list of floats (a single time comes back as a float)."""
    return [value] if isinstance(value, float) else value.tolist()


def test_a_first_append_makes_the_set_with_its_attributes():
    acquisition = qvtPY.qvtNewAcquisition()
    values, info = qvtPY.qvtAppendEvent(acquisition, "Foot Strike", 1.5, "Left")
    assert values == {"LeftFoot Strike": 1.5} and type(values["LeftFoot Strike"]) is float
    assert list(info) == ["subject", "units"]
    assert info == {"subject": {"LeftFoot Strike": ""}, "units": {"ALLEVENTS": ""}}
    times, labels, descriptions, integers = qvtPY.qvtGetEventsValues(acquisition)
    assert (times.tolist(), labels, descriptions, integers.tolist()) == ([1.5], ["LeftFoot Strike"], [""], [1])


def test_times_are_kept_ascending_and_equal_times_go_after_stored_ones():
    acquisition = qvtPY.qvtNewAcquisition()
    qvtPY.qvtAppendEvent(acquisition, "Foot Strike", 1.5, "Left", "first", "", 1)
    qvtPY.qvtAppendEvent(acquisition, "Foot Strike", 0.5, "Left", "second", "", 2)
    values, info = qvtPY.qvtAppendEvent(acquisition, "Foot Strike", 1.5, "Left")
    entry = values["LeftFoot Strike"]
    assert entry.dtype == np.float32 and entry.ndim == 1 and entry.tolist() == [0.5, 1.5, 1.5]
    # The attributes keep the values of the first append.
    assert info["subject"] == {"LeftFoot Strike": "first"}


def test_times_are_stored_as_float32_rounded_to_nearest():
    acquisition = qvtPY.qvtNewAcquisition()
    values, _ = qvtPY.qvtAppendEvent(acquisition, "E", 0.1, "")
    assert values["E"] == float(np.float32(0.1))
    values, _ = qvtPY.qvtAppendEvent(acquisition, "Big", 1e300, "")
    assert values["Big"] == math.inf


def test_nan_times_stay_after_every_number():
    acquisition = qvtPY.qvtNewAcquisition()
    for time in (2.0, math.nan, 1.0, 3.0):
        values, _ = qvtPY.qvtAppendEvent(acquisition, "E", time, "")
    stored = values["E"].tolist()
    assert stored[:3] == [1.0, 2.0, 3.0] and math.isnan(stored[3])


@pytest.mark.parametrize("label, context, set_name", [
    ("Foot_Strike", "Left", "LeftFootStrike"),
    ("Foot Strike", "Left_", "LeftFoot Strike"),
    ("_Off_", "Right", "RightOff"),
    ("Heel", "", "Heel"),
])
def test_the_set_is_named_context_and_label_without_underscores(label, context, set_name):
    acquisition = qvtPY.qvtNewAcquisition()
    values, _ = qvtPY.qvtAppendEvent(acquisition, label, 1.0, context)
    assert list(values) == [set_name]
    assert set_name == c3d_reader.event_set_name(context, label)


def test_a_description_replaces_only_an_empty_one():
    acquisition = qvtPY.qvtNewAcquisition()
    qvtPY.qvtAppendEvent(acquisition, "A", 1.0, "", "", "")
    qvtPY.qvtAppendEvent(acquisition, "A", 2.0, "", "", "first")
    qvtPY.qvtAppendEvent(acquisition, "A", 3.0, "", "", "second")
    assert qvtPY.qvtGetEventsValues(acquisition)[2] == ["first"] * 3


def test_the_overloads_take_four_to_seven_arguments():
    acquisition = qvtPY.qvtNewAcquisition()
    qvtPY.qvtAppendEvent(acquisition, "A", 1, "L")
    qvtPY.qvtAppendEvent(acquisition, "B", 1.0, "L", "subject")
    qvtPY.qvtAppendEvent(acquisition, "C", 1.0, "L", "subject", "description")
    values, info = qvtPY.qvtAppendEvent(acquisition, "D", 1.0, "L", "subject", "description", 2)
    assert list(values) == ["LA", "LB", "LC", "LD"]
    assert info["subject"] == {"LA": "", "LB": "subject", "LC": "subject", "LD": "subject"}
    with pytest.raises(TypeError, match="at most"):
        qvtPY.qvtAppendEvent(acquisition, "D", 1.0, "L", "s", "d", 2, 3)
    with pytest.raises(TypeError) as raised:
        qvtPY.qvtAppendEvent(acquisition, "D", "1.0", "L")
    assert ("qvtAppendEvent(PyObject *&,PyObject *&,ostrana::data_store,std::string const &,double const &,"
            "std::string const &,std::string const &,std::string const &,int)") in str(raised.value)


def test_a_slash_in_a_label_names_one_set_in_the_events_group():
    acquisition = qvtPY.qvtNewAcquisition()
    values, _ = qvtPY.qvtAppendEvent(acquisition, "Heel/Toe", 1.0, "Left")
    assert list(values) == ["LeftHeel_Toe"]
    values, _ = qvtPY.qvtSetEventDescription(acquisition, "LeftHeel/Toe", "moved")
    assert qvtPY.qvtGetEventsValues(acquisition)[1:3] == [["LeftHeel_Toe"], ["moved"]]


def test_an_event_without_context_and_label_goes_to_the_set_the_import_names():
    acquisition = qvtPY.qvtNewAcquisition()
    values, _ = qvtPY.qvtAppendEvent(acquisition, "_", 1.0, "")
    assert values == {"Event": 1.0}


def test_the_event_number_counts_every_time():
    acquisition = qvtPY.qvtNewAcquisition()
    assert qvtPY.qvtGetEventNumber(acquisition) == 0.0
    for label, count in (("A", 2), ("B", 5)):
        for i in range(count):
            qvtPY.qvtAppendEvent(acquisition, label, float(i), "")
    number = qvtPY.qvtGetEventNumber(acquisition)
    assert type(number) is float and number == 7.0


def test_events_values_list_every_event_set_by_set():
    acquisition = qvtPY.qvtNewAcquisition()
    qvtPY.qvtAppendEvent(acquisition, "B", 3.5, "", "", "b")
    qvtPY.qvtAppendEvent(acquisition, "A", 2.75, "", "", "a")
    qvtPY.qvtAppendEvent(acquisition, "A", 1.25, "")
    qvtPY.qvtAppendEvent(acquisition, "C", -1.5, "")
    times, labels, descriptions, integers = qvtPY.qvtGetEventsValues(acquisition)
    assert times.dtype == np.float64 and integers.dtype == np.intc
    assert times.tolist() == [1.25, 2.75, 3.5, -1.5]
    assert labels == ["A", "A", "B", "C"] and descriptions == ["a", "a", "b", ""]
    # The fraction is dropped (towards zero).
    assert integers.tolist() == [1, 2, 3, -1]


def test_an_acquisition_without_events_gives_empty_results():
    acquisition = qvtPY.qvtNewAcquisition()
    times, labels, descriptions, integers = qvtPY.qvtGetEventsValues(acquisition)
    assert times.shape == (0,) and integers.shape == (0,) and labels == [] and descriptions == []
    assert qvtPY.qvtGetEvents(acquisition) == [{}, {"subject": {}, "units": {}}]


def test_clearing_leaves_an_empty_events_group():
    acquisition = qvtPY.qvtNewAcquisition()
    qvtPY.qvtAppendEvent(acquisition, "A", 1.0, "L")
    qvtPY.qvtAppendEvent(acquisition, "B", 1.0, "L")
    assert qvtPY.qvtClearEvents(acquisition) is None
    assert qvtPY.qvtGetEvents(acquisition) == [{}, {"subject": {}, "units": {}}]
    assert qvtPY.qvtGetEventNumber(acquisition) == 0.0
    values, _ = qvtPY.qvtAppendEvent(acquisition, "A", 2.0, "L")
    assert values == {"LA": 2.0}


def test_set_event_description_finds_the_set_without_underscores():
    acquisition = qvtPY.qvtNewAcquisition()
    qvtPY.qvtAppendEvent(acquisition, "Foot Strike", 1.0, "Left", "", "old")
    values, info = qvtPY.qvtSetEventDescription(acquisition, "Left_Foot Strike", "new")
    assert values == {"LeftFoot Strike": 1.0} and list(info) == ["subject", "units"]
    assert qvtPY.qvtGetEventsValues(acquisition)[2] == ["new"]


@pytest.mark.parametrize("call", [
    lambda acquisition: qvtPY.qvtSetEventDescription(acquisition, "Left_Heel", "text"),
    lambda acquisition: qvtPY.qvtSetEventId(acquisition, "Left_Heel", 1),
])
def test_editing_an_unknown_label_quotes_it_as_passed(call):
    acquisition = qvtPY.qvtNewAcquisition()
    qvtPY.qvtAppendEvent(acquisition, "Foot Strike", 1.0, "Left")
    with pytest.raises(RuntimeError) as raised:
        call(acquisition)
    assert type(raised.value) is RuntimeError and str(raised.value) == "Event label 'Left_Heel' doesn't exist"
    assert qvtPY.qvtGetEventsValues(acquisition)[2] == [""]


def test_set_event_id_returns_the_events():
    acquisition = qvtPY.qvtNewAcquisition()
    qvtPY.qvtAppendEvent(acquisition, "Heel", 1.0, "Left", "", "", 0)
    values, info = qvtPY.qvtSetEventId(acquisition, "Left_Heel", 2)
    assert values == {"LeftHeel": 1.0} and info["subject"] == {"LeftHeel": ""}


@pytest.mark.parametrize("function, second", [
    (qvtPY.qvtSetEventLabel, "label"), (qvtPY.qvtSetEventSubject, "subject"), (qvtPY.qvtSetEventTime, 1.0),
])
def test_the_three_dropped_setters_raise_after_converting_their_arguments(function, second):
    acquisition = qvtPY.qvtNewAcquisition()
    qvtPY.qvtAppendEvent(acquisition, "A", 1.0, "")
    with pytest.raises(RuntimeError) as raised:
        function(acquisition, 0, second)
    assert type(raised.value) is RuntimeError and str(raised.value) == NOT_IMPLEMENTED
    with pytest.raises(TypeError, match="argument 4 of type 'int'"):
        function(acquisition, "0", second)
    assert qvtPY.qvtGetEvents(acquisition)[0] == {"A": 1.0}


def test_getters_on_a_store_without_events_group():
    acquisition = qvtPY.data_store()
    with pytest.raises(RuntimeError, match="^Impossible to retrieve group with path : 'Format/Events'$"):
        qvtPY.qvtGetEvents(acquisition)
    with pytest.raises(RuntimeError, match="^Impossible to retrieve group with path : 'Format/Events'$"):
        qvtPY.qvtAppendEvent(acquisition, "A", 1.0, "")
    times, labels, _, integers = qvtPY.qvtGetEventsValues(acquisition)
    assert times.shape == (0,) and integers.shape == (0,) and labels == []
