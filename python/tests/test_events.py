"""Events from Python: the event sets of a new acquisition (appending, ordering, "Type", the
description rule, counting, values, clearing, editing) and the events of the C3D samples, read
and written, compared with the independent reader of testing/python."""

import math
import pathlib
import sys

import numpy as np
import pytest

import qvtPY
from conftest import module_leaks

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "standins" / "c3d" / "tests" / "data"
sys.path.insert(0, str(ROOT / "testing" / "python"))
import c3d_reader  # noqa: E402
from c3d_builder import C3DBuilder  # noqa: E402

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
    largest = float(np.finfo(np.float32).max)
    values, _ = qvtPY.qvtAppendEvent(acquisition, "Big", largest, "")
    assert values["Big"] == largest


def test_nan_times_of_a_file_stay_after_every_number(tmp_path):
    # A file may hold a NaN time, which qvtAppendEvent refuses.
    path = tmp_path / "nan_event.c3d"
    path.write_bytes(C3DBuilder(points=1, frames=2).group(3, "EVENT").integers(3, "USED", [1], [])
                     .texts(3, "CONTEXTS", ["Left"], 4).texts(3, "LABELS", ["E"], 1)
                     .reals(3, "TIMES", [0.0, math.nan], [2, 1]).build())
    acquisition = qvtPY.qvtReadAcquisition(path)
    for time in (2.0, 1.0, 3.0):
        values, _ = qvtPY.qvtAppendEvent(acquisition, "E", time, "Left")
    stored = values["LeftE"].tolist()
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


# ---- events of C3D files ------------------------------------------------------------------------

SAMPLE_FILES = sorted(path.name for path in SAMPLES.glob("*.c3d"))


def expected_sets(events):
    """The event sets the C3D plug-in's rule makes of the reader's events: one per context and
    label, times ascending as float32, the first event's subject, the first non-empty
    description."""
    sets = {}
    for event in events:
        name = c3d_reader.event_set_name(event["context"], event["label"]).replace("/", "_") or "Event"
        entry = sets.setdefault(name, {"times": [], "subject": event["subject"], "description": ""})
        entry["times"].append(float(np.float32(event["time"])))
        entry["description"] = entry["description"] or event["description"]
    for entry in sets.values():
        entry["times"].sort()
    return dict(sorted(sets.items()))


def check_events(acquisition, expected):
    values, info = qvtPY.qvtGetEvents(acquisition)
    assert list(values) == list(expected)
    assert {name: times_of(value) for name, value in values.items()} == \
        {name: entry["times"] for name, entry in expected.items()}
    assert info["subject"] == {name: entry["subject"] for name, entry in expected.items()}
    assert info["units"] == ({"ALLEVENTS": ""} if expected else {})
    times, labels, descriptions, integers = qvtPY.qvtGetEventsValues(acquisition)
    flat = [(name, time, entry["description"]) for name, entry in expected.items() for time in entry["times"]]
    assert labels == [name for name, _, _ in flat]
    assert descriptions == [description for _, _, description in flat]
    assert times.tolist() == [time for _, time, _ in flat]
    assert integers.tolist() == [int(time) for _, time, _ in flat]
    assert qvtPY.qvtGetEventNumber(acquisition) == float(len(flat))


@pytest.mark.parametrize("sample", SAMPLE_FILES)
def test_the_events_of_a_sample_are_those_the_reader_lists(sample):
    events = c3d_reader.C3DFile.open(SAMPLES / sample).events()
    check_events(qvtPY.qvtReadAcquisition(str(SAMPLES / sample)), expected_sets(events))


def test_the_samples_hold_header_and_parameter_events():
    # The comparison above covers both sources of events.
    header = c3d_reader.C3DFile.open(SAMPLES / "sample02_dec_real.c3d")
    group = c3d_reader.C3DFile.open(SAMPLES / "sample03_gait-pig.c3d")
    assert len(header.header["events"]) == 9 and not header.unsigned("EVENT", "USED", 0)
    assert group.unsigned("EVENT", "USED", 0) == 9 and len(expected_sets(group.events())) == 4


APPENDED = [
    # label, time, context, subject, description, id
    ("Foot Strike", 0.25, "Left", "A22", "first contact", 1),
    ("Foot Strike", 0.75, "Left", "A22", "", 1),
    ("FootOff", 0.5, "Right", "A22", "", -1),
    ("FootOff", 0.125, "Right", "A22", "toe off", -1),
    ("Heel", 0.375, "General", "B7", "heel", 0),
    ("Toe", 0.625, "", "", "", 5),
]


def appended_sets():
    events = [{"context": context, "label": label, "time": time, "subject": subject, "description": description}
              for label, time, context, subject, description, _ in APPENDED]
    return expected_sets(events)


