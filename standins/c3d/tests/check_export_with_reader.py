"""Checks C3D files written by the C3D plug-in's export with the independent reader of
testing/python/c3d_reader.py.

    check_export_with_reader.py <c3d_export_tool> <c3d-format.so> <data-modifier.so> <case>

case is "scripted", "many-channels" or a C3D file. The tool lays the acquisition out as the
Python module does and exports it. The written file must hold what the tool's plan put in the
acquisition (the scripted cases), or what the original file holds (a C3D file): points and
analog samples to float32 precision, labels, descriptions, units, kinds, rates, frames, events,
every parameter the export does not regenerate, and the force platforms computed from them.

Exits 0 when everything agrees, 1 with a list of the differences otherwise.
"""

import os
import re
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_with_reader import Comparison, c3d_reader, run_json  # noqa: E402

# The parameters the export makes again from the layout; "*" also stands for the continuations
# NAME2, NAME3, ... of a list. A ROTATION group that describes rotations is left out whole.
REGENERATED = [
    "POINT:USED", "POINT:SCALE", "POINT:RATE", "POINT:DATA_START", "POINT:FRAMES", "POINT:LONG_FRAMES",
    "POINT:LABELS*", "POINT:DESCRIPTIONS*", "POINT:UNITS", "POINT:ANGLES*", "POINT:FORCES*", "POINT:MOMENTS*",
    "POINT:POWERS*", "POINT:ANGLE_UNITS", "POINT:FORCE_UNITS", "POINT:MOMENT_UNITS", "POINT:POWER_UNITS",
    "ANALOG:USED", "ANALOG:LABELS*", "ANALOG:DESCRIPTIONS*", "ANALOG:UNITS*", "ANALOG:SCALE*", "ANALOG:OFFSET*",
    "ANALOG:GAIN*", "ANALOG:GEN_SCALE", "ANALOG:RATE", "EVENT:USED", "EVENT:CONTEXTS*", "EVENT:LABELS*",
    "EVENT:DESCRIPTIONS*", "EVENT:SUBJECTS*", "EVENT:TIMES*", "EVENT:ICON_IDS*", "EVENT:GENERIC_FLAGS*",
    "TRIAL:ACTUAL_START_FIELD", "TRIAL:ACTUAL_END_FIELD",
]


def regenerated(group, name):
    if group == "ROTATION":
        return True
    key = group + ":" + name
    for r in REGENERATED:
        if r.endswith("*") and re.fullmatch(re.escape(r[:-1]) + r"\d*", key):
            return True
        if key == r:
            return True
    return False


def check_structure(c, f):
    """What every exported file is: Intel, floating point, header and parameters agreeing."""
    c.equal("processor", f.processor, c3d_reader.INTEL)
    c.equal("parameter block", f.parameter_block, 2)
    c.equal("floating point storage", f.is_float, True)
    c.equal("header data block", f.header["data_start"], f.unsigned("POINT", "DATA_START"))
    c.equal("header points", f.header["points"], f.point_count)
    c.equal("header analog values per frame", f.header["analog_per_frame"], f.analog_count * f.analog_ratio)
    c.close("header rate", [f.header["frame_rate"]], [f.point_rate])
    c.close("header scale", [f.header["scale"]], [f.number("POINT", "SCALE")])
    c.equal("header event label key", f.header["event_label_key"], 12345)
    expected = sorted(f.events(), key=lambda e: e["time"])[:18]
    c.equal("header events", [(e["label"].strip(), e["time"]) for e in f.header["events"]],
            [(e["label"][:4], np.float32(e["time"]).item()) for e in expected])


def by_time(events):
    return sorted(events, key=lambda e: (e["time"], e["context"], e["label"]))


def compare_events(c, got, expected):
    got, expected = by_time(got), by_time(expected)
    c.equal("event count", len(got), len(expected))
    for i, (g, e) in enumerate(zip(got, expected)):
        c.close("event %d time" % i, [g["time"]], [e["time"]])
        fields = ("context", "label", "subject", "description", "icon")
        c.equal("event %d" % i, [g[k] for k in fields], [e[k] for k in fields])


def texts(p):
    return [t.rstrip(" ") for t in p.texts()]


