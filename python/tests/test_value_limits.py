"""Values a C3D file cannot keep are refused where a script gives them, before anything changes,
with a message naming the value and what is allowed: rates, event times and ids, channel counts,
the interpolation gap and the values of point and analog channels. The values at the limits are written and read back unchanged."""

import math
import pathlib
import sys

import numpy as np
import pytest

import qvtPY
from c3d_builder import C3DBuilder

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "standins" / "c3d" / "tests" / "data"
sys.path.insert(0, str(ROOT / "testing" / "python"))
import c3d_reader  # noqa: E402
FLT_MAX = float(np.finfo(np.float32).max)
# FLT_MAX plus half a unit in the last place: finite numbers of a smaller magnitude round to a
# finite single-precision number, the others to an infinity.
ROUNDING_LIMIT = 2.0**128 - 2.0**103
SINGLE_PRECISION = (f"greater than -3.4028235677973366e+38 and less than 3.4028235677973366e+38, which the file "
                    f"keeps as the nearest single-precision number (at most 3.4028235e+38 in magnitude)")
# The smallest rate single precision keeps above 0.
LOWEST_RATE = np.nextafter(np.float32(0), np.float32(1))


def refuses(message, function, *args):
    with pytest.raises(RuntimeError) as raised:
        function(*args)
    assert type(raised.value) is RuntimeError and str(raised.value) == message


def rate_error(rate, samples_per_frame):
    return (f"Invalid point rate: {rate}. A point rate must be a finite number of frames per second from "
            f"{str(LOWEST_RATE)} to {FLT_MAX / samples_per_frame!r}: the file keeps the point rate and the analog rate "
            f"({samples_per_frame} samples per frame times the point rate) in single precision")


def time_base(acquisition):
    return (qvtPY.qvtGetPointFrequency(acquisition), qvtPY.qvtGetFirstFrame(acquisition),
            qvtPY.qvtGetAnalogs(acquisition)[1].get("frequency"))


