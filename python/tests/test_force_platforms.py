"""qvtGetForcePlatforms, qvtGetForcePlatformWrenches and qvtGetGroundReactionWrenches on the
committed two-platform C3D samples, against the independent reader of
testing/python/c3d_reader.py."""

import pathlib
import sys
import warnings

import numpy as np
import pytest

import qvtPY

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "standins" / "c3d" / "tests" / "data"
sys.path.insert(0, str(ROOT / "testing" / "python"))
import c3d_reader  # noqa: E402
from c3d_builder import C3DBuilder  # noqa: E402
from conftest import MODULE_DIR  # noqa: E402
from test_reading import relabelled  # noqa: E402

TWO_PLATFORM_FILES = ["sample01_Eb015pi.c3d", "sample01_Eb015sr.c3d", "sample02_dec_real.c3d",
                      "sample03_gait-pig.c3d"]


def assert_float32_close(got, expected):
    """Equal to the reference within float32 rounding, relative to the reference's largest value."""
    got = np.asarray(got, dtype=np.float64)
    expected = np.asarray(expected, dtype=np.float64)
    assert got.shape == expected.shape
    scale = np.abs(expected).max(initial=0.0)
    np.testing.assert_allclose(got, expected, rtol=1e-5, atol=1e-5 * scale + 1e-9)


class Sample:
    def __init__(self, path):
        self.reader = c3d_reader.C3DFile.open(path)
        self.acquisition = qvtPY.qvtReadAcquisition(str(path))
        self.platforms = self.reader.force_platforms()

    def parameter(self, name):
        return np.asarray(self.reader.parameter("FORCE_PLATFORM", name).value, dtype=np.float64)


@pytest.fixture(scope="module", params=TWO_PLATFORM_FILES)
def sample(request):
    return Sample(SAMPLES / request.param)


def test_each_platform_has_its_channels_corners_origin_and_type(sample):
    reader = sample.reader
    platforms, info = qvtPY.qvtGetForcePlatforms(sample.acquisition)
    assert platforms.dtype == object and platforms.shape == (2,)
    assert info.dtype == object and info.shape == (2, 1)
    corners, origin, types = sample.parameter("CORNERS"), sample.parameter("ORIGIN"), sample.parameter("TYPE")
    for p, expected in enumerate(sample.platforms):
        platform = platforms[p]
        assert list(platform) == ["channels", "corners", "origin", "type"]
        numbers = expected["channels"]
        assert sorted(platform["channels"]) == sorted(reader.analog_labels[c - 1] for c in numbers)
        for c in numbers:
            assert_float32_close(platform["channels"][reader.analog_labels[c - 1]], reader.analogs[:, c - 1])
        assert platform["corners"].dtype == np.float64 and platform["corners"].shape == (3, 4)
        np.testing.assert_array_equal(platform["corners"], corners[:, :, p].astype(np.float32))
        np.testing.assert_array_equal(platform["origin"], origin[:, p].astype(np.float32))
        assert type(platform["type"]) is float and platform["type"] == types[p] == expected["type"]

        details = info[p, 0]
        assert list(details) == ["units", "frequency", "cal_matrix"]
        assert details["units"] == {reader.analog_labels[c - 1]: reader.analog_units[c - 1] for c in numbers}
        assert details["frequency"] == pytest.approx(reader.analog_rate, rel=1e-7)
        np.testing.assert_array_equal(details["cal_matrix"], np.eye(len(numbers)))


def test_the_platforms_differ_so_the_platform_index_is_the_last_one(sample):
    platforms, _ = qvtPY.qvtGetForcePlatforms(sample.acquisition)
    assert not np.array_equal(platforms[0]["corners"], platforms[1]["corners"])
    assert not set(platforms[0]["channels"]) & set(platforms[1]["channels"])


def test_hardware_origin_wrenches_are_the_platform_wrenches_in_the_laboratory(sample):
    wrenches = qvtPY.qvtGetForcePlatformWrenches(sample.acquisition)
    assert wrenches.dtype == object and wrenches.shape == (2,)
    samples = sample.reader.analogs.shape[0]
    for p, expected in enumerate(sample.platforms):
        wrench = wrenches[p]
        assert list(wrench) == ["F", "M", "P"]
        for key in "FMP":
            assert wrench[key].shape == (samples, 3) and wrench[key].dtype == np.float32
        rotation = expected["rotation"]
        assert_float32_close(wrench["F"], expected["force"] @ rotation.T)
        assert_float32_close(wrench["M"], expected["moment"] @ rotation.T)
        # "W_HO" is taken at the platform's own origin, placed in the laboratory.
        assert_float32_close(wrench["P"], np.tile(expected["translation"], (samples, 1)))


