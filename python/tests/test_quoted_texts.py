"""Texts taken from a file or a caller (labels, names) are quoted in warnings, errors and the
records of trace.log escaped: bytes of no UTF-8 sequence as "\\xff", control characters (C0, DEL
and C1) as "\\x1b", "\\n", "\\u009b" and the like, so that no such text ends a line, forges a log
record or sends a command to a terminal."""

import pathlib
import re
import warnings

import pytest

import qvtPY
from c3d_builder import C3DBuilder
from conftest import log_records, trace_log_path

# Clears the screen, sets the window title, turns the text red, then starts a forged record.
HOSTILE = ("K\x1b[2J\x1b]0;title\x07\x1b[31m\x7f@@\r\n"
           "[2099-01-01 00:00:00.000] [name] [info] forged")
# How every message shows it: "@@" stands for the C1 character U+009B (the one-byte CSI).
SHOWN = ("K\\x1b[2J\\x1b]0;title\\x07\\x1b[31m\\x7f\\u009b\\r\\n"
         "[2099-01-01 00:00:00.000] [name] [info] forged")
CONTROLS = re.compile("[\x00-\x1f\x7f-\x9f]")


def hostile_file(folder):
    """Two points labelled alike with the hostile text: the read renames the second with a
    warning that quotes the label."""
    builder = C3DBuilder(points=2, frames=3)
    builder.texts(1, "LABELS", [HOSTILE, HOSTILE], len(HOSTILE))
    data = builder.build()
    assert data.count(b"@@") == 2
    path = pathlib.Path(folder) / "hostile.c3d"
    path.write_bytes(data.replace(b"@@", "\x9b".encode("utf-8")))
    return path


def test_labels_from_a_file_reach_warnings_and_the_terminal_escaped(fresh_python, tmp_path):
    path = hostile_file(tmp_path)
    # Warnings go to the standard error as a script shows them.
    result = fresh_python.run(f"""
        import qvtPY
        acquisition = qvtPY.qvtReadAcquisition({str(path)!r})
        print(qvtPY.qvtGetPointNumber(acquisition))
    """)
    assert result.stdout.strip() == "2.0"
    assert SHOWN in result.stderr
    assert "RuntimeWarning" in result.stderr
    # Line feeds are the display's own; nothing else is a control character.
    assert CONTROLS.findall(result.stderr.replace("\n", "")) == []


def test_every_record_of_trace_log_is_one_line_without_control_characters(fresh_python, tmp_path):
    path = hostile_file(tmp_path)
    fresh_python.run(f"""
        import qvtPY
        acquisition = qvtPY.qvtReadAcquisition({str(path)!r})
        try:
            qvtPY.qvtGetPoint(acquisition, "missing\\x1b[2J\\r\\n\\x9b")
        except RuntimeError:
            pass
    """)
    raw = trace_log_path(fresh_python.config_home).read_bytes()
    text = raw.decode("utf-8")  # valid UTF-8 throughout
    lines = text.split("\r\n")
    assert lines[-1] == ""
    record = re.compile(r"^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[[^\]]+\] \[[a-z]+\] ")
    for line in lines[:-1]:
        assert record.match(line), line
        assert CONTROLS.findall(line) == [], line
    records = log_records(fresh_python.config_home)
    assert not any(name == "name" for name, _, _ in records)
    assert any(SHOWN in text for _, level, text in records if level == "warning")


def test_errors_quote_the_callers_texts_escaped():
    acquisition = qvtPY.qvtNewAcquisition(1, 2)
    cases = [
        ("a\x1b[2J\r\nb", "a\\x1b[2J\\r\\nb"),
        ("\x9b31m\x85\x7f", "\\u009b31m\\u0085\\x7f"),
        ("\t\udcff\u00e9", "\\t\\xff\u00e9"),  # a byte of no UTF-8 sequence; é stays
    ]
    for label, shown in cases:
        with pytest.raises(RuntimeError) as raised:
            qvtPY.qvtGetPoint(acquisition, label)
        assert str(raised.value) == f"Unable to find channel with given label :  '{shown}'"


def test_warnings_issued_in_the_calling_process_are_escaped(tmp_path):
    path = hostile_file(tmp_path)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        qvtPY.qvtReadAcquisition(str(path))
    messages = [str(w.message) for w in caught]
    assert any(SHOWN in message for message in messages), messages
    assert all(CONTROLS.search(message) is None for message in messages), messages


def test_a_failed_write_lists_its_reasons_one_per_line_each_escaped(tmp_path):
    acquisition = qvtPY.qvtNewAcquisition(1, 2)
    qvtPY.qvtSetFrequency(acquisition, 100)
    # A text longer than a C3D parameter holds fails the write, which names the parameter.
    qvtPY.qvtAppendMetaData(acquisition, "G\x1b[2J", "T\r\nX\x9b", qvtPY.qvtMetaDataInfo("Char", ["x" * 256]))
    with pytest.raises(RuntimeError) as raised:
        qvtPY.qvtWriteAcquisition(acquisition, str(tmp_path / "refused.c3d"))
    lines = str(raised.value).split("\n\t - ")
    assert lines[0].startswith("Export to c3d failed : ")
    assert len(lines) >= 2 and any("G\\x1b[2J:T\\r\\nX\\u009b" in line for line in lines[1:]), lines
    assert all(CONTROLS.search(line) is None for line in lines), lines
