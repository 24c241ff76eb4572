"""qvtReadAcquisition and the point and analog readers on the committed C3D samples, against the
independent reader of testing/python/c3d_reader.py."""

import os
import pathlib
import re
import sys
import warnings

import numpy as np
import pytest

import qvtPY

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "standins" / "c3d" / "tests" / "data"
sys.path.insert(0, str(ROOT / "testing" / "python"))
import c3d_reader  # noqa: E402
from c3d_builder import rewrite_parameters  # noqa: E402
from unprivileged import as_unprivileged_user  # noqa: E402

SAMPLE_FILES = sorted(path.name for path in SAMPLES.glob("*.c3d"))
GROUPS = {"angle": "Angles", "force": "Forces", "marker": "Markers", "moment": "Moments", "power": "Powers"}
GAIN_RANGES = {0: 0.0, 1: 10000.0, 2: 5000.0, 3: 2500.0, 4: 1250.0, 5: 1000.0}


def assert_float32_close(got, expected):
    """Equal to the reference rounded to float32, NaN where it has NaN. A matrix of no channel is
    the zero-dimensional array the module gives for none."""
    got = np.asarray(got, dtype=np.float64)
    if np.asarray(expected).size == 0 and got.ndim == 0:
        return
    reference = np.asarray(expected, dtype=np.float64).astype(np.float32).astype(np.float64)
    assert got.shape == reference.shape
    np.testing.assert_array_equal(np.isnan(got), np.isnan(reference))
    finite = ~np.isnan(reference)
    scale = np.abs(reference[finite]).max(initial=0.0)
    np.testing.assert_allclose(got[finite], reference[finite], rtol=2e-6, atol=1e-6 * scale + 1e-30)


class Sample:
    def __init__(self, name):
        self.path = SAMPLES / name
        self.reader = c3d_reader.C3DFile.open(self.path)
        self.acquisition = qvtPY.qvtReadAcquisition(str(self.path))

    def point_indices(self, kinds):
        return [i for i, kind in enumerate(self.reader.point_kinds) if kind in kinds]

    def reader_points(self, kinds):
        """(frames, 3 x channels) in channel order, as the module's matrices lay them out."""
        indices = self.point_indices(kinds)
        return self.reader.points[:, indices, :3].reshape(self.reader.frames, 3 * len(indices))


@pytest.fixture(scope="module", params=SAMPLE_FILES)
def sample(request):
    return Sample(request.param)


def test_counts_rates_and_frames_are_those_of_the_file(sample):
    reader, acquisition = sample.reader, sample.acquisition
    assert qvtPY.qvtGetPointNumber(acquisition) == len(sample.point_indices(GROUPS))
    assert qvtPY.qvtGetPointFrameNumber(acquisition) == reader.frames
    assert qvtPY.qvtGetPointFrequency(acquisition) == np.float32(reader.point_rate)
    assert qvtPY.qvtGetAnalogNumber(acquisition) == reader.analog_count
    if reader.analog_count:
        assert qvtPY.qvtGetAnalogFrameNumber(acquisition) == reader.frames * reader.analog_ratio
        assert qvtPY.qvtGetAnalogFrequency(acquisition) == pytest.approx(reader.analog_rate, rel=1e-6)
        assert qvtPY.qvtGetAnalogSampleNumberPerFrame(acquisition) == reader.analog_ratio


def test_point_matrices_hold_the_file_values_in_index_order(sample):
    assert_float32_close(qvtPY.qvtGetMarkersValues(sample.acquisition), sample.reader_points({"marker"}))
    assert_float32_close(qvtPY.qvtGetPointsValues(sample.acquisition), sample.reader_points(GROUPS))