def test_ground_reaction_wrenches_apply_the_vertical_force_threshold(sample):
    samples = sample.reader.analogs.shape[0]
    default = qvtPY.qvtGetGroundReactionWrenches(sample.acquisition)
    assert default.dtype == object and default.shape == (2,)
    platforms, _ = qvtPY.qvtGetForcePlatforms(sample.acquisition)
    centres = [platform["corners"].mean(axis=1) for platform in platforms]
    for p, expected in enumerate(sample.platforms):
        for key in "FMP":
            assert default[p][key].shape == (samples, 3) and default[p][key].dtype == np.float32
        vertical = np.abs(expected["force"][:, 2])
        global_force = expected["force"] @ expected["rotation"].T
        # The median splits the samples; those too close to it for float32 are left out.
        threshold = float(np.median(vertical))
        wrenches = qvtPY.qvtGetGroundReactionWrenches(sample.acquisition, threshold)
        below = vertical < threshold * (1 - 1e-4)
        above = vertical > threshold * (1 + 1e-4)
        assert below.any() and above.any()
        np.testing.assert_array_equal(wrenches[p]["F"][below], 0.0)
        assert_float32_close(wrenches[p]["F"][above], global_force[above])
        # Below the threshold the moment is 0 and the point the centre of the platform's corners.
        np.testing.assert_array_equal(wrenches[p]["M"][below], 0.0)
        assert_float32_close(wrenches[p]["P"][below], np.tile(centres[p], (int(below.sum()), 1)))
    huge = qvtPY.qvtGetGroundReactionWrenches(sample.acquisition, 10 ** 9)
    for p in range(2):
        for key in "FM":
            np.testing.assert_array_equal(huge[p][key], 0.0)
        assert_float32_close(huge[p]["P"], np.tile(centres[p], (samples, 1)))


@pytest.mark.parametrize("threshold", [0.0, -1.0, 0, float("-inf")])
def test_a_threshold_of_zero_or_below_nulls_only_the_samples_without_vertical_force(threshold):
    # sample10's FZ1 holds -0 at many samples: no point can be located there.
    reader = c3d_reader.C3DFile.open(SAMPLE10)
    acquisition = qvtPY.qvtReadAcquisition(str(SAMPLE10))
    wrenches = qvtPY.qvtGetGroundReactionWrenches(acquisition, threshold)
    platforms, _ = qvtPY.qvtGetForcePlatforms(acquisition)
    unloaded = 0
    for p, expected in enumerate(reader.force_platforms()):
        zero = expected["force"][:, 2] == 0.0
        unloaded += int(zero.sum())
        for key in "FMP":
            assert np.isfinite(wrenches[p][key]).all(), key
        np.testing.assert_array_equal(wrenches[p]["F"][zero], 0.0)
        np.testing.assert_array_equal(wrenches[p]["M"][zero], 0.0)
        assert_float32_close(wrenches[p]["P"][zero], np.tile(platforms[p]["corners"].mean(axis=1), (int(zero.sum()), 1)))
        assert_float32_close(wrenches[p]["F"][~zero], (expected["force"] @ expected["rotation"].T)[~zero])
    assert unloaded > 0


def test_a_nan_threshold_is_refused():
    acquisition = qvtPY.qvtReadAcquisition(str(SAMPLE10))
    with pytest.raises(ValueError) as raised:
        qvtPY.qvtGetGroundReactionWrenches(acquisition, float("nan"))
    assert str(raised.value) == "The vertical force threshold must be a number of newtons, not NaN"


def test_rebuilding_again_gives_the_same_platforms_and_wrenches(sample):
    first_platforms, first_info = qvtPY.qvtGetForcePlatforms(sample.acquisition)
    first_wrenches = qvtPY.qvtGetForcePlatformWrenches(sample.acquisition)
    second_platforms, second_info = qvtPY.qvtGetForcePlatforms(sample.acquisition)
    second_wrenches = qvtPY.qvtGetForcePlatformWrenches(sample.acquisition, True)
    for p in range(2):
        for key in ("corners", "origin", "type"):
            np.testing.assert_array_equal(first_platforms[p][key], second_platforms[p][key])
        assert first_platforms[p]["channels"].keys() == second_platforms[p]["channels"].keys()
        assert first_info[p, 0]["units"] == second_info[p, 0]["units"]
        for key in "FMP":
            np.testing.assert_array_equal(first_wrenches[p][key], second_wrenches[p][key])


def test_a_duplicated_platform_label_finds_the_channel_the_split_renamed(tmp_path):
    source = SAMPLES / "sample01_Eb015pi.c3d"
    data = bytearray(source.read_bytes())
    reader = c3d_reader.C3DFile(data)
    labels = reader.parameter("ANALOG", "LABELS")
    width = labels.dims[0]
    raw = b"".join(text.encode("latin-1").ljust(width) for text in labels.texts())
    at = bytes(data).find(raw)
    assert at > 0 and bytes(data).count(raw) == 1
    # The second platform's first channel takes the label of the first platform's first one.
    first, second = (platform["channels"][0] - 1 for platform in reader.force_platforms())
    data[at + second * width: at + (second + 1) * width] = data[at + first * width: at + (first + 1) * width]
    path = tmp_path / "repeated_platform_label.c3d"
    path.write_bytes(data)
    reader = c3d_reader.C3DFile.open(path)
    label = reader.analog_labels[first]
    assert reader.analog_labels[second] == label

    platforms, info = qvtPY.qvtGetForcePlatforms(qvtPY.qvtReadAcquisition(str(path)))
    assert label in platforms[0]["channels"] and label + "_1" in platforms[1]["channels"]
    assert_float32_close(platforms[1]["channels"][label + "_1"], reader.analogs[:, second])
    assert len(platforms[1]["channels"]) == len(reader.force_platforms()[1]["channels"])