class TestRates:
    @pytest.mark.parametrize("ratio, rate, shown", [
        (1, -5.0, "-5"), (1, math.nan, "nan"), (1, math.inf, "inf"), (1, -math.inf, "-inf"), (1, 0.0, "0"),
        (1, -0.0, "-0"), (1, 3.5e38, "3.5e+38"), (10, 3e38, "3e+38"), (1, 1e-46, "1e-46"), (1, 5e-324, "5e-324"),
    ])
    def test_a_rate_no_file_keeps_is_refused_and_changes_nothing(self, ratio, rate, shown):
        acquisition = qvtPY.qvtNewAcquisition(1, 10, 1, ratio)
        qvtPY.qvtSetFrequency(acquisition, 50)
        qvtPY.qvtSetFirstFrame(acquisition, 5)
        before = time_base(acquisition)
        refuses(rate_error(shown, ratio), qvtPY.qvtSetFrequency, acquisition, rate)
        assert time_base(acquisition) == before

    @pytest.mark.parametrize("ratio, rate", [(1, 3e38), (1, float(np.float32(FLT_MAX))), (2, FLT_MAX / 2),
                                             (1, float(LOWEST_RATE)), (1, 1e-29)])
    def test_the_rates_at_the_limits_are_written_and_read_back(self, ratio, rate, tmp_path):
        acquisition = qvtPY.qvtNewAcquisition(1, 10, 1, ratio)
        qvtPY.qvtSetFrequency(acquisition, rate)
        assert qvtPY.qvtGetAnalogs(acquisition)[1]["frequency"] == rate * ratio
        qvtPY.qvtWriteAcquisition(acquisition, tmp_path / "rate.c3d")
        again = qvtPY.qvtReadAcquisition(tmp_path / "rate.c3d")
        # The file keeps both rates in single precision.
        assert qvtPY.qvtGetPointFrequency(again) == float(np.float32(rate))
        assert qvtPY.qvtGetAnalogs(again)[1]["frequency"] == float(np.float32(rate * ratio))

    def test_a_rate_at_which_the_first_frame_has_no_finite_number_is_refused(self):
        # At a tiny rate a late first frame starts at a huge time: a faster rate would make its
        # frame number infinite.
        acquisition = qvtPY.qvtNewAcquisition(1, 10)
        qvtPY.qvtSetFrequency(acquisition, 1e-29)
        qvtPY.qvtSetFirstFrame(acquisition, 2**31 - 1)
        before = time_base(acquisition)
        start = str(np.float32(2**31 - 1) / np.float32(1e-29))
        refuses(f"Invalid point rate: 100. The acquisition starts at {start} s: at this rate its first frame would "
                f"be {float(np.float32(start)) * 100:g}, beyond the single-precision numbers the file keeps it in",
                qvtPY.qvtSetFrequency, acquisition, 100.0)
        assert time_base(acquisition) == before and math.isfinite(before[1])
        qvtPY.qvtSetFirstFrame(acquisition, 0)
        qvtPY.qvtSetFrequency(acquisition, 100.0)
        assert qvtPY.qvtGetFirstFrame(acquisition) == 0.0

    def test_a_first_frame_that_would_move_an_event_beyond_single_precision_is_refused(self):
        acquisition = qvtPY.qvtNewAcquisition(1, 10)
        qvtPY.qvtSetFrequency(acquisition, 1e-29)
        qvtPY.qvtAppendEvent(acquisition, "Heel", 1.0, "Left")
        qvtPY.qvtAppendEvent(acquisition, "Toe", 2e38, "Left")
        before = qvtPY.qvtGetEvents(acquisition)[0]
        moved = float(np.float32(2e38)) + float(np.float32(2**31 - 1) / np.float32(1e-29))
        refuses(time_error(repr(moved)), qvtPY.qvtSetFirstFrame, acquisition, 2**31 - 1, 1)
        assert qvtPY.qvtGetFirstFrame(acquisition) == 0.0 and qvtPY.qvtGetEvents(acquisition)[0] == before

    def test_more_samples_per_frame_whose_analog_rate_no_file_keeps_are_refused(self):
        acquisition = qvtPY.qvtNewAcquisition(1, 10)
        qvtPY.qvtSetFrequency(acquisition, 3e38)
        refuses("Invalid number of analog samples per frame: 2. At the point rate 3e+38 the analog rate would be "
                "6e+38, beyond the single-precision number the file keeps it in",
                qvtPY.qvtSetAnalogSampleNumberPerFrame, acquisition, 2)
        assert qvtPY.qvtGetAnalogSampleNumberPerFrame(acquisition) == 1.0

    def test_a_first_frame_whose_start_time_is_infinite_at_the_files_rate_is_refused(self, tmp_path):
        path = tmp_path / "slow.c3d"
        path.write_bytes(C3DBuilder(points=1, frames=2, rate=1e-39).build())
        acquisition = qvtPY.qvtReadAcquisition(path)
        qvtPY.qvtAppendEvent(acquisition, "Heel", 1.0, "Left")
        rate = str(np.float32(1e-39))
        refuses(f"Impossible to set the first frame 5 at the point rate {rate}: its start time (5 / {rate} s) is "
                "beyond the single-precision numbers", qvtPY.qvtSetFirstFrame, acquisition, 5, 1)
        assert qvtPY.qvtGetFirstFrame(acquisition) == 0.0
        assert qvtPY.qvtGetEvents(acquisition)[0] == {"LeftHeel": 1.0}


def time_error(shown):
    return f"Invalid event time: {shown}. An event time must be a number of seconds {SINGLE_PRECISION}"


def id_error(value):
    return f"Invalid event id: {value}. An event id must be from -32768 to 32767, the 16 bits the file keeps it in " \
           "(-1 for none)"


