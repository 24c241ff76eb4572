"""qvtReadAcquisition on hostile C3D files: random bytes behind a valid signature read, or fail with
a message naming the reason, at a cost bounded by the file's size. Each read runs in a child
interpreter under a generous CPU-time limit, which reports how much its peak memory grew."""

import json

import numpy as np
import pytest

SIZE = 20000
CPU_SECONDS = 20  # far above what a bounded read of 20 KB takes
GROWTH_LIMIT_KB = 64 * 1024  # a few tens of MB at most


def hostile_file(seed):
    """20,000 random bytes with a C3D signature: the parameter section at block 2, its header
    claiming 80 blocks of an Intel file."""
    data = np.random.default_rng(seed).integers(0, 256, SIZE, dtype=np.uint8)
    data[0], data[1] = 2, 0x50
    data[514], data[515] = 0x50, 84
    return data.tobytes()


@pytest.mark.parametrize("seed", range(24))
def test_random_bytes_behind_a_signature_read_or_fail_with_the_reason_at_a_bounded_cost(
        seed, tmp_path, fresh_python):
    path = tmp_path / f"hostile{seed}.c3d"
    path.write_bytes(hostile_file(seed))
    result = fresh_python.run(f"""
        import json, resource
        resource.setrlimit(resource.RLIMIT_CPU, ({CPU_SECONDS}, {CPU_SECONDS}))
        import qvtPY
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        try:
            qvtPY.qvtReadAcquisition({str(path)!r})
            outcome = {{"message": None}}
        except RuntimeError as error:
            outcome = {{"message": str(error)}}
        outcome["grown_kb"] = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
        print(json.dumps(outcome))
        """, check=False)
    assert result.returncode == 0, f"the read did not end within its limits ({result.returncode}):\n{result.stderr}"
    outcome = json.loads(result.stdout.splitlines()[-1])
    assert outcome["grown_kb"] < GROWTH_LIMIT_KB
    if outcome["message"] is not None:
        # The importer's text, then the handler's reason.
        heading, _, reason = outcome["message"].partition("\n\t - ")
        assert heading.startswith("The content of your device might be corrupted")
        assert len(reason) > 20, outcome["message"]


def test_a_name_byte_that_is_not_utf8_reaches_python_escaped(tmp_path):
    """A byte of no UTF-8 sequence in a parameter name of a real file (byte 637 of the sample, in
    the name of ANALOG:LABELS) used to turn the read's message into an empty RuntimeError."""
    import pathlib
    import warnings

    import qvtPY

    sample = pathlib.Path(__file__).resolve().parents[2] / "standins" / "c3d" / "tests" / "data" / "sample01_Eb015pi.c3d"
    data = bytearray(sample.read_bytes())
    data[637] = 0xFF
    path = tmp_path / "name.c3d"
    path.write_bytes(data)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            qvtPY.qvtReadAcquisition(str(path))
        except RuntimeError as error:
            assert str(error), "the read failed without a message"
    texts = [str(warning.message) for warning in caught]
    assert texts and all(texts)
    assert any("\\x96" in text for text in texts), texts