def test_an_acquisition_without_platforms_gives_empty_arrays():
    acquisition = qvtPY.qvtNewAcquisition(1, 10, 2)
    platforms, info = qvtPY.qvtGetForcePlatforms(acquisition)
    assert (platforms.dtype, platforms.shape, info.dtype, info.shape) == (object, (0,), object, (0, 1))
    for wrenches in (qvtPY.qvtGetForcePlatformWrenches(acquisition), qvtPY.qvtGetForcePlatformWrenches(acquisition, 1),
                     qvtPY.qvtGetGroundReactionWrenches(acquisition), qvtPY.qvtGetGroundReactionWrenches(acquisition, 5)):
        assert wrenches.dtype == object and wrenches.shape == (0,)


def test_platforms_without_the_analog_rate_name_the_missing_parameter():
    acquisition = qvtPY.qvtReadAcquisition(SAMPLES / "sample10_TYPE-2.c3d")
    qvtPY.qvtRemoveMetaData(acquisition, "ANALOG", "RATE")
    with pytest.raises(RuntimeError) as raised:
        qvtPY.qvtGetForcePlatforms(acquisition)
    assert str(raised.value) == "The metadata parameter 'RATE' does not exist in the group 'ANALOG'"


def test_the_frame_option_and_the_overloads_are_checked():
    acquisition = qvtPY.qvtNewAcquisition()
    with pytest.raises(RuntimeError, match="^The option to retrieve wrenches in local frame is not yet supported"):
        qvtPY.qvtGetForcePlatformWrenches(acquisition, 0)
    with pytest.raises(RuntimeError) as raised:
        qvtPY.qvtGetForcePlatformWrenches(acquisition, -1)
    assert str(raised.value) == "Only an integer with value of 0 and 1 is admissible for inglobalframe argument."
    with pytest.raises(TypeError) as raised:
        qvtPY.qvtGetForcePlatformWrenches(acquisition, "1")
    assert str(raised.value).startswith("Wrong number or type of arguments for overloaded function "
                                        "'qvtGetForcePlatformWrenches'.")
    with pytest.raises(TypeError) as raised:
        qvtPY.qvtGetGroundReactionWrenches(acquisition, "10")
    assert "qvtGetGroundReactionWrenches(ostrana::data_store,double const &)" in str(raised.value)
    with pytest.raises(TypeError, match="^in method 'qvtGetForcePlatforms', argument 3 of type 'ostrana::data_store'$"):
        qvtPY.qvtGetForcePlatforms(1)


def platform_file(path, labels, platforms, frames=20, ratio=2):
    """A synthetic file of random analog channels (one label each) and force platforms, each
    (type, channel numbers from 1, corners 3 x 4, origin): CHANNEL's rows are as many as the most
    channels of a platform, shorter columns padded with zeros."""
    rng = np.random.default_rng(7)
    samples = rng.uniform(-50.0, 50.0, (frames * ratio, len(labels))).astype(np.float32)
    builder = C3DBuilder(points=1, frames=frames, rate=100.0).analogs(labels, samples.tolist(), ratio)
    rows = max(len(channels) for _, channels, _, _ in platforms)
    count = len(platforms)
    channel = [0] * (rows * count)
    for p, (_, channels, _, _) in enumerate(platforms):
        channel[p * rows:p * rows + len(channels)] = channels
    builder.group(3, "FORCE_PLATFORM").integers(3, "USED", [count], [])
    builder.reals(3, "TYPE", [float(kind) for kind, *_ in platforms], [count])
    builder.integers(3, "CHANNEL", channel, [rows, count])
    builder.reals(3, "CORNERS", [v for *_, corners, _ in platforms for v in np.asarray(corners).T.ravel()],
                  [3, 4, count])
    builder.reals(3, "ORIGIN", [v for *_, origin in platforms for v in origin], [3, count])
    path.write_bytes(builder.build())
    return path


def rectangle(x0, y0, width=500.0, length=600.0):
    """Corners (3 x 4, a column per corner) of a level platform: x along its first edge, z up."""
    return np.array([[x0 + width, x0, x0, x0 + width], [y0 + length, y0 + length, y0, y0], [0.0] * 4])


def check_platform_wrenches(path):
    """Every platform is found, with its channels, and its hardware-origin wrenches match the
    independent reader's computation."""
    reader = c3d_reader.C3DFile.open(path)
    acquisition = qvtPY.qvtReadAcquisition(str(path))
    platforms, info = qvtPY.qvtGetForcePlatforms(acquisition)
    wrenches = qvtPY.qvtGetForcePlatformWrenches(acquisition)
    expected_platforms = reader.force_platforms()
    assert len(expected_platforms) == platforms.shape[0] == wrenches.shape[0]
    for p, expected in enumerate(expected_platforms):
        used = expected["channels"][: 8 if expected["type"] == 3 else 6]
        assert platforms[p] is not None and info[p, 0] is not None, "platform %d is skipped" % (p + 1)
        assert sorted(platforms[p]["channels"]) == sorted(reader.analog_labels[c - 1] for c in used)
        assert wrenches[p] is not None
        rotation = expected["rotation"]
        assert_float32_close(wrenches[p]["F"], expected["force"] @ rotation.T)
        assert_float32_close(wrenches[p]["M"], expected["moment"] @ rotation.T)
        assert_float32_close(wrenches[p]["P"], np.tile(expected["translation"], (reader.analogs.shape[0], 1)))