class TestEvents:
    @pytest.mark.parametrize("time, shown", [
        (math.nan, "nan"), (math.inf, "inf"), (-math.inf, "-inf"), (1e39, "1e+39"), (-3.5e38, "-3.5e+38"),
        (ROUNDING_LIMIT, "3.4028235677973366e+38"),
    ])
    def test_a_time_no_file_keeps_is_refused_and_makes_no_event(self, time, shown):
        acquisition = qvtPY.qvtNewAcquisition()
        refuses(time_error(shown), qvtPY.qvtAppendEvent, acquisition, "Heel", time, "Left")
        assert qvtPY.qvtGetEvents(acquisition)[0] == {} and qvtPY.qvtGetEventNumber(acquisition) == 0.0

    @pytest.mark.parametrize("event_id", [2**31 - 1, 32768, -32769, -2**31])
    def test_an_id_beyond_16_bits_is_refused_when_appending_and_when_set(self, event_id, tmp_path):
        acquisition = qvtPY.qvtNewAcquisition(1, 10)
        qvtPY.qvtSetFrequency(acquisition, 100)
        refuses(id_error(event_id), qvtPY.qvtAppendEvent, acquisition, "Heel", 1.0, "Left", "", "", event_id)
        assert qvtPY.qvtGetEventNumber(acquisition) == 0.0
        qvtPY.qvtAppendEvent(acquisition, "Heel", 0.05, "Left", "", "", 7)
        refuses(id_error(event_id), qvtPY.qvtSetEventId, acquisition, "LeftHeel", event_id)
        # The id the refused call would have changed is written as it was.
        qvtPY.qvtWriteAcquisition(acquisition, tmp_path / "id.c3d")
        again = qvtPY.qvtReadAcquisition(tmp_path / "id.c3d")
        assert np.ravel(qvtPY.qvtGetMetaData(again, "EVENT", "ICON_IDS")["info"]["values"]).tolist() == [7]

    def test_the_times_and_ids_at_the_limits_are_written_as_given(self, tmp_path):
        acquisition = qvtPY.qvtNewAcquisition(1, 10)
        qvtPY.qvtSetFrequency(acquisition, 100)
        for label, time, event_id in (("Low", -FLT_MAX, -32768), ("High", FLT_MAX, 32767), ("Some", 0.05, 3)):
            qvtPY.qvtAppendEvent(acquisition, label, time, "Left", "", "", event_id)
        qvtPY.qvtSetEventId(acquisition, "LeftSome", -32768)
        qvtPY.qvtWriteAcquisition(acquisition, tmp_path / "limits.c3d")
        again = qvtPY.qvtReadAcquisition(tmp_path / "limits.c3d")
        values = qvtPY.qvtGetEvents(again)[0]
        assert (values["LeftLow"], values["LeftHigh"]) == (-FLT_MAX, FLT_MAX)
        labels = [label.strip() for label in qvtPY.qvtGetMetaData(again, "EVENT", "LABELS")["info"]["values"]]
        ids = qvtPY.qvtGetMetaData(again, "EVENT", "ICON_IDS")["info"]["values"].tolist()
        assert dict(zip(labels, ids)) == {"Low": -32768, "Some": -32768, "High": 32767}


def count_error(kind, count):
    return f"Invalid number of {kind} channels: {count}. The number must be from 0 to 65535, the channels a C3D " \
           "file can hold"


class TestChannelCounts:
    @pytest.mark.parametrize("counts, kind, count", [
        ((-1,), "point", -1), ((65536,), "point", 65536), ((2**31 - 1, 10), "point", 2**31 - 1),
        ((0, 10, -1), "analog", -1), ((1, 10, 2**31 - 1, 1), "analog", 2**31 - 1),
    ])
    def test_a_new_acquisition_of_more_channels_than_a_file_holds_is_refused(self, counts, kind, count):
        refuses(count_error(kind, count), qvtPY.qvtNewAcquisition, *counts)

    @pytest.mark.parametrize("function, kind", [("qvtSetPointNumber", "point"), ("qvtSetAnalogNumber", "analog")])
    @pytest.mark.parametrize("count", [-1, 65536, 2**31 - 1, -2**31])
    def test_a_count_no_file_holds_is_refused_and_changes_nothing(self, function, kind, count):
        acquisition = qvtPY.qvtNewAcquisition(2, 10, 3)
        refuses(count_error(kind, count), getattr(qvtPY, function), acquisition, count)
        assert (qvtPY.qvtGetPointNumber(acquisition), qvtPY.qvtGetAnalogNumber(acquisition)) == (2.0, 3.0)

    def test_a_count_of_0_removes_every_channel(self):
        acquisition = qvtPY.qvtNewAcquisition(2, 10, 3)
        qvtPY.qvtSetPointNumber(acquisition, 0)
        qvtPY.qvtSetAnalogNumber(acquisition, 0)
        assert (qvtPY.qvtGetPointNumber(acquisition), qvtPY.qvtGetAnalogNumber(acquisition)) == (0.0, 0.0)


