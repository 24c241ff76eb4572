"""Warnings about the user's data reach Python: each warn-level line a function of the module
meets (the C3D import's, the module's own, a callable's) is also issued as a RuntimeWarning from
that function, and a warning filter set to "error" turns it into an exception cleanly."""

import gc
import pathlib
import re
import sys
import warnings

import numpy as np
import pytest

import qvtPY
from c3d_builder import C3DBuilder
from conftest import module_leaks

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "standins" / "c3d" / "tests" / "data"
sys.path.insert(0, str(ROOT / "testing" / "python"))
import c3d_reader  # noqa: E402

SAMPLE = SAMPLES / "sample01_Eb015pi.c3d"
SHORT = re.compile(r"^The header's frames \d+ to \d+ \((\d+) frames\) and POINT:FRAMES \(\d+ frames\) claim more "
                   r"frames than the file holds \(\d+ whole frames from block \d+\): reading (\d+) from frame 1$")
SKIPPED = ("Force platform 1 has no analog channel at entry 1 of FORCE_PLATFORM:CHANNEL (the entry holds 0): the "
           "force platform is skipped")


def short_file(folder):
    """The sample without its last 2 blocks: fewer frames than its header claims."""
    path = pathlib.Path(folder) / "short.c3d"
    path.write_bytes(SAMPLE.read_bytes()[:-1024])
    return path


def skipped_platform_file(folder):
    """The sample with the first platform's first channel number set to 0 (no analog channel)."""
    data = bytearray(SAMPLE.read_bytes())
    channel = c3d_reader.C3DFile(data).parameter("FORCE_PLATFORM", "CHANNEL")
    raw = np.asarray(channel.value, dtype="<i2").T.tobytes()
    at = bytes(data).find(raw)
    assert at > 0 and bytes(data).count(raw) == 1
    data[at:at + 2] = b"\0\0"
    path = pathlib.Path(folder) / "skipped_platform.c3d"
    path.write_bytes(data)
    return path


def twice_named_parameter_file(folder, name, times=2):
    """A file whose POINT group names a parameter several times (each one after the first is
    ignored with a warning)."""
    builder = C3DBuilder(points=1, frames=4)
    for n in range(times):
        builder.integers(1, "TWIN", [n], [])
    data = builder.build().replace(b"TWIN", name)
    path = pathlib.Path(folder) / "twice_named.c3d"
    path.write_bytes(data)
    return path