def test_platforms_of_mixed_types_use_only_the_channels_of_their_type(tmp_path):
    # A type-3 platform needs 8 channels, a type-2 one 6: CHANNEL has 8 rows, the type-2 column
    # ends in two zeros of padding.
    labels = ["FX12", "FX34", "FY14", "FY23", "FZ1", "FZ2", "FZ3", "FZ4", "FX", "FY", "FZ", "MX", "MY", "MZ"]
    check_platform_wrenches(platform_file(tmp_path / "mixed_types.c3d", labels, [
        (3, list(range(1, 9)), rectangle(0.0, 0.0), [120.0, 200.0, -40.0]),
        (2, list(range(9, 15)), rectangle(600.0, 0.0), [0.0, 0.0, -35.0]),
    ]))


def test_a_platform_beyond_the_255th_analog_channel_is_found(tmp_path):
    # Channels 295 to 300 are listed in ANALOG:LABELS2.
    labels = ["CH%d" % n for n in range(1, 301)]
    check_platform_wrenches(platform_file(tmp_path / "many_channels.c3d", labels, [
        (2, list(range(295, 301)), rectangle(0.0, 0.0), [0.0, 0.0, -35.0]),
    ]))


def assert_same_platforms(acquisition, expected):
    """The platforms of acquisition have the channels and wrenches of those of expected."""
    platforms, wrenches = qvtPY.qvtGetForcePlatforms(acquisition)[0], qvtPY.qvtGetForcePlatformWrenches(acquisition)
    expected_platforms = qvtPY.qvtGetForcePlatforms(expected)[0]
    expected_wrenches = qvtPY.qvtGetForcePlatformWrenches(expected)
    assert platforms.shape == expected_platforms.shape and wrenches.shape == expected_wrenches.shape
    for p in range(platforms.shape[0]):
        assert sorted(platforms[p]["channels"]) == sorted(expected_platforms[p]["channels"])
        for label, values in expected_platforms[p]["channels"].items():
            np.testing.assert_array_equal(platforms[p]["channels"][label], values)
        for key in "FMP":
            np.testing.assert_array_equal(wrenches[p][key], expected_wrenches[p][key])


def platform_labels_file(path, first_label):
    """Two type-2 platforms whose channels share their labels, after a channel of first_label."""
    labels = [first_label] + ["FX", "FY", "FZ", "MX", "MY", "MZ"] * 2
    return platform_file(path, labels, [
        (2, list(range(2, 8)), rectangle(0.0, 0.0), [0.0, 0.0, -35.0]),
        (2, list(range(8, 14)), rectangle(600.0, 0.0), [0.0, 0.0, -35.0]),
    ])


@pytest.mark.parametrize("make", [
    # sample03's channel 3 ("EMG1") comes before its platforms' channels (17 to 30).
    lambda path, label: relabelled(SAMPLES / "sample03_gait-pig.c3d", path, "ANALOG", 2, "EMG1", label),
    platform_labels_file,
], ids=["sample03", "shared-labels"])
def test_a_channel_a_read_leaves_out_before_the_platforms_leaves_them_their_channels(tmp_path, make):
    # A label with "/" cannot name a channel: the read leaves that channel out and numbers the
    # others again, and each platform keeps its own channels, also through a write and a read.
    expected = qvtPY.qvtReadAcquisition(str(make(tmp_path / "kept.c3d", "EMGX")))
    with pytest.warns(RuntimeWarning, match="cannot name a set"):
        acquisition = qvtPY.qvtReadAcquisition(str(make(tmp_path / "left_out.c3d", "EMG/")))
    assert qvtPY.qvtGetAnalogNumber(acquisition) == qvtPY.qvtGetAnalogNumber(expected) - 1
    assert_same_platforms(acquisition, expected)

    path = tmp_path / "written.c3d"
    qvtPY.qvtWriteAcquisition(acquisition, str(path))
    assert_same_platforms(qvtPY.qvtReadAcquisition(str(path)), expected)


