"""Frames, rates and the interpolation gap of new and imported acquisitions, from Python."""

import pathlib

import numpy as np
import pytest

import qvtPY
from c3d_builder import C3DBuilder

SAMPLES = pathlib.Path(__file__).resolve().parents[2] / "standins" / "c3d" / "tests" / "data"


def single(value):
    return np.float32(value)


def timed(points=2, frames=100, analogs=0, ratio=1, rate=100):
    acquisition = qvtPY.qvtNewAcquisition(points, frames, analogs, ratio)
    qvtPY.qvtSetFrequency(acquisition, rate)
    return acquisition


class TestFirstAndLastFrame:
    def test_a_new_acquisition_starts_at_frame_0_and_a_new_first_frame_shifts_both(self):
        acquisition = timed()
        assert (qvtPY.qvtGetFirstFrame(acquisition), qvtPY.qvtGetLastFrame(acquisition)) == (0.0, 99.0)
        assert qvtPY.qvtSetFirstFrame(acquisition, 50) is None
        assert (qvtPY.qvtGetFirstFrame(acquisition), qvtPY.qvtGetLastFrame(acquisition)) == (50.0, 149.0)
        # The frame count does not move with the start.
        assert qvtPY.qvtGetPointFrameNumber(acquisition) == 100.0

    @pytest.mark.parametrize("first, rate", [(7, 30.0), (1, 3.0), (333, 7.0), (-5, 60.0), (123457, 0.3)])
    def test_the_first_frame_goes_through_a_start_time_in_single_precision(self, first, rate):
        acquisition = timed(rate=rate)
        qvtPY.qvtSetFirstFrame(acquisition, first)
        start = single(first) / single(rate)
        assert qvtPY.qvtGetFirstFrame(acquisition) == float(start * single(rate))
        assert qvtPY.qvtGetLastFrame(acquisition) == float(start * single(rate) + single(100) - single(1))

    @pytest.mark.parametrize("rate", [0.0, float("inf"), float("nan")])
    def test_a_files_rate_that_gives_no_start_time_is_refused_before_anything_changes(self, tmp_path, rate):
        # qvtSetFrequency takes no such rate: a file may hold one.
        path = tmp_path / "rate.c3d"
        path.write_bytes(C3DBuilder(points=1, frames=2, rate=rate).build())
        acquisition = qvtPY.qvtReadAcquisition(path)
        qvtPY.qvtAppendEvent(acquisition, "Heel", 1.0, "Left")
        for args in ((20,), (20, 1)):
            with pytest.raises(RuntimeError, match="^Impossible to set the first frame with a point rate of "):
                qvtPY.qvtSetFirstFrame(acquisition, *args)
        assert qvtPY.qvtGetEvents(acquisition)[0] == {"LeftHeel": 1.0}
        qvtPY.qvtSetFrequency(acquisition, 50)
        assert qvtPY.qvtGetFirstFrame(acquisition) == 0.0

    def test_a_new_acquisition_has_rate_0_and_needs_one_first(self):
        acquisition = qvtPY.qvtNewAcquisition(1, 10)
        with pytest.raises(RuntimeError, match="point rate of 0"):
            qvtPY.qvtSetFirstFrame(acquisition, 1)
        assert qvtPY.qvtGetFirstFrame(acquisition) == 0.0

    def test_the_three_argument_form_takes_any_int_and_only_an_int(self):
        acquisition = timed()
        for flag in (0, 1, -3):
            assert qvtPY.qvtSetFirstFrame(acquisition, 10, flag) is None
        overload = ("Wrong number or type of arguments for overloaded function 'qvtSetFirstFrame'.\n"
                    "  Possible C/C++ prototypes are:\n    qvtSetFirstFrame(ostrana::data_store,int)\n"
                    "    qvtSetFirstFrame(ostrana::data_store,int,int)\n")
        for args in ((10, "yes"), (10, 1.0), (1, 2, 3)):
            with pytest.raises(TypeError) as raised:
                qvtPY.qvtSetFirstFrame(acquisition, *args)
            assert str(raised.value).endswith(overload)
        assert qvtPY.qvtGetFirstFrame(acquisition) == 10.0


class TestFrameNumber:
    def test_frames_grow_and_shrink_every_point_group_and_the_analog_export_count(self):
        acquisition = timed(points=2, frames=100, analogs=0, ratio=10)
        assert qvtPY.qvtSetFrameNumber(acquisition, 200) is None
        assert qvtPY.qvtGetPointFrameNumber(acquisition) == 200.0
        assert qvtPY.qvtGetAnalogFrameNumber(acquisition) == 2000.0
        assert qvtPY.qvtGetLastFrame(acquisition) == 199.0
        qvtPY.qvtSetFrameNumber(acquisition, 3)
        assert (qvtPY.qvtGetPointFrameNumber(acquisition), qvtPY.qvtGetAnalogFrameNumber(acquisition)) == (3.0, 30.0)

    def test_the_three_argument_form_sets_the_ratio_first(self):
        acquisition = timed(points=1, frames=100)
        qvtPY.qvtSetFrameNumber(acquisition, 200, 20)
        assert qvtPY.qvtGetAnalogSampleNumberPerFrame(acquisition) == 20.0
        assert qvtPY.qvtGetAnalogFrameNumber(acquisition) == 4000.0

    def test_a_large_count_times_the_ratio_is_not_cut_to_32_bits(self):
        acquisition = timed(points=0, frames=0)
        qvtPY.qvtSetFrameNumber(acquisition, 300000000, 10)
        assert qvtPY.qvtGetAnalogFrameNumber(acquisition) == 3000000000.0

    @pytest.mark.parametrize("args, message", [
        ((-1,), "^The number of frames cannot be negative$"),
        ((-1, 20), "^The number of frames cannot be negative$"),
        ((50, 0), "^Ratio cannot be lower than 1$"),
    ])
    def test_refused_counts_and_ratios_change_nothing(self, args, message):
        acquisition = timed(points=1, frames=100, ratio=10)
        with pytest.raises(RuntimeError, match=message):
            qvtPY.qvtSetFrameNumber(acquisition, *args)
        assert (qvtPY.qvtGetPointFrameNumber(acquisition), qvtPY.qvtGetAnalogFrameNumber(acquisition),
                qvtPY.qvtGetAnalogSampleNumberPerFrame(acquisition)) == (100.0, 1000.0, 10.0)

    def test_the_ratio_cannot_change_under_analog_channels(self):
        acquisition = timed(points=1, frames=100, analogs=2, ratio=10)
        with pytest.raises(RuntimeError, match="already contains analog channels"):
            qvtPY.qvtSetFrameNumber(acquisition, 200, 20)
        assert qvtPY.qvtGetPointFrameNumber(acquisition) == 100.0