def issued(function, *args):
    """The call's result and the texts of the RuntimeWarnings it issued, each from this file."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = function(*args)
    assert all(w.category is RuntimeWarning and w.filename == __file__ for w in caught)
    return result, [str(w.message) for w in caught]


def test_a_file_shorter_than_it_claims_warns_from_the_read(tmp_path):
    acquisition, texts = issued(qvtPY.qvtReadAcquisition, str(short_file(tmp_path)))
    matches = [SHORT.match(text) for text in texts if SHORT.match(text)]
    assert len(matches) == 1
    claimed, held = (int(n) for n in matches[0].groups())
    reader = c3d_reader.C3DFile.open(short_file(tmp_path))
    assert (claimed, held) == (reader.claimed_frames, reader.frames) and held < claimed
    assert qvtPY.qvtGetPointFrameNumber(acquisition) == held
    # A whole file warns of nothing.
    assert issued(qvtPY.qvtReadAcquisition, str(SAMPLE))[1] == []


def test_a_warning_holding_bytes_that_are_not_utf8_keeps_its_text(tmp_path):
    # Names come from the file: bytes that are not UTF-8 show as backslash escapes.
    _, texts = issued(qvtPY.qvtReadAcquisition, str(twice_named_parameter_file(tmp_path, b"\xffWIN")))
    assert "A second parameter POINT:\\xffWIN is ignored" in texts


def shared_labels_file(folder, labels):
    """Points whose labels each name two channels: the layout renames the second of each pair
    with a warning."""
    names = ["L%03d" % n for n in range(labels)]
    builder = C3DBuilder(points=2 * labels, frames=2)
    builder.texts(1, "LABELS", [name for name in names for _ in range(2)], 4)
    path = pathlib.Path(folder) / "shared_labels.c3d"
    path.write_bytes(builder.build())
    return path


def test_the_first_100_lines_of_a_call_are_issued_and_the_rest_counted(tmp_path):
    _, texts = issued(qvtPY.qvtReadAcquisition, str(shared_labels_file(tmp_path, 120)))
    assert len(texts) == 101
    assert all(re.match(r"^At least 2 channels have the same label 'L\d{3}'", text) for text in texts[:100])
    rest = re.match(r"^(\d+) more warnings of this call went to the log file only$", texts[100])
    assert rest and int(rest[1]) >= 20


@pytest.mark.parametrize("getter", ["qvtGetForcePlatforms", "qvtGetForcePlatformWrenches",
                                    "qvtGetGroundReactionWrenches"])
def test_a_skipped_platform_warns_from_each_function_that_meets_it(tmp_path, getter):
    acquisition = qvtPY.qvtReadAcquisition(str(skipped_platform_file(tmp_path)))
    _, texts = issued(getattr(qvtPY, getter), acquisition)
    assert texts.count(SKIPPED) == 1


def test_a_failed_call_issues_its_warnings_ahead_of_its_exception(tmp_path):
    acquisition = qvtPY.qvtReadAcquisition(str(skipped_platform_file(tmp_path)))
    # The platform is skipped during the write, which then fails on the file.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(RuntimeError, match="^Export to c3d failed, could not create file at: "):
            qvtPY.qvtWriteAcquisition(acquisition, str(tmp_path / "missing" / "trial.c3d"))
    assert [str(w.message) for w in caught].count(SKIPPED) == 1


def test_a_store_released_during_a_call_leaves_the_call_its_warnings():
    # Stores in reference cycles are released by the collector, which runs when a call builds
    # its result; a release must not take the warnings of the call under way.
    acquisition = qvtPY.qvtNewAcquisition(1, 2)
    qvtPY.qvtAppendMetaData(acquisition, "POINT", "RATE", {"format": "Real", "values": 1.0})
    threshold = gc.get_threshold()
    for attempt in range(5):
        kept = []
        for _ in range(3):
            cycle = [qvtPY.qvtNewAcquisition()]
            cycle.append(cycle)
            kept.append(cycle)
        # Older than the youngest generation, the cycles go in a collection during the call.
        gc.collect(0)
        del kept, cycle
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            gc.set_threshold(1, 1, 1)
            try:
                qvtPY.qvtSetMetaDataValue(acquisition, "POINT", "RATE", 2.0)
            finally:
                gc.set_threshold(*threshold)
        gc.collect()
        texts = [str(w.message) for w in caught]
        assert len(texts) == 1 and texts[0].startswith("The metadata parameter POINT:RATE "), (attempt, texts)


# Run in a fresh interpreter: the filters are set to "error", then "ignore".
FILTER_SCRIPT = """
    import warnings
    import qvtPY
    short, skipped = {short!r}, {skipped!r}
    warnings.simplefilter("error", RuntimeWarning)
    try:
        qvtPY.qvtReadAcquisition(short)
    except RuntimeWarning as error:
        print("read:", type(error).__name__, str(error).split(" (")[0])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        acquisition = qvtPY.qvtReadAcquisition(skipped)
    for name in ("qvtGetForcePlatforms", "qvtGetGroundReactionWrenches"):
        try:
            getattr(qvtPY, name)(acquisition)
        except RuntimeWarning as error:
            print(name + ":", str(error).endswith("the force platform is skipped"))
    try:
        qvtPY.qvtWriteAcquisition(acquisition, {missing!r})
    except RuntimeWarning as error:
        print("write:", type(error.__context__).__name__, str(error.__context__).startswith("Export to c3d"))
    # Ignored, nothing is issued and the result comes back.
    warnings.simplefilter("ignore", RuntimeWarning)
    print("ignored:", qvtPY.qvtGetForcePlatformWrenches(acquisition).shape)
    """


def test_a_filter_set_to_error_raises_the_warning_and_leaks_nothing(fresh_python, tmp_path):
    short = short_file(tmp_path)
    code = FILTER_SCRIPT.format(short=str(short), skipped=str(skipped_platform_file(tmp_path)),
                                missing=str(tmp_path / "missing" / "trial.c3d"))
    result = fresh_python.run(code, leak_check=True)
    assert result.stdout.splitlines() == [
        "read: RuntimeWarning The header's frames 1 to %d" % c3d_reader.C3DFile.open(short).claimed_frames,
        "qvtGetForcePlatforms: True",
        "qvtGetGroundReactionWrenches: True",
        "write: RuntimeError True",
        "ignored: (2,)",
    ]
    assert module_leaks(result.stderr) == []
