"""Frames, rates and the interpolation gap of new and imported acquisitions, from Python."""

import pathlib
import sys
import warnings

import numpy as np
import pytest

import qvtPY
from c3d_builder import C3DBuilder

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "standins" / "c3d" / "tests" / "data"
sys.path.insert(0, str(ROOT / "testing" / "python"))
import c3d_reader  # noqa: E402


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
        # The analog channels follow: their first 400 samples stay.
        analogs = qvtPY.qvtGetAnalogsValues(acquisition)
        assert analogs.shape == (400, 16)
        np.testing.assert_array_equal(analogs, qvtPY.qvtGetAnalogsValues(qvtPY.qvtReadAcquisition(str(sample)))[:400])


def written_without_warnings(acquisition, path):
    """Writes the acquisition, checking that the export warned of nothing (no channel padded or
    cut), and gives the file as the independent reader reads it."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        qvtPY.qvtWriteAcquisition(acquisition, str(path))
    assert [str(w.message) for w in caught] == []
    return c3d_reader.C3DFile.open(str(path))


class TestAnalogChannelsFollowTheFrameCount:
    """A new frame count gives the analog channels frames x samples per frame samples, as it
    gives the point channels their frames: added samples hold NaN, and the setters, which take
    values of the new length, keep every one of them, in the store and in the file."""

    def check_every_sample_is_kept(self, acquisition, tmp_path):
        samples = int(qvtPY.qvtGetAnalogFrameNumber(acquisition))
        count = int(qvtPY.qvtGetAnalogNumber(acquisition))
        rng = np.random.default_rng(90)
        one = rng.normal(size=(samples, 1))
        qvtPY.qvtSetAnalogValues(acquisition, 0, one)
        np.testing.assert_array_equal(qvtPY.qvtGetAnalog(acquisition, 0)[0], one[:, 0].astype(
            qvtPY.qvtGetAnalog(acquisition, 0)[0].dtype))
        label = qvtPY.qvtGetAnalog(acquisition, 1)[1]["label"]
        qvtPY.qvtSetAnalogValues(acquisition, label, one)
        assert qvtPY.qvtGetAnalog(acquisition, label)[0].shape == (samples,)
        every = rng.normal(size=(samples, count)).astype(np.float32)
        qvtPY.qvtSetAnalogsValues(acquisition, every)
        stored = qvtPY.qvtGetAnalogsValues(acquisition)
        assert stored.shape == (samples, count)
        np.testing.assert_array_equal(stored, every.astype(np.float64))
        reference = written_without_warnings(acquisition, tmp_path / "grown.c3d")
        assert reference.analogs.shape == (samples, count)
        np.testing.assert_array_equal(reference.analogs, every.astype(np.float64))
        back = qvtPY.qvtReadAcquisition(str(tmp_path / "grown.c3d"))
        np.testing.assert_array_equal(qvtPY.qvtGetAnalogsValues(back), every.astype(np.float64))

    def test_a_new_acquisitions_analog_channels_grow_with_nan_and_keep_what_the_setters_give(self, tmp_path):
        acquisition = timed(points=1, frames=100, analogs=2, ratio=10)
        values = np.arange(2000, dtype=np.float64).reshape(1000, 2)
        qvtPY.qvtSetAnalogsValues(acquisition, values)
        qvtPY.qvtSetFrameNumber(acquisition, 110)
        assert qvtPY.qvtGetAnalogFrameNumber(acquisition) == 1100.0
        grown = qvtPY.qvtGetAnalogsValues(acquisition)
        assert grown.shape == (1100, 2)
        np.testing.assert_array_equal(grown[:1000], values)
        assert np.isnan(grown[1000:]).all()
        self.check_every_sample_is_kept(acquisition, tmp_path)

    @pytest.mark.parametrize("change", [10, -50])
    def test_an_imported_files_analog_channels_follow_the_frame_count(self, change, tmp_path):
        # Type-2 force platforms, 199 frames of 20 samples.
        acquisition = qvtPY.qvtReadAcquisition(str(SAMPLES / "sample10_TYPE-2.c3d"))
        before = qvtPY.qvtGetAnalogsValues(acquisition)
        assert before.shape[0] == 3980
        qvtPY.qvtSetFrameNumber(acquisition, 199 + change)
        samples = (199 + change) * 20
        assert qvtPY.qvtGetAnalogFrameNumber(acquisition) == samples
        after = qvtPY.qvtGetAnalogsValues(acquisition)
        assert after.shape == (samples, before.shape[1])
        kept = min(samples, 3980)
        np.testing.assert_array_equal(after[:kept], before[:kept])
        assert np.isnan(after[kept:]).all()
        assert qvtPY.qvtGetAnalog(acquisition, "FX1")[0].shape == (samples,)
        self.check_every_sample_is_kept(acquisition, tmp_path)

    def test_a_channel_appended_after_the_change_has_the_new_length(self, tmp_path):
        acquisition = timed(points=1, frames=100, analogs=1, ratio=2)
        qvtPY.qvtSetFrameNumber(acquisition, 120)
        qvtPY.qvtAppendAnalog(acquisition, "EMG", np.ones((240, 1)))
        assert qvtPY.qvtGetAnalogsValues(acquisition).shape == (240, 2)
        self.check_every_sample_is_kept(acquisition, tmp_path)
