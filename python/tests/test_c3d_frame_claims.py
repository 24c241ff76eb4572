"""qvtReadAcquisition on files whose header and parameters disagree about the frames or about where
they start (the files of standins/c3d/tests/frame_claim_files.py, each checked with the independent
reader): the frames there are read with a warning saying how, or the file is refused with the
reason; never a silent read of no frame or of the parameters' bytes. Every read runs with
warnings as errors but those its case expects."""

import pathlib
import sys
import warnings

import numpy as np
import pytest

import qvtPY

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "standins" / "c3d" / "tests"))
import frame_claim_files  # noqa: E402

INTACT = frame_claim_files.check_with_reader()


@pytest.mark.parametrize("case", frame_claim_files.CASES, ids=lambda case: case.name)
def test_frames_the_header_and_parameters_disagree_about_read_with_a_warning_or_are_refused(tmp_path, case):
    path = tmp_path / (case.name + ".c3d")
    path.write_bytes(case.data)
    if case.refusal is not None:
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            with pytest.raises(RuntimeError) as raised:
                qvtPY.qvtReadAcquisition(str(path))
        assert case.refusal in str(raised.value)
        return
    with warnings.catch_warnings(record=True) as record:
        warnings.simplefilter("always")
        acquisition = qvtPY.qvtReadAcquisition(str(path))
    assert [str(w.message) for w in record] == list(case.warnings)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        markers, _ = qvtPY.qvtGetMarkers(acquisition)
        assert list(markers) == list(frame_claim_files.LABELS)
        values = qvtPY.qvtGetMarkersValues(acquisition)
        expected = frame_claim_files.expected_points(case, INTACT).reshape(case.frames, 3 * frame_claim_files.POINTS)
        np.testing.assert_array_equal(values, expected)
        assert qvtPY.qvtGetFirstFrame(acquisition) == case.first_frame - 1
        assert qvtPY.qvtGetPointFrameNumber(acquisition) == case.frames