def test_a_platform_channel_removed_before_a_write_leaves_the_platform_out_of_the_file(tmp_path):
    # Platform 2's FZ (channel 11) is removed: its entry is written as 0 rather than a number that
    # would now name MX, so the file read back skips platform 2 and keeps platform 1 whole.
    labels = ["FX12", "FX34", "FY14", "FY23", "FZ1", "FZ2", "FZ3", "FZ4", "FX", "FY", "FZ", "MX", "MY", "MZ"]
    read = platform_file(tmp_path / "read.c3d", labels, [
        (3, list(range(1, 9)), rectangle(0.0, 0.0), [120.0, 200.0, -40.0]),
        (2, list(range(9, 15)), rectangle(600.0, 0.0), [0.0, 0.0, -35.0]),
    ])
    expected = qvtPY.qvtReadAcquisition(str(read))
    acquisition = qvtPY.qvtReadAcquisition(str(read))
    qvtPY.qvtRemoveAnalog(acquisition, "FZ")
    path = tmp_path / "written.c3d"
    with pytest.warns(RuntimeWarning) as warned:
        qvtPY.qvtWriteAcquisition(acquisition, str(path))
    assert [str(w.message) for w in warned] == [
        "Entry 3 of FORCE_PLATFORM:CHANNEL for platform 2 names the analog channel 11 ('FZ'), which is not "
        "written: the entry is written as 0, and the platform is not read from the file"]
    again = qvtPY.qvtReadAcquisition(str(path))
    with pytest.warns(RuntimeWarning) as warned:
        platforms, _ = qvtPY.qvtGetForcePlatforms(again)
    # The entry written as 0 names no channel, rather than one beyond ANALOG:LABELS.
    assert [str(w.message) for w in warned] == [
        "Force platform 2 has no analog channel at entry 3 of FORCE_PLATFORM:CHANNEL (the entry holds 0): the force "
        "platform is skipped"]
    wrenches = qvtPY.qvtGetForcePlatformWrenches(again)
    expected_platforms = qvtPY.qvtGetForcePlatforms(expected)[0]
    expected_wrenches = qvtPY.qvtGetForcePlatformWrenches(expected)
    assert platforms[1] is None and wrenches[1] is None
    assert sorted(platforms[0]["channels"]) == sorted(expected_platforms[0]["channels"])
    for key in "FMP":
        np.testing.assert_array_equal(wrenches[0][key], expected_wrenches[0][key])


SAMPLE01 = SAMPLES / "sample01_Eb015pi.c3d"
SAMPLE03 = SAMPLES / "sample03_gait-pig.c3d"
SAMPLE10 = SAMPLES / "sample10_TYPE-2.c3d"
NOT_HELD = ("Entry {entry} of FORCE_PLATFORM:CHANNEL for force platform {platform} names the analog channel {number} "
            "('{label}'), which the acquisition does not have: the force platform is skipped")
NOT_WRITTEN = ("Entry {entry} of FORCE_PLATFORM:CHANNEL for platform {platform} names the analog channel {number} "
               "('{label}'), which is not written: the entry is written as 0, and the platform is not read from the "
               "file")


def entry(platform, entry, number, label):
    """A FORCE_PLATFORM:CHANNEL entry (platform and entry from 1) and the channel it names."""
    return {"platform": platform, "entry": entry, "number": number, "label": label}


def with_platform_entries(source, path, entries):
    """The file with FORCE_PLATFORM:CHANNEL values changed: entries maps a value's position in the
    file (platform p's entry k at p x rows + k, from 0) to a channel number."""
    data = bytearray(pathlib.Path(source).read_bytes())
    channel = c3d_reader.C3DFile(data).parameter("FORCE_PLATFORM", "CHANNEL")
    raw = np.asarray(channel.value, dtype="<i2").T.tobytes()
    at = bytes(data).find(raw)
    assert at > 0 and bytes(data).count(raw) == 1
    for position, number in entries.items():
        data[at + 2 * position:at + 2 * position + 2] = int(number).to_bytes(2, "little", signed=True)
    path.write_bytes(data)
    return path


def ch13_labelled_fx2(path):
    """sample03 whose channel 13 (no platform's) is labelled "FX2" as platform 2's first channel
    (channel 25), whose set the read names "FX2_1"."""
    return relabelled(SAMPLE03, path, "ANALOG", 12, "CH13", "FX2 ")


def platforms_sharing_labels(path):
    """sample03 whose platform 2 channels (25 to 30) carry platform 1's labels: the read names their
    sets "FX1_1", "MX1_1", ..."""
    for k, label in enumerate(["FX2", "MX2", "FY2", "MY2", "FZ2", "MZ2"]):
        relabelled(path if k else SAMPLE03, path, "ANALOG", 24 + k, label, label[:2] + "1")
    return path


def append_analog(acquisition, label, value):
    qvtPY.qvtAppendAnalog(acquisition, label, np.full((int(qvtPY.qvtGetAnalogFrameNumber(acquisition)), 1), value))


