"""qvtReadAcquisition on the table of file shapes of standins/c3d/tests/frame_claim_files.py (frame
counts that disagree, data starts that disagree, parameter sections that declare more or fewer
blocks than their records fill), each in the Intel, DEC and MIPS forms and each checked with the
independent reader: the frames its case names with exactly its warnings, or its refusal. A case
without warnings is read with warnings as errors. Then what such reads leave in the metadata: the
file's own counts, editable as any imported parameter, and written back as the frames read."""

import pathlib
import sys
import warnings

import numpy as np
import pytest

import qvtPY

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "standins" / "c3d" / "tests"))
import frame_claim_files  # noqa: E402

FILES = [pytest.param(case, built, id=f"{case.name}-{processor}")
         for case, processor, built in frame_claim_files.files()]
CASES = {case.name: case for case in frame_claim_files.CASES}


def read(path, case, built):
    """The acquisition, read with warnings as errors when the case expects none."""
    with warnings.catch_warnings(record=True) as record:
        warnings.simplefilter("error" if not case.warning_texts else "always")
        acquisition = qvtPY.qvtReadAcquisition(str(path))
    assert [str(w.message) for w in record] == case.warnings(built)
    return acquisition


@pytest.mark.parametrize("case, built", FILES)
def test_each_shape_reads_its_frames_with_its_warnings_or_is_refused(tmp_path, case, built):
    path = tmp_path / (case.name + ".c3d")
    path.write_bytes(built.data)
    if case.refusal is not None:
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            with pytest.raises(RuntimeError) as raised:
                qvtPY.qvtReadAcquisition(str(path))
        assert case.refusal_text(built) in str(raised.value)
        return
    reader = frame_claim_files.check_with_reader(case, built)
    acquisition = read(path, case, built)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        if case.layout.channels == "points":
            markers, _ = qvtPY.qvtGetMarkers(acquisition)
            assert list(markers) == frame_claim_files.labels(case)
            values = qvtPY.qvtGetMarkersValues(acquisition)
            expected = frame_claim_files.expected_points(case)
            columns = 3 * len(markers)
            np.testing.assert_array_equal(values, expected.reshape(case.frames, columns))
            np.testing.assert_array_equal(values, reader.points[:, :, :3].reshape(case.frames, columns))
        else:
            np.testing.assert_array_equal(qvtPY.qvtGetAnalogsValues(acquisition),
                                          frame_claim_files.expected_analogs(case))
            np.testing.assert_array_equal(qvtPY.qvtGetAnalogsValues(acquisition), reader.analogs)
        assert qvtPY.qvtGetFirstFrame(acquisition) == case.first_frame - 1
        assert qvtPY.qvtGetPointFrameNumber(acquisition) == case.frames == reader.frames


def built_file(tmp_path, name, processor=frame_claim_files.INTEL):
    case = CASES[name]
    built = frame_claim_files.build(case.layout, processor)
    path = tmp_path / (name + ".c3d")
    path.write_bytes(built.data)
    return case, built, path


def metadata_value(acquisition, group, name):
    return qvtPY.qvtGetMetaData(acquisition, group, name)["info"]


@pytest.mark.parametrize("processor", frame_claim_files.PROCESSORS.values())
def test_the_counts_a_read_set_aside_stay_in_the_metadata_and_are_written_as_the_frames_read(tmp_path, processor):
    case, built, path = built_file(tmp_path, "stale-long-frames", processor)
    acquisition = read(path, case, built)
    # The metadata keeps what the file says, in the types the metadata edits take.
    assert metadata_value(acquisition, "POINT", "FRAMES")["format"] == "Integer"
    assert metadata_value(acquisition, "POINT", "FRAMES")["values"] == 20
    assert metadata_value(acquisition, "POINT", "LONG_FRAMES")["format"] == "Real"
    assert metadata_value(acquisition, "POINT", "LONG_FRAMES")["values"] == 25.0
    # Edits of them are the metadata edits of any parameter (the write makes them again, and says so).
    with pytest.warns(RuntimeWarning, match="POINT:LONG_FRAMES keeps this value in the acquisition only"):
        qvtPY.qvtSetMetaDataFormat(acquisition, "POINT", "LONG_FRAMES", "Integer")
    long_frames = metadata_value(acquisition, "POINT", "LONG_FRAMES")
    assert (long_frames["format"], long_frames["values"]) == ("Integer", 25)
    with pytest.warns(RuntimeWarning, match="POINT:FRAMES keeps this value in the acquisition only"):
        qvtPY.qvtSetMetaDataValue(acquisition, "POINT", "FRAMES", 21)
    assert metadata_value(acquisition, "POINT", "FRAMES")["values"] == 21
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        written = tmp_path / "written.c3d"
        qvtPY.qvtWriteAcquisition(acquisition, str(written))
        # A write makes the counts again from the frames: the file reads back silently.
        again = qvtPY.qvtReadAcquisition(str(written))
    assert qvtPY.qvtGetPointFrameNumber(again) == 20
    assert metadata_value(again, "POINT", "FRAMES")["values"] == 20
    assert metadata_value(again, "POINT", "LONG_FRAMES")["values"] == 20.0
    np.testing.assert_array_equal(qvtPY.qvtGetMarkersValues(again), qvtPY.qvtGetMarkersValues(acquisition))


def test_a_record_left_out_is_missing_from_the_metadata_and_can_be_added_again(tmp_path):
    case, built, path = built_file(tmp_path, "labels-into-the-data")
    acquisition = read(path, case, built)
    with pytest.raises(RuntimeError, match="LABELS"):
        qvtPY.qvtGetMetaData(acquisition, "POINT", "LABELS")
    assert "UNITS" in qvtPY.qvtGetMetaData(acquisition, "POINT")["children"]
    with pytest.warns(RuntimeWarning, match="POINT:LABELS keeps this value in the acquisition only"):
        qvtPY.qvtAppendMetaData(acquisition, "POINT", "LABELS", {"format": "Char", "values": ["P0", "P1"]})
    assert list(metadata_value(acquisition, "POINT", "LABELS")["values"]) == ["P0", "P1"]