class TestInterpolationGap:
    @pytest.mark.parametrize("gap", [-1, 65536, 2**31 - 1, -2**31])
    def test_a_gap_beyond_an_unsigned_16_bit_word_is_refused_and_changes_nothing(self, gap):
        acquisition = qvtPY.qvtNewAcquisition()
        qvtPY.qvtSetMaxInterpolationGap(acquisition, 12)
        refuses(f"Invalid maximum interpolation gap: {gap}. The gap must be from 0 to 65535 frames, the 16 bits the "
                "file keeps it in", qvtPY.qvtSetMaxInterpolationGap, acquisition, gap)
        assert qvtPY.qvtGetMaxInterpolationGap(acquisition) == 12.0

    @pytest.mark.parametrize("gap", [0, 65535])
    def test_the_gaps_at_the_limits_are_written_as_given(self, tmp_path, gap):
        acquisition = qvtPY.qvtNewAcquisition(1, 10)
        qvtPY.qvtSetFrequency(acquisition, 100)
        qvtPY.qvtSetMaxInterpolationGap(acquisition, gap)
        qvtPY.qvtWriteAcquisition(acquisition, tmp_path / "gap.c3d")
        assert qvtPY.qvtGetMaxInterpolationGap(qvtPY.qvtReadAcquisition(tmp_path / "gap.c3d")) == float(gap)


def value_error(channel, shown):
    return (f"Invalid value of the channel '{channel}': {shown}. A channel value must be NaN, an infinity or a number "
            f"{SINGLE_PRECISION}")


def channels_state(acquisition):
    return (qvtPY.qvtGetPointsValues(acquisition), qvtPY.qvtGetAnalogsValues(acquisition),
            qvtPY.qvtGetPointNumber(acquisition), qvtPY.qvtGetAnalogNumber(acquisition))


def assert_same_state(state, before):
    # New channels hold NaN: compared as arrays, NaN equals NaN.
    np.testing.assert_array_equal(state[0], before[0])
    np.testing.assert_array_equal(state[1], before[1])
    assert state[2:] == before[2:]


def with_value(shape, row, column, value):
    """A float64 matrix of new values (every one differs from what the channels hold) with value
    at [row, column]."""
    matrix = np.arange(np.prod(shape), dtype=np.float64).reshape(shape) + 0.5
    matrix[row, column] = value
    return matrix