def platform_contents(acquisition):
    """What the getters give, and the texts of the warnings they issue: per platform None, or its
    channels' values (sorted: a relabel changes their names) and its hardware-origin wrench."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        platforms, info = qvtPY.qvtGetForcePlatforms(acquisition)
        wrenches = qvtPY.qvtGetForcePlatformWrenches(acquisition)
    contents = []
    for p in range(platforms.shape[0]):
        if platforms[p] is None:
            assert info[p, 0] is None and wrenches[p] is None
            contents.append(None)
            continue
        assert sorted(info[p, 0]["units"]) == sorted(platforms[p]["channels"])
        channels = sorted(np.asarray(v, dtype=np.float64).tobytes() for v in platforms[p]["channels"].values())
        contents.append((channels, [wrenches[p][key].tobytes() for key in "FMP"]))
    return contents, [str(w.message) for w in caught]


def filtered_copy_under_former_name(acquisition):
    """sample10's FX1 relabelled "Fx_left", then a copy of it appended as "FX1" and relabelled
    "FX1_filtered"."""
    qvtPY.qvtSetAnalogLabel(acquisition, "FX1", "Fx_left")
    values = qvtPY.qvtGetAnalog(acquisition, "Fx_left")[0]
    qvtPY.qvtAppendAnalog(acquisition, "FX1", np.asarray(values, dtype=np.float64).reshape(-1, 1) * 0.5)
    qvtPY.qvtSetAnalogLabel(acquisition, "FX1", "FX1_filtered")


def copy_then_remove_the_relabelled(acquisition):
    """sample10's FX1 relabelled "Fx_left", a copy of it appended as "FX1", then "Fx_left" removed."""
    qvtPY.qvtSetAnalogLabel(acquisition, "FX1", "Fx_left")
    values = qvtPY.qvtGetAnalog(acquisition, "Fx_left")[0]
    qvtPY.qvtAppendAnalog(acquisition, "FX1", np.asarray(values, dtype=np.float64).reshape(-1, 1) * 0.5)
    qvtPY.qvtRemoveAnalog(acquisition, "Fx_left")