@pytest.mark.parametrize("kind", sorted(GROUPS))
def test_each_point_type_lands_in_its_group_with_its_unit(sample, kind):
    reader, acquisition = sample.reader, sample.acquisition
    group = GROUPS[kind]
    values, info = getattr(qvtPY, "qvtGet" + group)(acquisition)
    indices = sample.point_indices({kind})
    assert sorted(values) == sorted(reader.point_labels[i] for i in indices)
    for i in indices:
        assert_float32_close(values[reader.point_labels[i]], reader.points[:, i, :3])
    assert_float32_close(getattr(qvtPY, "qvtGet%sValues" % group)(acquisition), sample.reader_points({kind}))
    if not indices:
        assert info == {}
        return
    units = {reader.point_units[i] for i in indices}
    expected = {"ALL" + group.upper(): units.pop()} if len(units) == 1 else None
    if expected:
        assert info["units"] == expected
    assert info["frequency"] == np.float32(reader.point_rate)


def test_point_channels_carry_label_unit_and_the_file_description(sample):
    reader, acquisition = sample.reader, sample.acquisition
    values, info = qvtPY.qvtGetPoints(acquisition)
    assert info == {} or info["firstFrame"] == pytest.approx(reader.first_frame, abs=1e-3)
    for i in sample.point_indices(GROUPS):
        label = reader.point_labels[i]
        channel_values, channel = qvtPY.qvtGetPoint(acquisition, label)
        assert_float32_close(channel_values, reader.points[:, i, :3])
        assert channel["label"] == label and channel["units"] == reader.point_units[i]
        assert channel["frequency"] == np.float32(reader.point_rate)
        # POINT:DESCRIPTIONS as the file stores it (blank padded).
        assert channel["description"].strip() == reader.point_descriptions[i]
        assert qvtPY.qvtGetPoint(acquisition, i)[1]["label"] == label


def test_analog_channels_report_values_gains_scales_offsets_and_units(sample):
    reader, acquisition = sample.reader, sample.acquisition
    values, info = qvtPY.qvtGetAnalogs(acquisition)
    labels = reader.analog_labels
    assert sorted(values) == sorted(labels)
    if not labels:
        assert info == {}
        return
    assert_float32_close(qvtPY.qvtGetAnalogsValues(acquisition), reader.analogs)
    scales = reader.merged_numbers("ANALOG", "SCALE")
    offsets = reader.merged_numbers("ANALOG", "OFFSET")
    for i, label in enumerate(labels):
        assert_float32_close(values[label], reader.analogs[:, i])
        assert info["label"][label] == label
        assert info["gain"][label] == GAIN_RANGES[reader.analog_gains[i]]
        assert info["scale"][label] == np.float32(scales[i])
        assert info["offset"][label] == offsets[i]
        assert info["description"][label] == reader.analog_descriptions[i]
        units = info["units"]
        assert units.get(label, units.get("ALLANALOGS")) == reader.analog_units[i]
        channel_values, channel = qvtPY.qvtGetAnalog(acquisition, i)
        assert_float32_close(channel_values, reader.analogs[:, i])
        assert (channel["label"], channel["units"], channel["gain"]) == (label, reader.analog_units[i],
                                                                      GAIN_RANGES[reader.analog_gains[i]])
        assert channel["frequency"] == pytest.approx(reader.analog_rate, rel=1e-6)


def test_a_label_listed_twice_puts_each_of_its_channels_once_in_its_group(tmp_path):
    # Two markers of one label: the module passes the label once to the split, which takes both
    # channels; listing it twice would make four sets of two channels.
    source = SAMPLES / "sample01_Eb015pi.c3d"
    data = bytearray(source.read_bytes())
    labels = c3d_reader.C3DFile(data).parameter("POINT", "LABELS")
    width = labels.dims[0]
    raw = b"".join(text.encode("latin-1").ljust(width) for text in labels.texts())
    at = bytes(data).find(raw)
    assert at > 0 and bytes(data).count(raw) == 1
    data[at + width: at + 2 * width] = data[at: at + width]
    path = tmp_path / "repeated_label.c3d"
    path.write_bytes(data)
    reader = c3d_reader.C3DFile.open(path)
    assert reader.point_labels[0] == reader.point_labels[1]

    acquisition = qvtPY.qvtReadAcquisition(str(path))
    assert qvtPY.qvtGetPointNumber(acquisition) == reader.point_count
    assert len(qvtPY.qvtGetMarkers(acquisition)[0]) == reader.point_count
    expected = reader.points[:, :, :3].reshape(reader.frames, -1)
    assert_float32_close(qvtPY.qvtGetMarkersValues(acquisition), expected)