@pytest.mark.parametrize("sample", ["sample01_Eb015pi.c3d", "sample03_gait-pig.c3d"])
def test_appended_events_survive_writing_and_reading(sample, tmp_path):
    acquisition = qvtPY.qvtReadAcquisition(str(SAMPLES / sample))
    qvtPY.qvtClearEvents(acquisition)
    for event in APPENDED:
        qvtPY.qvtAppendEvent(acquisition, *event)
    check_events(acquisition, appended_sets())
    path = tmp_path / "appended.c3d"
    qvtPY.qvtWriteAcquisition(acquisition, str(path))

    written = c3d_reader.C3DFile.open(path).events()
    assert expected_sets(written) == appended_sets()
    icons = {c3d_reader.event_set_name(e["context"], e["label"]): e["icon"] for e in written}
    # No id is written as -1 (the import stores it as 0) unless the type says "General".
    assert icons == {"LeftFoot Strike": 1, "RightFootOff": -1, "GeneralHeel": 0, "Toe": 5}

    check_events(qvtPY.qvtReadAcquisition(str(path)), appended_sets())


@pytest.mark.parametrize("appended, set_to", [(5, 0), (-1, 0), (0, 2), (1, -1), (2, 7)])
def test_an_id_set_is_written_as_set(tmp_path, appended, set_to):
    acquisition = qvtPY.qvtReadAcquisition(str(SAMPLES / "sample03_gait-pig.c3d"))
    qvtPY.qvtAppendEvent(acquisition, "Heel", 1.25, "Left", "", "", appended)
    qvtPY.qvtSetEventId(acquisition, "LeftHeel", set_to)
    path = tmp_path / "set.c3d"
    qvtPY.qvtWriteAcquisition(acquisition, str(path))
    icons = {c3d_reader.event_set_name(e["context"], e["label"]): e["icon"]
             for e in c3d_reader.C3DFile.open(path).events()}
    assert icons == {"LeftFoot Strike": 1, "LeftFoot Off": 2, "RightFoot Strike": 1, "RightFoot Off": 2,
                     "LeftHeel": set_to}


def test_a_read_and_a_write_keep_the_ids_of_the_file(tmp_path):
    # Icon 0 ("General"), 2 and -1 (none) are read as 0, 2 and 0: a write gives each back.
    source = tmp_path / "ids.c3d"
    source.write_bytes(C3DBuilder(points=1, frames=3).group(3, "EVENT").integers(3, "USED", [3], [])
                       .texts(3, "CONTEXTS", ["Left", "Left", "Right"], 5).texts(3, "LABELS", ["A", "B", "C"], 1)
                       .reals(3, "TIMES", [0.0, 0.01, 0.0, 0.02, 0.0, 0.03], [2, 3])
                       .integers(3, "ICON_IDS", [0, 2, -1], [3]).build())
    path = tmp_path / "again.c3d"
    for _ in range(2):
        qvtPY.qvtWriteAcquisition(qvtPY.qvtReadAcquisition(str(source)), str(path))
        assert [e["icon"] for e in c3d_reader.C3DFile.open(path).events()] == [0, 2, -1]
        source = path


def test_read_events_can_be_appended_to_and_edited():
    acquisition = qvtPY.qvtReadAcquisition(str(SAMPLES / "sample03_gait-pig.c3d"))
    values, _ = qvtPY.qvtAppendEvent(acquisition, "Foot Strike", 1.0, "Left_", "other", "other")
    assert times_of(values["LeftFoot Strike"]) == [float(np.float32(t)) for t in (0.57, 1.0, 1.52, 2.48)]
    values, info = qvtPY.qvtSetEventDescription(acquisition, "Left_Foot Strike", "edited")
    assert info["subject"]["LeftFoot Strike"] == "A22"
    times, labels, descriptions, _ = qvtPY.qvtGetEventsValues(acquisition)
    assert {d for l, d in zip(labels, descriptions) if l == "LeftFoot Strike"} == {"edited"}


def test_the_event_functions_leak_nothing(fresh_python):
    result = fresh_python.run(f"""
        import qvtPY
        acquisition = qvtPY.qvtReadAcquisition({str(SAMPLES / "sample03_gait-pig.c3d")!r})
        for time in (1.0, 0.5):
            qvtPY.qvtAppendEvent(acquisition, "Heel", time, "Left", "s", "d", 1)
        qvtPY.qvtSetEventDescription(acquisition, "LeftHeel", "x")
        qvtPY.qvtSetEventId(acquisition, "LeftHeel", 2)
        for call in (lambda: qvtPY.qvtSetEventId(acquisition, "None", 2),
                     lambda: qvtPY.qvtSetEventTime(acquisition, 0, 1.0),
                     lambda: qvtPY.qvtAppendEvent(acquisition, "Heel", float("nan"), "Left"),
                     lambda: qvtPY.qvtAppendEvent(acquisition, "Heel", 1.0, "Le\\0ft"),
                     lambda: qvtPY.qvtSetEventId(acquisition, "LeftHeel", 2**20)):
            try:
                call()
            except RuntimeError:
                pass
        values = (qvtPY.qvtGetEvents(acquisition), qvtPY.qvtGetEventsValues(acquisition),
                  qvtPY.qvtGetEventNumber(acquisition))
        qvtPY.qvtClearEvents(acquisition)
        del values, acquisition
        """, leak_check=True)
    assert module_leaks(result.stderr) == []