def read_quietly(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return qvtPY.qvtReadAcquisition(str(path))


@pytest.mark.parametrize("make, edit, lost", [
    # Channel 13 goes: platform 2 keeps channel 25, now the only one labelled "FX2".
    (ch13_labelled_fx2, lambda a: qvtPY.qvtRemoveAnalog(a, 12), None),
    # A channel appended afterwards under that label is not platform 2's.
    (ch13_labelled_fx2, lambda a: (qvtPY.qvtRemoveAnalog(a, 12), append_analog(a, "FX2", 123.0)), None),
    # A platform channel relabelled, and relabelled again, is still the platform's.
    (lambda path: SAMPLE03,
     lambda a: (qvtPY.qvtSetAnalogLabel(a, "FZ1", "Fz left"), qvtPY.qvtSetAnalogLabel(a, "Fz left", "FzL")), None),
    # Platform 1's FZ1 goes: platform 1 is skipped rather than given platform 2's FZ, labelled FZ1 too.
    (platforms_sharing_labels, lambda a: qvtPY.qvtRemoveAnalog(a, 20), entry(1, 3, 21, "FZ1")),
    # A channel relabelled onto the name of platform 1's removed FZ1 is not platform 1's FZ.
    (lambda path: SAMPLE03,
     lambda a: (qvtPY.qvtRemoveAnalog(a, "FZ1"), qvtPY.qvtSetAnalogLabel(a, "CH13", "FZ1")), entry(1, 3, 21, "FZ1")),
    # A filtered copy appended under a platform channel's former name, then relabelled: the platform
    # keeps its own channel, in the getters, the detection (the wrenches) and the write alike.
    (lambda path: SAMPLE10, lambda a: filtered_copy_under_former_name(a), None),
    # ... and the copy never takes its place, even once the platform's channel is removed.
    (lambda path: SAMPLE10, lambda a: (filtered_copy_under_former_name(a), qvtPY.qvtRemoveAnalog(a, "Fx_left")),
     entry(1, 1, 1, "FX1")),
    # ... also while the copy keeps the former name, and relabelled once the channel is gone.
    (lambda path: SAMPLE10, lambda a: copy_then_remove_the_relabelled(a), entry(1, 1, 1, "FX1")),
    (lambda path: SAMPLE10,
     lambda a: (copy_then_remove_the_relabelled(a), qvtPY.qvtSetAnalogLabel(a, "FX1", "FX1_filtered")),
     entry(1, 1, 1, "FX1")),
    # A channel appended under a removed platform channel's name is not the platform's.
    (lambda path: SAMPLE03, lambda a: (qvtPY.qvtRemoveAnalog(a, "FZ1"), append_analog(a, "FZ1", 5.0)),
     entry(1, 3, 21, "FZ1")),
], ids=["repeated-label-removed", "appended-under-a-platform-label", "platform-channel-relabelled",
        "platform-channel-removed", "relabelled-onto-a-removed-platform-channel",
        "appended-under-a-former-name-and-relabelled", "platform-channel-removed-after-a-copy-under-its-former-name",
        "platform-channel-removed-while-a-copy-holds-its-former-name",
        "copy-relabelled-after-the-platform-channel-was-removed", "appended-under-a-removed-platform-channel"])
def test_a_platform_keeps_its_own_channels_through_removals_relabels_and_appends(tmp_path, make, edit, lost):
    # lost: the entry whose channel the edit removes.
    path = make(tmp_path / "read.c3d")
    expected, warned = platform_contents(read_quietly(path))
    assert None not in expected and warned == []
    if lost:
        expected[lost["platform"] - 1] = None
    acquisition = read_quietly(path)
    edit(acquisition)

    contents, warned = platform_contents(acquisition)
    assert contents == expected
    assert warned == ([NOT_HELD.format(**lost)] * 2 if lost else [])

    written = tmp_path / "written.c3d"
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        qvtPY.qvtWriteAcquisition(acquisition, str(written))
    assert [str(w.message) for w in caught] == ([NOT_WRITTEN.format(**lost)] if lost else [])
    contents, warned = platform_contents(read_quietly(written))
    assert contents == expected
    assert all(w.endswith("the force platform is skipped") for w in warned) and len(warned) == (2 if lost else 0)


class PlatformChannelModel:
    """What the platforms' channels must be after analog edits: each channel in index order with
    the name it has and the name the last read gave it (None for one made since); platform p is
    the set of read names its entries name, or None once it lost one (a write then leaves it out
    of the file for good)."""

    def __init__(self, acquisition):
        count = int(qvtPY.qvtGetAnalogNumber(acquisition))
        self.channels = [[qvtPY.qvtGetAnalog(acquisition, i)[1]["label"]] * 2 for i in range(count)]
        platforms, _ = qvtPY.qvtGetForcePlatforms(acquisition)
        self.platforms = [set(platform["channels"]) for platform in platforms]
        self.removed = []
        self.appended = 0

    def names(self):
        return [name for name, _ in self.channels]

    def position(self, name):
        return self.names().index(name)

    def expected(self):
        current = {read: name for name, read in self.channels if read is not None}
        return [None if entries is None or not entries <= current.keys() else sorted(current[e] for e in entries)
                for entries in self.platforms]

    def former_names(self):
        """The read names of platform channels now relabelled or removed: names to append under."""
        kept = {read: name for name, read in self.channels if read is not None}
        return sorted({e for entries in self.platforms if entries for e in entries if kept.get(e) != e})

    def relabel(self, acquisition, name, label):
        qvtPY.qvtSetAnalogLabel(acquisition, name, label)
        self.channels[self.position(name)][0] = label

    def append(self, acquisition, label):
        self.appended += 1
        append_analog(acquisition, label, float(self.appended))
        self.channels.append([label, None])

    def remove(self, acquisition, name, by_index):
        position = self.position(name)
        qvtPY.qvtRemoveAnalog(acquisition, position if by_index else name)
        self.removed.append(self.channels.pop(position)[0])

    def read_back(self, acquisition, path):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            qvtPY.qvtWriteAcquisition(acquisition, str(path))
        self.platforms = [None if names is None else {name for name in names} for names in self.expected()]
        self.channels = [[name, name] for name, _ in self.channels]
        self.removed = []
        return read_quietly(path)


def platform_channel_names(acquisition):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        platforms, _ = qvtPY.qvtGetForcePlatforms(acquisition)
    return [None if platform is None else sorted(platform["channels"]) for platform in platforms]


def random_edit(model, acquisition, rng):
    """One random edit, biased to the platform channels, their former names and removed names."""
    names = model.names()
    platform_names = [name for name in names if name in {n for e in model.expected() if e for n in e}]
    kind = rng.choice(["relabel", "append", "remove", "values"], p=[0.3, 0.3, 0.3, 0.1])
    if kind == "relabel" and names:
        name = str(rng.choice(platform_names if platform_names and rng.random() < 0.6 else names))
        pool = model.former_names() + model.removed + ["R%d" % rng.integers(1000)]
        label = str(rng.choice(pool))
        if label not in names:
            model.relabel(acquisition, name, label)
    elif kind == "append":
        pool = model.former_names() + model.removed + ["N%d" % rng.integers(1000)]
        label = str(rng.choice(pool))
        if label not in names:
            model.append(acquisition, label)
    elif kind == "remove" and len(names) > 1:
        moved = [name for name, read in model.channels if read is not None and read != name]
        name = rng.choice(moved if moved and rng.random() < 0.6 else names)
        model.remove(acquisition, str(name), bool(rng.integers(2)))
    elif kind == "values" and names:
        name = str(rng.choice(names))
        frames = int(qvtPY.qvtGetAnalogFrameNumber(acquisition))
        qvtPY.qvtSetAnalogValues(acquisition, name, rng.normal(size=(frames, 1)))


@pytest.mark.parametrize("source", [SAMPLE10, SAMPLE03], ids=["sample10", "sample03"])
@pytest.mark.parametrize("seed", range(4))
def test_random_edit_programs_keep_each_platform_its_own_channels(tmp_path, source, seed):
    rng = np.random.default_rng(seed)
    acquisition = read_quietly(source)
    model = PlatformChannelModel(acquisition)
    # Each program starts by relabelling a platform channel and appending a channel under its
    # former name, removing the relabelled channel before the append (odd seeds) or after it.
    platform_channel = sorted(model.platforms[0])[rng.integers(len(model.platforms[0]))]
    model.relabel(acquisition, platform_channel, "Moved")
    if seed % 2:
        model.remove(acquisition, "Moved", bool(rng.integers(2)))
        model.append(acquisition, platform_channel)
    else:
        model.append(acquisition, platform_channel)
        model.remove(acquisition, "Moved", bool(rng.integers(2)))
    steps = []
    for round_ in range(int(rng.integers(2, 4))):
        for _ in range(int(rng.integers(3, 7))):
            random_edit(model, acquisition, rng)
            steps.append(model.names()[-3:])
            assert platform_channel_names(acquisition) == model.expected(), steps
        acquisition = model.read_back(acquisition, tmp_path / ("round%d.c3d" % round_))
        assert platform_channel_names(acquisition) == model.expected(), "after writing round %d" % round_


@pytest.mark.parametrize("make, edit, missing", [
    # ANALOG:LABELS lists 32 labels for the file's 16 channels: "CH17" names none of them.
    (lambda path: with_platform_entries(SAMPLE01, path, {0: 17}), None, entry(1, 1, 17, "CH17")),
    (lambda path: SAMPLE01, lambda a: qvtPY.qvtRemoveAnalog(a, "FZ1"), entry(1, 3, 3, "FZ1")),
], ids=["listed-beyond-the-channels", "removed"])
def test_a_platform_short_of_a_channel_is_none_with_a_warning_naming_the_entry(tmp_path, make, edit, missing):
    acquisition = qvtPY.qvtReadAcquisition(str(make(tmp_path / "short.c3d")))
    if edit:
        edit(acquisition)
    for getter in (qvtPY.qvtGetForcePlatforms, qvtPY.qvtGetForcePlatformWrenches,
                   qvtPY.qvtGetGroundReactionWrenches):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            result = getter(acquisition)
        assert [(w.category, str(w.message)) for w in caught] == [(RuntimeWarning, NOT_HELD.format(**missing))]
        platforms = result[0] if getter is qvtPY.qvtGetForcePlatforms else result
        assert platforms[0] is None and platforms[1] is not None, getter.__name__
        if getter is qvtPY.qvtGetForcePlatforms:
            assert result[1][0, 0] is None
            assert sorted(platforms[1]["channels"]) == ["FX2", "FY2", "FZ2", "MX2", "MY2", "MZ2"]


@pytest.mark.parametrize("entries", [
    # Platform 2's first entry names platform 1's FX1 (channel 17) instead of FX2.
    {6: 17},
    # Platform 2 names platform 1's six channels.
    {6 + k: number for k, number in enumerate([17, 19, 21, 18, 20, 22])},
], ids=["one-channel", "every-channel"])
def test_a_channel_two_platforms_name_is_listed_for_each(tmp_path, entries):
    path = with_platform_entries(SAMPLE03, tmp_path / "shared.c3d", entries)
    check_platform_wrenches(path)
    platforms, info = qvtPY.qvtGetForcePlatforms(qvtPY.qvtReadAcquisition(str(path)))
    for p in range(2):
        assert sorted(info[p, 0]["units"]) == sorted(platforms[p]["channels"])
    np.testing.assert_array_equal(platforms[0]["channels"]["FX1"], platforms[1]["channels"]["FX1"])


UNLOADED = ("Impossible to compute the force platform wrenches: the callable '{}' of the {} plug-in is not loaded "
            "(reload() loads the plug-ins again)")


def test_after_unload_the_wrench_functions_name_the_missing_plugin(fresh_python):
    result = fresh_python.run(f"""
        import qvtPY
        acquisition = qvtPY.qvtReadAcquisition({str(SAMPLES / "sample10_TYPE-2.c3d")!r})
        without = qvtPY.qvtNewAcquisition(1, 10, 2)
        qvtPY.unload()
        for call in (lambda: qvtPY.qvtGetForcePlatformWrenches(acquisition),
                     lambda: qvtPY.qvtGetForcePlatformWrenches(acquisition, 1),
                     lambda: qvtPY.qvtGetGroundReactionWrenches(acquisition),
                     lambda: qvtPY.qvtGetGroundReactionWrenches(acquisition, 5.0)):
            try:
                print("answered:", call())
            except RuntimeError as error:
                print("refused:", error)
        # The platforms' metadata and channels need no plug-in; nor does an acquisition without
        # platforms.
        platforms, info = qvtPY.qvtGetForcePlatforms(acquisition)
        print("platforms:", platforms.shape, list(platforms[0]))
        print("without:", qvtPY.qvtGetGroundReactionWrenches(without).shape)
        qvtPY.reload()
        print("reloaded:", sorted(qvtPY.qvtGetGroundReactionWrenches(acquisition)[0]))
        """)
    refused = "refused: " + UNLOADED.format("org.c3d.forceplate-detect", "C3D")
    assert result.stdout.splitlines() == [refused] * 4 + [
        "platforms: (1,) ['channels', 'corners', 'origin', 'type']", "without: (0,)", "reloaded: ['F', 'M', 'P']"]


def test_without_the_classical_mechanics_plugin_the_wrench_functions_name_it(fresh_python, module_copy):
    (module_copy / "plugins").mkdir()
    for name in ("c3d-format.so", "wqr-ostrana_data-modifier.so"):
        (module_copy / "plugins" / name).symlink_to(MODULE_DIR / "plugins" / name)
    result = fresh_python.run(f"""
        import qvtPY
        acquisition = qvtPY.qvtReadAcquisition({str(SAMPLES / "sample10_TYPE-2.c3d")!r})
        for call in (qvtPY.qvtGetForcePlatformWrenches, qvtPY.qvtGetGroundReactionWrenches):
            try:
                print("answered:", call(acquisition))
            except RuntimeError as error:
                print("refused:", error)
        """, pythonpath=module_copy)
    refused = "refused: " + UNLOADED.format("classical-mechanics.ground-reaction-wrench", "classical mechanics")
    assert result.stdout.splitlines() == [refused] * 2