def test_a_relative_path_is_read_from_the_current_directory(monkeypatch):
    monkeypatch.chdir(SAMPLES)
    acquisition = qvtPY.qvtReadAcquisition("sample10_TYPE-2.c3d")
    assert qvtPY.qvtGetPointNumber(acquisition) == 13.0


def test_a_missing_file_names_its_absolute_path(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(RuntimeError) as raised:
        qvtPY.qvtReadAcquisition("missing.c3d")
    assert str(raised.value) == "The filename '%s' does not exist" % (tmp_path / "missing.c3d")


@pytest.mark.parametrize("name, reason", [
    ("loop.c3d", "Too many levels of symbolic links"),
    ("x" * 300 + ".c3d", "File name too long"),
])
def test_a_file_that_cannot_be_reached_says_why_instead_of_not_existing(tmp_path, name, reason):
    path = tmp_path / name
    if name == "loop.c3d":
        os.symlink(path, path)
    with pytest.raises(RuntimeError) as raised:
        qvtPY.qvtReadAcquisition(path)
    assert str(raised.value) == "The filename '%s' cannot be reached: %s" % (path, reason)


def test_an_empty_file_name_is_refused_as_such():
    with pytest.raises(RuntimeError, match="^The filename is empty: give the path of a file to read$"):
        qvtPY.qvtReadAcquisition("")


def test_a_file_in_a_folder_that_may_not_be_searched_says_so(shared_folder):
    folder = shared_folder / "closed"
    folder.mkdir()
    (folder / "trial.c3d").write_bytes((SAMPLES / "sample10_TYPE-2.c3d").read_bytes())
    folder.chmod(0)

    def read():
        try:
            qvtPY.qvtReadAcquisition(folder / "trial.c3d")
        except RuntimeError as error:
            return str(error)
        return None

    try:
        message = as_unprivileged_user(read)
    finally:
        folder.chmod(0o700)
    assert message == "The filename '%s' cannot be reached: Permission denied" % (folder / "trial.c3d")


def test_a_folder_is_refused_with_the_systems_reason(tmp_path, monkeypatch):
    (tmp_path / "trial.c3d").mkdir()
    monkeypatch.chdir(tmp_path)
    for path in ("trial.c3d", tmp_path / "trial.c3d", "."):
        with pytest.raises(RuntimeError) as raised:
            qvtPY.qvtReadAcquisition(path)
        assert str(raised.value) == "Impossible to open in read mode the file '%s': Is a directory" % path


def test_a_file_that_may_not_be_read_says_so(shared_folder):
    path = shared_folder / "trial.c3d"
    path.write_bytes((SAMPLES / "sample10_TYPE-2.c3d").read_bytes())
    path.chmod(0)

    def read():
        try:
            qvtPY.qvtReadAcquisition(path)
        except RuntimeError as error:
            return str(error)
        return None

    assert as_unprivileged_user(read) == "Impossible to open in read mode the file '%s': Permission denied" % path


def test_a_file_that_is_no_acquisition_fails_with_the_importer_message(tmp_path):
    path = tmp_path / "notes.c3d"
    path.write_bytes(b"not a motion capture file")
    with pytest.raises(RuntimeError, match="^The content of your device might be corrupted as no handler signature "
                                           "was found but the extension is known"):
        qvtPY.qvtReadAcquisition(str(path))


def test_only_a_str_or_a_path_object_is_a_path():
    assert qvtPY.qvtGetPointNumber(qvtPY.qvtReadAcquisition(SAMPLES / "sample10_TYPE-2.c3d")) == 13.0
    for argument in (None, 3, b"x.c3d"):
        with pytest.raises(TypeError, match="^Invalid call! The given path is not a str, maybe try to explicitly "
                                            "convert your object to one.$"):
            qvtPY.qvtReadAcquisition(argument)


def test_links_are_followed(tmp_path):
    link = tmp_path / "link.c3d"
    os.symlink(SAMPLES / "sample10_TYPE-4.c3d", link)
    assert qvtPY.qvtGetAnalogNumber(qvtPY.qvtReadAcquisition(str(link))) == 6.0


def test_after_unload_reading_fails_with_the_importer_message(fresh_python):
    result = fresh_python.run(f"""
        import qvtPY
        path = {str(SAMPLES / "sample10_TYPE-2.c3d")!r}
        qvtPY.qvtReadAcquisition(path)
        qvtPY.unload()
        try:
            qvtPY.qvtReadAcquisition(path)
        except RuntimeError as error:
            print("refused:", error)
        """)
    assert result.stdout.startswith("refused: No handler found to support the given I/O device and/or format")


def relabelled(source, path, group, index, old, new):
    """The file with the text old in group:LABELS entry index replaced by new (of its length)."""
    assert len(old) == len(new)
    data = bytearray(pathlib.Path(source).read_bytes())
    labels = c3d_reader.C3DFile(data).parameter(group, "LABELS")
    width = labels.dims[0]
    raw = b"".join(text.encode("latin-1").ljust(width) for text in labels.texts())
    at = bytes(data).find(raw)
    assert at > 0 and bytes(data).count(raw) == 1
    entry = at + index * width
    assert bytes(data[entry:entry + width]).startswith(old.encode("latin-1"))
    data[entry:entry + len(old)] = new.encode("latin-1")
    path.write_bytes(data)
    return path


@pytest.mark.parametrize("group, index, old, new, count, get, append", [
    # The first point: byte 4330 of the file, "A22:RKNE" becomes "A22/RKNE".
    ("POINT", 0, "A22:RKNE", "A22/RKNE", qvtPY.qvtGetPointNumber, qvtPY.qvtGetPoint,
     lambda a: qvtPY.qvtAppendPoint(a, "marker", "NEW", np.ones((int(qvtPY.qvtGetPointFrameNumber(a)), 3)))),
    ("ANALOG", 2, "EMG1", "EMG/", qvtPY.qvtGetAnalogNumber, qvtPY.qvtGetAnalog,
     lambda a: qvtPY.qvtAppendAnalog(a, "NEW", np.ones((int(qvtPY.qvtGetAnalogFrameNumber(a)), 1)))),
])
def test_the_channels_a_read_keeps_are_numbered_without_gaps_and_an_appended_one_is_written(
        tmp_path, group, index, old, new, count, get, append):
    source = SAMPLES / "sample03_gait-pig.c3d"
    path = relabelled(source, tmp_path / "left_out.c3d", group, index, old, new)
    reader = c3d_reader.C3DFile.open(source)
    expected = list(reader.point_labels if group == "POINT" else reader.analog_labels)
    del expected[index]
    with pytest.warns(RuntimeWarning, match="'%s' cannot name a set" % new):
        acquisition = qvtPY.qvtReadAcquisition(str(path))
    assert count(acquisition) == len(expected)
    assert [get(acquisition, k)[1]["label"] for k in range(len(expected))] == expected

    append(acquisition)
    assert get(acquisition, len(expected))[1]["label"] == "NEW"
    written = tmp_path / "written.c3d"
    qvtPY.qvtWriteAcquisition(acquisition, str(written))
    back = qvtPY.qvtReadAcquisition(str(written))
    assert [get(back, k)[1]["label"] for k in range(len(expected) + 1)] == expected + ["NEW"]


def read_with_warnings(path):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        acquisition = qvtPY.qvtReadAcquisition(str(path))
    return acquisition, [str(w.message) for w in caught]


def what_a_lost_record_takes(acquisition):
    """Channel labels, metadata groups and parameters, force platforms and events."""
    tree = qvtPY.qvtGetMetaData(acquisition)["children"]
    platforms, _ = qvtPY.qvtGetForcePlatforms(acquisition)
    times, names, _, _ = qvtPY.qvtGetEventsValues(acquisition)
    return {
        "points": [qvtPY.qvtGetPoint(acquisition, k)[1]["label"]
                   for k in range(int(qvtPY.qvtGetPointNumber(acquisition)))],
        "analogs": [qvtPY.qvtGetAnalog(acquisition, k)[1]["label"]
                    for k in range(int(qvtPY.qvtGetAnalogNumber(acquisition)))],
        "metadata": {name: sorted(group["children"]) for name, group in tree.items() if name != "DeviceType"},
        "platforms": [(platform["type"], sorted(platform["channels"])) for platform in platforms if platform],
        "events": (list(names), np.asarray(times).tolist()),
    }


# Writers that leave descriptions out: one ends every parameter record at its data, the next
# record starting where the description's length would be; another writes each group's
# description without its length byte, so that its first letter reads as a length beyond the
# next record.
DESCRIPTION_LAYOUTS = {
    "records ending at their data": lambda group_id, name, data, description: data if group_id > 0 else None,
    "group descriptions without their length": lambda group_id, name, data, description: (
        (name.decode("latin-1").title() + " parameters").encode("latin-1") if group_id < 0 else None),
}


@pytest.mark.parametrize("layout", DESCRIPTION_LAYOUTS)
def test_records_whose_description_does_not_fit_keep_their_data(tmp_path, layout):
    source = SAMPLES / "sample03_gait-pig.c3d"
    path = tmp_path / "described.c3d"
    path.write_bytes(rewrite_parameters(source.read_bytes(), DESCRIPTION_LAYOUTS[layout]))
    expected = what_a_lost_record_takes(qvtPY.qvtReadAcquisition(str(source)))
    assert len(expected["points"]) == 77 and len(expected["analogs"]) == 30 and len(expected["metadata"]) == 9
    assert len(expected["platforms"]) == 2 and len(expected["events"][0]) == 9

    acquisition, texts = read_with_warnings(path)
    assert what_a_lost_record_takes(acquisition) == expected
    # One warning names the first record read without a description and counts the others.
    first = {"records ending at their data": "The parameter ANALYSIS:USED at offset 529",
             "group descriptions without their length": "The parameter group record 'ANALYSIS' at offset 516"}
    assert len(texts) == 1, texts
    assert re.fullmatch(re.escape(first[layout]) + r" is read without a description: its description( length)? "
                        r"\((1 byte|[02-9] bytes|\d\d+ bytes) at offset \d+\) does not fit before the next record "
                        r"\(at offset \d+\); \d+ more records are read without a description too", texts[0]), texts[0]

    # What the read kept, a write keeps.
    written = tmp_path / "written.c3d"
    qvtPY.qvtWriteAcquisition(acquisition, str(written))
    back = what_a_lost_record_takes(qvtPY.qvtReadAcquisition(str(written)))
    assert (back["points"], back["analogs"]) == (expected["points"], expected["analogs"])


def test_a_parameter_of_more_dimensions_than_the_store_holds_is_skipped_and_the_rest_read(tmp_path):
    """FORCE_PLATFORM:CAL_MATRIX of the type-4 sample declaring 80 dimensions (its own three and 77
    of extent 1): the store cannot hold it, the read goes on without it."""
    source = SAMPLES / "sample10_TYPE-4.c3d"

    def deeper(group_id, name, data, description):
        if name != b"CAL_MATRIX":
            return None
        kind, rank = data[0], data[1]
        return bytes([kind, 80]) + data[2:2 + rank] + bytes([1] * (80 - rank)) + data[2 + rank:] + b"\0"

    path = tmp_path / "deep.c3d"
    path.write_bytes(rewrite_parameters(source.read_bytes(), deeper))
    at = path.read_bytes().find(b"CAL_MATRIX") - 2
    expected = what_a_lost_record_takes(qvtPY.qvtReadAcquisition(str(source)))

    acquisition, texts = read_with_warnings(path)
    assert ("The parameter FORCE_PLATFORM:CAL_MATRIX at offset %d is not read: it has 80 dimensions, more than the "
            "32 a store attribute can have" % at) in texts
    got = what_a_lost_record_takes(acquisition)
    expected["metadata"]["FORCE_PLATFORM"].remove("CAL_MATRIX")
    for key in ("points", "analogs", "metadata", "events"):
        assert got[key] == expected[key], key