class TestFrequencyAndGap:
    def test_a_rate_leaves_frame_counts_and_moves_the_first_frame_with_it(self):
        acquisition = timed(points=2, frames=100, ratio=10, rate=100)
        qvtPY.qvtSetFirstFrame(acquisition, 50)
        assert qvtPY.qvtSetFrequency(acquisition, 200) is None
        assert qvtPY.qvtGetPointFrequency(acquisition) == 200.0
        assert (qvtPY.qvtGetPointFrameNumber(acquisition), qvtPY.qvtGetAnalogFrameNumber(acquisition)) == (100.0, 1000.0)
        # The start time stays 0.5 s: at 200 Hz that is frame 100.
        assert qvtPY.qvtGetFirstFrame(acquisition) == 100.0

    def test_an_int_rate_is_taken_and_a_text_refused(self):
        acquisition = timed()
        qvtPY.qvtSetFrequency(acquisition, 120)
        assert qvtPY.qvtGetPointFrequency(acquisition) == 120.0
        with pytest.raises(TypeError, match=r"^in method 'qvtSetFrequency', argument 2 of type 'double'$"):
            qvtPY.qvtSetFrequency(acquisition, "120")

    def test_the_gap_is_written_as_an_int(self):
        acquisition = qvtPY.qvtNewAcquisition()
        assert qvtPY.qvtGetMaxInterpolationGap(acquisition) == 0.0
        assert qvtPY.qvtSetMaxInterpolationGap(acquisition, 10) is None
        assert qvtPY.qvtGetMaxInterpolationGap(acquisition) == 10.0
        with pytest.raises(TypeError, match=r"^in method 'qvtSetMaxInterpolationGap', argument 2 of type 'int'$"):
            qvtPY.qvtSetMaxInterpolationGap(acquisition, 1.5)

    def test_a_store_without_the_layout_reads_0_and_refuses_the_gap(self):
        empty = qvtPY.data_store()
        assert (qvtPY.qvtGetFirstFrame(empty), qvtPY.qvtGetLastFrame(empty)) == (0.0, -1.0)
        with pytest.raises(RuntimeError, match=r"^Impossible to retrieve group with path : 'Format/Header'$"):
            qvtPY.qvtSetMaxInterpolationGap(empty, 3)


class TestImportedAcquisitions:
    """The channels of an imported file, and the raw point and analog sets whose rate and frame
    count the getters read."""

    @pytest.fixture(scope="class")
    def sample(self):
        return SAMPLES / "sample01_Eb015pi.c3d"

    def test_a_rate_reaches_the_getters_of_an_imported_acquisition(self, sample):
        acquisition = qvtPY.qvtReadAcquisition(str(sample))
        assert (qvtPY.qvtGetPointFrequency(acquisition), qvtPY.qvtGetAnalogFrequency(acquisition)) == (50.0, 200.0)
        qvtPY.qvtSetFrequency(acquisition, 100)
        assert (qvtPY.qvtGetPointFrequency(acquisition), qvtPY.qvtGetAnalogFrequency(acquisition)) == (100.0, 400.0)
        assert qvtPY.qvtGetPoints(acquisition)[1]["frequency"] == 100.0
        assert qvtPY.qvtGetPointFrameNumber(acquisition) == 450.0

    def test_an_imported_first_frame_moves_with_the_start(self, sample):
        acquisition = qvtPY.qvtReadAcquisition(str(sample))
        assert (qvtPY.qvtGetFirstFrame(acquisition), qvtPY.qvtGetLastFrame(acquisition)) == (0.0, 449.0)
        qvtPY.qvtSetFirstFrame(acquisition, 25, 1)
        assert (qvtPY.qvtGetFirstFrame(acquisition), qvtPY.qvtGetLastFrame(acquisition)) == (25.0, 474.0)
        assert qvtPY.qvtGetPoints(acquisition)[1]["firstFrame"] == 26.0

    def test_imported_point_channels_take_a_new_frame_count(self, sample):
        acquisition = qvtPY.qvtReadAcquisition(str(sample))
        before = qvtPY.qvtGetMarkersValues(acquisition)
        qvtPY.qvtSetFrameNumber(acquisition, 100)
        assert qvtPY.qvtGetPointFrameNumber(acquisition) == 100.0
        assert qvtPY.qvtGetAnalogFrameNumber(acquisition) == 400.0
        np.testing.assert_array_equal(qvtPY.qvtGetMarkersValues(acquisition), before[:100])
        # The analog channels keep their samples.
        assert qvtPY.qvtGetAnalogsValues(acquisition).shape == (1800, 16)