class TestChannelValues:
    """Point coordinates and analog samples are kept in single precision by the file (and by the
    channels of a read file): a finite value beyond that range is refused, naming the channel and
    the value, before any channel changes; NaN, the infinities and every single-precision number
    are taken."""

    # (function, arguments before the matrix, matrix shape, [row, column] of the value, channel named)
    CASES = [
        ("qvtSetPointValues", (1,), (10, 3), (3, 2), "unamed_1"),
        ("qvtSetPointValues", ("unamed_0",), (10, 3), (9, 0), "unamed_0"),
        ("qvtSetPointsValues", (), (10, 6), (0, 4), "unamed_1"),
        ("qvtSetMarkersValues", (), (10, 6), (5, 5), "unamed_1"),
        ("qvtAppendPoint", ("marker", "New"), (10, 3), (2, 1), "New"),
        ("qvtSetAnalogValues", (1,), (10, 1), (4, 0), "unamed_1"),
        ("qvtSetAnalogValues", ("unamed_0",), (10, 1), (0, 0), "unamed_0"),
        ("qvtSetAnalogsValues", (), (10, 2), (7, 1), "unamed_1"),
        ("qvtAppendAnalog", ("EMG",), (10, 1), (9, 0), "EMG"),
    ]

    @pytest.mark.parametrize("function, arguments, shape, at, channel", CASES)
    @pytest.mark.parametrize("value, shown", [(1e39, "1e+39"), (-3.5e38, "-3.5e+38"), (1.7976931348623157e308,
                                                                                        "1.7976931348623157e+308"),
                                              (-ROUNDING_LIMIT, "-3.4028235677973366e+38")])
    def test_a_finite_value_beyond_single_precision_is_refused_before_anything_changes(
            self, function, arguments, shape, at, channel, value, shown):
        acquisition = qvtPY.qvtNewAcquisition(2, 10, 2, 1)
        qvtPY.qvtSetFrequency(acquisition, 100)
        before = channels_state(acquisition)
        refuses(value_error(channel, shown), getattr(qvtPY, function), acquisition, *arguments,
                with_value(shape, *at, value))
        assert_same_state(channels_state(acquisition), before)

    def test_a_read_files_float32_channel_refuses_the_value_it_would_keep_as_infinity(self):
        acquisition = qvtPY.qvtReadAcquisition(str(SAMPLES / "sample01_Eb015pi.c3d"))
        label = qvtPY.qvtGetPoint(acquisition, 0)[1]["label"]
        before = qvtPY.qvtGetPoint(acquisition, label)[0].copy()
        values = before.astype(np.float64)
        values[0, 0] = 1e39
        refuses(value_error(label, "1e+39"), qvtPY.qvtSetPointValues, acquisition, label, values)
        np.testing.assert_array_equal(qvtPY.qvtGetPoint(acquisition, label)[0], before)

    def test_the_values_at_the_limits_are_written_and_read_back(self, tmp_path):
        acquisition = qvtPY.qvtNewAcquisition(1, 4, 1, 1)
        qvtPY.qvtSetFrequency(acquisition, 100)
        points = np.array([[FLT_MAX, -FLT_MAX, 1e-45], [1.0, 2.0, 3.0], [-1e38, 1e38, 0.0], [4.0, 5.0, 6.0]])
        analogs = np.array([[FLT_MAX], [-math.inf], [math.inf], [-FLT_MAX]])
        qvtPY.qvtSetPointValues(acquisition, 0, points)
        qvtPY.qvtSetAnalogValues(acquisition, 0, analogs)
        # float32 matrices hold nothing a channel refuses.
        qvtPY.qvtSetMarkersValues(acquisition, points.astype(np.float32))
        path = tmp_path / "limits.c3d"
        qvtPY.qvtWriteAcquisition(acquisition, str(path))
        expected_points = points.astype(np.float32).astype(np.float64)
        reference = c3d_reader.C3DFile.open(str(path))
        np.testing.assert_array_equal(reference.points[:, 0, :3], expected_points)
        np.testing.assert_array_equal(reference.analogs, analogs)
        back = qvtPY.qvtReadAcquisition(str(path))
        np.testing.assert_array_equal(qvtPY.qvtGetPointsValues(back), expected_points)
        np.testing.assert_array_equal(qvtPY.qvtGetAnalogsValues(back), analogs)


def read_file_acquisition(path):
    """A read file of 2 points (P1, P2) and 2 analog channels (A1, A2), 10 frames: its channels are
    float32."""
    builder = C3DBuilder(points=2, frames=10).analogs(["A1", "A2"], [[0.5, -0.5]] * 10)
    builder.texts(1, "LABELS", ["P1", "P2"], 4)
    path.write_bytes(builder.build())
    return qvtPY.qvtReadAcquisition(str(path))