def compare_parameters(c, got, expected):
    for group, parameters in expected.parameters.items():
        for name, p in parameters.items():
            if regenerated(group, name):
                continue
            where = "%s:%s" % (group, name)
            q = got.parameter(group, name)
            if q is None:
                c.fail(where, "missing")
                continue
            c.equal(where + " type", q.type_code, p.type_code)
            if p.type_code == -1:
                c.equal(where + " dimensions", q.dims[1:], p.dims[1:])
                c.equal(where, texts(q), texts(p))
            else:
                c.equal(where + " dimensions", q.dims, p.dims)
                c.close(where, q.numbers(), p.numbers())
    for group, parameters in got.parameters.items():
        for name in parameters:
            if not regenerated(group, name) and expected.parameter(group, name) is None:
                c.fail("%s:%s" % (group, name), "appeared")


def compare_files(c, got, expected):
    for name in ("point_count", "frames", "analog_count", "first_frame", "point_labels", "point_descriptions",
                 "point_kinds", "point_units", "analog_labels", "analog_descriptions", "analog_units",
                 "analog_gains"):
        c.equal(name, getattr(got, name), getattr(expected, name))
    if expected.analog_count:
        c.equal("analog_ratio", got.analog_ratio, expected.analog_ratio)
    c.close("rates", [got.point_rate, got.analog_rate], [expected.point_rate, expected.analog_rate])
    if got.points.shape == expected.points.shape:
        c.close("points", np.transpose(got.points[:, :, :3], (1, 2, 0)),
                np.transpose(expected.points[:, :, :3], (1, 2, 0)), rows=3 * expected.point_count)
    if got.analogs.shape == expected.analogs.shape:
        c.close("analogs", got.analogs.T, expected.analogs.T, rows=max(expected.analog_count, 1))
    compare_events(c, got.events(), expected.events())
    compare_parameters(c, got, expected)
    got_platforms, expected_platforms = got.force_platforms(), expected.force_platforms()
    c.equal("force platforms", len(got_platforms), len(expected_platforms))
    for p, (g, e) in enumerate(zip(got_platforms, expected_platforms)):
        c.equal("platform %d" % p, (g["type"], g["channels"]), (e["type"], e["channels"]))
        for key in ("corners", "origin", "force", "moment"):
            c.close("platform %d %s" % (p, key), np.asarray(g[key]).T, np.asarray(e[key]).T, rows=3)


def compare_with_plan(c, got, plan):
    points, analogs = plan["points"], plan["analogs"]
    c.equal("point labels", got.point_labels, [p["label"] for p in points])
    c.equal("point descriptions", got.point_descriptions, [p["description"] for p in points])
    c.equal("point units", got.point_units, [p["unit"] for p in points])
    c.equal("point kinds", got.point_kinds, [p["kind"] for p in points])
    c.equal("frames", got.frames, plan["frames"])
    c.equal("first frame", got.first_frame, plan["first_frame"])
    c.close("rates", [got.point_rate, got.analog_rate], [plan["point_rate"], plan["analog_rate"]])
    expected = np.array([[[np.nan if v is None else v for v in xyz] for xyz in p["values"]] for p in points],
                        dtype=np.float64).reshape(len(points), plan["frames"], 3)
    if got.points.shape[:2] == (plan["frames"], len(points)):
        c.close("points", np.transpose(got.points[:, :, :3], (1, 2, 0)), np.transpose(expected, (0, 2, 1)),
                rows=3 * len(points))
    c.equal("analog labels", got.analog_labels, [a["label"] for a in analogs])
    c.equal("analog descriptions", got.analog_descriptions, [a["description"] for a in analogs])
    c.equal("analog units", got.analog_units, [a["unit"] for a in analogs])
    c.equal("analog gains", got.analog_gains, [a["gain"] for a in analogs])
    c.equal("analog samples per frame", got.analog_ratio, plan["ratio"] if analogs else got.analog_ratio)
    if analogs:
        c.close("analogs", got.analogs.T, [a["values"] for a in analogs], rows=len(analogs))
    compare_events(c, got.events(), plan["events"])


def main(argv):
    tool, c3d_plugin, modifier_plugin, case = argv[1:5]
    with tempfile.TemporaryDirectory() as folder:
        written = os.path.join(folder, "exported.c3d")
        plan = run_json([tool, c3d_plugin, modifier_plugin, written, case], "the export")
        if plan is None:
            return 1
        got = c3d_reader.C3DFile.open(written)
    c = Comparison()
    check_structure(c, got)
    if plan:
        compare_with_plan(c, got, plan)
    else:
        compare_files(c, got, c3d_reader.C3DFile.open(case))
    return c.report("%s: the exported file agrees with the reader (%d points x %d frames, %d analog channels)"
                    % (os.path.basename(case), got.point_count, got.frames, got.analog_count))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
