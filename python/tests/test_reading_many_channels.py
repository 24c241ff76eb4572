"""qvtReadAcquisition of files of thousands of channels: the layout's work must grow with the channel
count, not with its square. Each read runs in a fresh interpreter whose processor time and file
sizes are limited far above what the read needs, so that a layout whose work grows with the square
of the channels (thousands of channels of one label once took minutes and wrote hundreds of
megabytes of log) fails instead of stalling the suite."""

import json

from c3d_builder import C3DBuilder, header_only_file

# Processor seconds and bytes a child may use: several times what a read of these files needs
# with the sanitizers.
CPU_SECONDS = 30
FILE_BYTES = 64 * 1024 * 1024

CLASH = "At least 2 channels have the same label '{}', changing label to be distinct..."


def one_label_file(path, points, label):
    """Points that all carry one label; point p holds (frame, p, 0) at each frame."""
    builder = C3DBuilder(points=points, frames=2)
    for part, first in enumerate(range(0, points, 255)):
        count = min(255, points - first)
        builder.texts(1, "LABELS" if part == 0 else "LABELS%d" % (part + 1), [label] * count, len(label))
    path.write_bytes(builder.build())


def read_in_child(fresh_python, path):
    """The point and analog channels of the read, from a limited child: {name: first y or None}
    for the markers, and the analog channel names."""
    result = fresh_python.run(f"""
        import json, resource
        resource.setrlimit(resource.RLIMIT_CPU, ({CPU_SECONDS}, {CPU_SECONDS}))
        resource.setrlimit(resource.RLIMIT_FSIZE, ({FILE_BYTES}, {FILE_BYTES}))
        import qvtPY
        acquisition = qvtPY.qvtReadAcquisition({str(path)!r})
        markers = qvtPY.qvtGetMarkers(acquisition)[0]
        analogs = qvtPY.qvtGetAnalogs(acquisition)[1]
        print(json.dumps({{
            "markers": {{name: float(v[0][1]) if len(v) else None for name, v in markers.items()}},
            "points": qvtPY.qvtGetPointNumber(acquisition),
            "analogs": sorted(analogs.get("label", dict())),
        }}))
        """, check=False)
    assert result.returncode == 0, (
        f"the read failed or ran out of its {CPU_SECONDS} s of processor time or {FILE_BYTES} bytes of file "
        f"({result.returncode}):\n{result.stderr[-2000:]}")
    return json.loads(result.stdout)


def test_thousands_of_channels_of_one_label_are_numbered_in_linear_work(fresh_python, tmp_path):
    points = 3000
    path = tmp_path / "one_label.c3d"
    one_label_file(path, points, "M")

    read = read_in_child(fresh_python, path)
    # The split numbers the label itself in channel order: channel k is M_k.
    assert read["points"] == points
    assert read["markers"] == {("M" if k == 0 else f"M_{k}"): float(k) for k in range(points)}

    # Each taken name is told for the first three a channel meets, then one line for the rest.
    warnings = [text for text in fresh_python.log("ostrana") if "label 'M" in text]
    assert warnings[:10] == [CLASH.format(name) for name in ("M", "M", "M_1", "M", "M_1", "M_2", "M", "M_1",
                                                             "M_2")] + [
        "1 more names made from the label 'M' are taken too: its set is named 'M_4'"]
    assert warnings[-1] == f"{points - 4} more names made from the label 'M' are taken too: its set is named " \
                           f"'M_{points - 1}'"
    assert len(warnings) == 6 + 4 * (points - 4)


def test_a_header_of_thousands_of_channels_lays_out_each_once(fresh_python, tmp_path):
    points, analogs = 2000, 2000
    path = tmp_path / "header_only.c3d"
    header_only_file(path, points, analogs)

    read = read_in_child(fresh_python, path)
    assert read["points"] == points
    assert read["markers"] == {f"uname*{n}": 0.0 for n in range(1, points + 1)}
    assert read["analogs"] == sorted(f"uname*{n}" for n in range(1, analogs + 1))