class TestTheSinglePrecisionBound:
    """A finite number of a magnitude below FLT_MAX plus half a unit in the last place (the bound
    3.4028235e+38 that the refusals print among them) is kept as the single-precision number it
    rounds to, FLT_MAX at the top, and never becomes an infinity: in the float32 channels of a read
    file, in a written file, in an event and in a Real parameter alike; the first number beyond is
    refused by each of them."""

    AT_THE_BOUND = [3.4028235e38, -3.4028235e38, float(np.nextafter(ROUNDING_LIMIT, 0.0))]

    @staticmethod
    def nearest_float32(value):
        return float(np.float32(value))

    @pytest.mark.parametrize("function, arguments, shape, at, channel", TestChannelValues.CASES)
    @pytest.mark.parametrize("value", AT_THE_BOUND)
    def test_a_new_channel_keeps_the_value_and_the_file_its_nearest_float32(self, function, arguments, shape, at,
                                                                            channel, value, tmp_path):
        acquisition = qvtPY.qvtNewAcquisition(2, 10, 2, 1)
        qvtPY.qvtSetFrequency(acquisition, 100)
        getattr(qvtPY, function)(acquisition, *arguments, with_value(shape, *at, value))
        points = "Analog" not in function
        held = qvtPY.qvtGetPointsValues(acquisition) if points else qvtPY.qvtGetAnalogsValues(acquisition)
        # The module's channels are float64: the value is kept as given.
        assert value in held
        path = tmp_path / "bound.c3d"
        qvtPY.qvtWriteAcquisition(acquisition, str(path))
        reference = c3d_reader.C3DFile.open(str(path))
        written = reference.points[:, :, :3] if points else reference.analogs
        assert not np.isinf(written).any()
        assert self.nearest_float32(value) in written
        back = qvtPY.qvtReadAcquisition(str(path))
        read = qvtPY.qvtGetPointsValues(back) if points else qvtPY.qvtGetAnalogsValues(back)
        assert not np.isinf(read).any() and self.nearest_float32(value) in read

    @pytest.mark.parametrize("function, arguments, columns", [
        ("qvtSetPointValues", ("P2",), 3), ("qvtSetPointValues", (0,), 3), ("qvtSetPointsValues", (), 6),
        ("qvtSetMarkersValues", (), 6), ("qvtSetAnalogValues", ("A1",), 1), ("qvtSetAnalogValues", (1,), 1),
        ("qvtSetAnalogsValues", (), 2),
    ])
    @pytest.mark.parametrize("value", AT_THE_BOUND)
    def test_a_read_files_float32_channel_holds_the_nearest_float32(self, function, arguments, columns, value,
                                                                   tmp_path):
        acquisition = read_file_acquisition(tmp_path / "read.c3d")
        getattr(qvtPY, function)(acquisition, *arguments, with_value((10, columns), 4, columns - 1, value))
        analogs = "Analog" in function
        held = qvtPY.qvtGetAnalogsValues(acquisition) if analogs else qvtPY.qvtGetPointsValues(acquisition)
        assert not np.isinf(held).any()
        assert self.nearest_float32(value) in held

    @pytest.mark.parametrize("value", AT_THE_BOUND)
    def test_events_and_real_parameters_keep_the_same_numbers_as_channels(self, value, tmp_path):
        acquisition = qvtPY.qvtNewAcquisition(1, 10)
        qvtPY.qvtSetFrequency(acquisition, 100)
        qvtPY.qvtAppendEvent(acquisition, "Heel", value, "Left")
        assert qvtPY.qvtGetEvents(acquisition)[0]["LeftHeel"] == self.nearest_float32(value)
        tree = qvtPY.qvtAppendMetaData(acquisition, "G", "P", {"format": "Real", "values": [value, 1.5]})
        np.testing.assert_array_equal(tree["children"]["G"]["children"]["P"]["info"]["values"],
                                      np.array([self.nearest_float32(value), 1.5], dtype=np.float32))
        tree = qvtPY.qvtSetMetaDataValue(acquisition, "G", "P", [1.5, value])
        np.testing.assert_array_equal(tree["children"]["G"]["children"]["P"]["info"]["values"],
                                      np.array([1.5, self.nearest_float32(value)], dtype=np.float32))
        qvtPY.qvtAppendMetaData(acquisition, "G", "T", {"format": "Char", "values": [repr(value)]})
        tree = qvtPY.qvtSetMetaDataFormat(acquisition, "G", "T", "Real")
        np.testing.assert_array_equal(tree["children"]["G"]["children"]["T"]["info"]["values"],
                                      np.array([self.nearest_float32(value)], dtype=np.float32))

    @pytest.mark.parametrize("value, shown", [(ROUNDING_LIMIT, "3.4028235677973366e+38"),
                                              (-ROUNDING_LIMIT, "-3.4028235677973366e+38")])
    def test_the_first_number_beyond_is_refused_by_each_alike(self, value, shown):
        acquisition = qvtPY.qvtNewAcquisition(1, 10)
        qvtPY.qvtSetFrequency(acquisition, 100)
        refuses(value_error("unamed_0", shown), qvtPY.qvtSetPointValues, acquisition, 0,
                with_value((10, 3), 0, 0, value))
        refuses(time_error(shown), qvtPY.qvtAppendEvent, acquisition, "Heel", value, "Left")
        refuses(f"The value {shown} is outside the range of the format 'Real' (32-bit floats: NaN, the infinities "
                f"and the numbers {SINGLE_PRECISION.replace('the file', 'the parameter')})",
                qvtPY.qvtAppendMetaData, acquisition, "G", "P", {"format": "Real", "values": [value]})
