"""qvtNewAcquisition and the scalar getters of a new acquisition, from Python."""

import pytest

import qvtPY


def counts(acquisition):
    return {
        "points": qvtPY.qvtGetPointNumber(acquisition),
        "analogs": qvtPY.qvtGetAnalogNumber(acquisition),
        "analog frames": qvtPY.qvtGetAnalogFrameNumber(acquisition),
        "samples per frame": qvtPY.qvtGetAnalogSampleNumberPerFrame(acquisition),
        "resolution": qvtPY.qvtGetAnalogResolution(acquisition),
        "point frames": qvtPY.qvtGetPointFrameNumber(acquisition),
        "first frame": qvtPY.qvtGetFirstFrame(acquisition),
        "last frame": qvtPY.qvtGetLastFrame(acquisition),
        "gap": qvtPY.qvtGetMaxInterpolationGap(acquisition),
        "point rate": qvtPY.qvtGetPointFrequency(acquisition),
        "analog rate": qvtPY.qvtGetAnalogFrequency(acquisition),
    }


def test_a_new_acquisition_has_the_requested_points_frames_and_analogs():
    acquisition = qvtPY.qvtNewAcquisition(10, 100, 4, 5)
    assert isinstance(acquisition, qvtPY.data_store)
    result = counts(acquisition)
    assert result == {"points": 10.0, "analogs": 4.0, "analog frames": 500.0, "samples per frame": 5.0,
                      "resolution": 12.0, "point frames": 100.0, "first frame": 0.0, "last frame": 99.0,
                      "gap": 0.0, "point rate": 0.0, "analog rate": 0.0}
    assert all(type(value) is float for value in result.values())


@pytest.mark.parametrize("arguments, expected", [
    ((), {"points": 0.0, "analogs": 0.0, "analog frames": 0.0, "samples per frame": 1.0, "last frame": -1.0}),
    ((3,), {"points": 3.0, "analogs": 0.0, "analog frames": 0.0, "samples per frame": 1.0, "last frame": -1.0}),
    ((3, 20), {"points": 3.0, "analogs": 0.0, "analog frames": 20.0, "samples per frame": 1.0, "last frame": 19.0}),
    ((3, 20, 2), {"points": 3.0, "analogs": 2.0, "analog frames": 20.0, "samples per frame": 1.0, "last frame": 19.0}),
    ((True, True, True, True), {"points": 1.0, "analogs": 1.0, "analog frames": 1.0, "samples per frame": 1.0,
                                "last frame": 0.0}),
])
def test_omitted_arguments_take_no_points_frames_or_analogs_and_one_sample_per_frame(arguments, expected):
    result = counts(qvtPY.qvtNewAcquisition(*arguments))
    assert {key: result[key] for key in expected} == expected


def test_a_ratio_below_one_is_refused():
    for ratio in (0, -1):
        with pytest.raises(RuntimeError) as raised:
            qvtPY.qvtNewAcquisition(10, 100, 4, ratio)
        assert type(raised.value) is RuntimeError and str(raised.value) == "Ratio cannot be lower than 1"


def test_negative_frame_and_channel_counts_are_refused():
    with pytest.raises(RuntimeError, match="^The number of frames cannot be negative$"):
        qvtPY.qvtNewAcquisition(1, -1)
    for arguments, kind in (((-1, 10), "point"), ((0, 10, -1), "analog")):
        with pytest.raises(RuntimeError, match=f"^Invalid number of {kind} channels: -1. The number must be from 0 to "
                                               "65535, the channels a C3D file can hold$"):
            qvtPY.qvtNewAcquisition(*arguments)


def test_acquisitions_are_independent_stores():
    first = qvtPY.qvtNewAcquisition(1, 10)
    second = qvtPY.qvtNewAcquisition(2, 20)
    assert qvtPY.qvtGetPointNumber(first) == 1.0 and qvtPY.qvtGetPointNumber(second) == 2.0
    # A store that is no acquisition reads its counts as 0, or names the group it lacks.
    empty = qvtPY.data_store()
    assert qvtPY.qvtGetAnalogNumber(empty) == 0.0 and qvtPY.qvtGetLastFrame(empty) == -1.0
    with pytest.raises(RuntimeError, match=r"^Impossible to retrieve group with path : 'Format/Data'$"):
        qvtPY.qvtGetPointNumber(empty)


def test_analog_counts_and_ratio_from_python():
    acquisition = qvtPY.qvtNewAcquisition(0, 100, 2)
    assert qvtPY.qvtSetAnalogNumber(acquisition, 4) is None
    assert qvtPY.qvtGetAnalogNumber(acquisition) == 4.0
    with pytest.raises(RuntimeError, match="already contains analog channels"):
        qvtPY.qvtSetAnalogSampleNumberPerFrame(acquisition, 10)
    qvtPY.qvtSetAnalogNumber(acquisition, 0)
    assert qvtPY.qvtSetAnalogSampleNumberPerFrame(acquisition, 10) is None
    assert (qvtPY.qvtGetAnalogSampleNumberPerFrame(acquisition), qvtPY.qvtGetAnalogFrameNumber(acquisition)) == (10.0, 1000.0)
    with pytest.raises(OverflowError, match=r"^in method 'qvtSetAnalogNumber', argument 2 of type 'int'$"):
        qvtPY.qvtSetAnalogNumber(acquisition, 2**31)
