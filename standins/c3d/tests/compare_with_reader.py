"""Compares what the C3D plug-in imports (and its callables detect) with the independent reader
of testing/python/c3d_reader.py, value by value to float32 precision.

    compare_with_reader.py <c3d_store_dump> <c3d-format.so> <file.c3d>

Exits 0 when everything agrees, 1 with a list of the differences otherwise.
"""

import json
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testing", "python"))
import c3d_reader  # noqa: E402

STORE_TYPES = {-1: 12, 1: 2, 2: 4, 4: 10}


class Comparison:
    def __init__(self):
        self.problems = []

    def fail(self, where, text):
        self.problems.append("%s: %s" % (where, text))

    def equal(self, where, got, expected):
        if got != expected:
            self.fail(where, "got %r, expected %r" % (got, expected))

    def report(self, agreement):
        """0 after printing the agreement when nothing differs, else 1 after the differences."""
        if self.problems:
            print("\n".join(self.problems))
            return 1
        print(agreement)
        return 0

    def close(self, where, got, expected, rows=1):
        """Numbers to float32 precision; NaN where the reference has NaN. With rows, each of that
        many equal runs of the values (channels) gets its own scale for the absolute tolerance."""
        got = np.array([np.nan if v is None else v for v in np.ravel(got)], dtype=np.float64)
        expected = np.ravel(np.asarray(expected, dtype=np.float64))
        if got.shape != expected.shape:
            return self.fail(where, "%d values, expected %d" % (got.size, expected.size))
        reference = expected.astype(np.float32).astype(np.float64)
        nan = np.isnan(reference)
        if not np.array_equal(nan, np.isnan(got)):
            return self.fail(where, "NaN at other places (%d, expected %d)" % (np.isnan(got).sum(), nan.sum()))
        finite = ~nan
        if not finite.any():
            return
        magnitude = np.where(finite, np.abs(reference), 0.0).reshape(max(rows, 1), -1)
        scale = np.repeat(magnitude.max(axis=1), magnitude.shape[1])[finite]
        tolerance = 2e-6 * np.abs(reference[finite]) + 1e-6 * scale + 1e-30
        bad = np.abs(got[finite] - reference[finite]) > tolerance
        if bad.any():
            i = int(np.argmax(bad))
            self.fail(where, "%d values differ, first %r instead of %r" % (bad.sum(), got[finite][i], reference[finite][i]))


def attribute(node, name):
    return node["attributes"].get(name)


def compare_metadata(c, store, reader):
    metadata = store["groups"]["Format"]["groups"]["Metadata"]["groups"]
    c.equal("metadata groups", sorted(metadata), sorted(reader.parameters))
    for group, parameters in reader.parameters.items():
        stored = metadata.get(group, {"attributes": {}})["attributes"]
        c.equal("parameters of " + group, sorted(stored), sorted(parameters))
        for name, p in parameters.items():
            where = "%s:%s" % (group, name)
            a = stored.get(name)
            if a is None:
                continue
            c.equal(where + " type", a["type"], STORE_TYPES[p.type_code])
            dims = list(p.dims[1:] if p.type_code == -1 else p.dims)
            c.equal(where + " shape", a["shape"], dims)
            if p.type_code == -1:
                texts = [p.value] if isinstance(p.value, str) else [str(t) for t in np.asarray(p.value).flatten(order="C")]
                c.equal(where + " values", a["values"], texts)
            else:
                c.close(where + " values", a["values"], np.asarray(p.value).flatten(order="C"))


def compare_header(c, store, reader):
    header = store["groups"]["Format"]["groups"]["Header"]["attributes"]
    h = reader.header
    expected = {
        "NumberAnalogSamplesPerPointSample": reader.analog_ratio,
        "PointMaximumInterpolationGap": h["max_interpolation_gap"],
        "TotalAnalogSamplesPer3dSample": reader.analog_count * reader.analog_ratio,
        "FirstFrame": reader.first_frame,
        "LastFrame": reader.first_frame + reader.claimed_frames - 1,
        "ProcessorType": reader.processor,
    }
    for name, value in expected.items():
        a = header.get(name)
        if a is None:
            c.fail("Format/Header", "no " + name)
            continue
        c.equal("Format/Header:%s" % name, (a["type"], a["shape"], a["values"]), (6, [], [value]))
    if h["events"]:
        c.close("Format/Header:EventTimes", header["EventTimes"]["values"], [e["time"] for e in h["events"]])
        c.equal("Format/Header:EventLabels", header["EventLabels"]["values"], [e["label"].strip() for e in h["events"]])
        c.equal("Format/Header:EventDisplayFlags", header["EventDisplayFlags"]["values"], [e["display"] for e in h["events"]])


def compare_timing(c, where, node, rate, start, samples):
    c.close(where + ":SampleRate", attribute(node, "SampleRate")["values"], [rate])
    c.close(where + ":StartTime", attribute(node, "StartTime")["values"], [start])
    c.equal(where + ":NumSamples", attribute(node, "NumSamples")["values"], [samples])


def compare_points(c, store, reader):
    points = store["groups"]["Format"]["groups"]["Data"]["sets"]["Points"]
    where = "Format/Data/Points"
    c.equal(where + " shape", points["shape"], [3, reader.point_count, reader.frames])
    c.close(where + " values", points["values"], np.transpose(reader.points[:, :, :3], (2, 1, 0)),
            rows=3 * reader.point_count)
    c.equal(where + ":Labels", attribute(points, "Labels")["values"], reader.point_labels)
    c.equal(where + ":Descriptions", attribute(points, "Descriptions")["values"], reader.point_descriptions)
    c.equal(where + ":Types", attribute(points, "Types")["values"],
            [k if k != "scalar" else "marker" for k in reader.point_kinds])
    c.equal(where + ":Units", attribute(points, "Units")["values"], reader.point_units)
    compare_timing(c, where, points, reader.point_rate, reader.start_time, reader.frames)


def compare_analogs(c, store, reader):
    analogs = store["groups"]["Format"]["groups"]["Data"]["sets"]["Analogs"]
    where = "Format/Data/Analogs"
    samples = reader.frames * reader.analog_ratio
    c.equal(where + " shape", analogs["shape"], [1, reader.analog_count, samples])
    c.close(where + " values", analogs["values"], reader.analogs.T, rows=max(reader.analog_count, 1))
    c.equal(where + ":Labels", attribute(analogs, "Labels")["values"], reader.analog_labels)
    c.equal(where + ":Descriptions", attribute(analogs, "Descriptions")["values"], reader.analog_descriptions)
    c.equal(where + ":Units", attribute(analogs, "Units")["values"], reader.analog_units)
    c.equal(where + ":Gain", attribute(analogs, "Gain")["values"], reader.analog_gains)
    c.close(where + ":Scales", attribute(analogs, "Scales")["values"], reader._analog_list("SCALE", 1.0))
    offsets = reader._analog_list("OFFSET", 0.0)
    if reader._analog_unsigned():
        offsets = np.where(offsets < 0, offsets + 65536, offsets)
    c.close(where + ":Offsets", attribute(analogs, "Offsets")["values"], offsets)
    c.equal(where + ":Types", attribute(analogs, "Types")["values"], ["Analog"] * reader.analog_count)
    c.close(where + ":Scale", attribute(analogs, "Scale")["values"], [reader.number("ANALOG", "GEN_SCALE", 1.0)])
    compare_timing(c, where, analogs, reader.analog_rate, reader.start_time, samples)


def compare_events(c, store, reader):
    events = store["groups"]["Format"]["groups"].get("Events")
    if events is None:
        return c.fail("Format/Events", "missing")
    expected = {}
    for e in reader.events():
        name = c3d_reader.event_set_name(e["context"], e["label"]) or "Event"
        expected.setdefault(name, []).append(e)
    c.equal("event sets", sorted(events["sets"]), sorted(expected))
    names = {0: "General", 1: "Foot Strike", 2: "Foot Off"}
    for name, group in expected.items():
        s = events["sets"].get(name)
        if s is None:
            continue
        where = "Format/Events/" + name
        c.close(where, s["values"], sorted(e["time"] for e in group))
        first = group[0]
        kind = names.get(first["icon"], first["label"])
        if first["icon"] not in names:
            kind = {"Foot_Strike": "Foot Strike", "FS": "Foot Strike", "FootStrike": "Foot Strike",
                    "Foot Strike": "Foot Strike", "Foot_Off": "Foot Off", "FO": "Foot Off", "FootOff": "Foot Off",
                    "Foot Off": "Foot Off"}.get(first["label"], first["label"])
        description = next((e["description"] for e in group if e["description"]), "")
        got = {k: attribute(s, k)["values"] for k in ("Context", "Subject", "Description", "Type", "Icons")}
        c.equal(where + " attributes", got, {"Context": [first["context"]], "Subject": [first["subject"]],
                                             "Description": [description], "Type": [kind],
                                             "Icons": [0 if first["icon"] == -1 else first["icon"]]})


def compare_platforms(c, store, reader):
    platforms = reader.force_platforms()
    c.equal("platform detections", store["callables"].get("platforms", []), [0] * len(platforms))
    groups = store["groups"].get("Devices", {}).get("groups", {}).get("ForcePlate", {}).get("groups", {})
    for p, fp in enumerate(platforms):
        where = "Devices/ForcePlate/FP%d" % (p + 1)
        g = groups.get("FP%d" % (p + 1))
        if g is None:
            c.fail(where, "missing")
            continue
        n = fp["force"].shape[0]
        c.equal(where + " force shape", g["sets"]["F_HO^LCS"]["shape"], [3, 1, n])
        c.close(where + " force", g["sets"]["F_HO^LCS"]["values"], fp["force"].T, rows=3)
        c.close(where + " moment", g["sets"]["M_HO^LCS"]["values"], fp["moment"].T, rows=3)
        c.close(where + ":p_SO^LCS", attribute(g, "p_SO^LCS")["values"], fp["surface_origin"])
        transform = np.eye(4)
        transform[:3, :3] = fp["rotation"]
        transform[:3, 3] = fp["translation"]
        c.close(where + ":T_LCS", attribute(g, "T_LCS")["values"], transform.flatten())
        c.close(where + ":Corners", attribute(g, "Corners")["values"], fp["corners"].flatten())
        c.equal(where + ":Type", attribute(g, "Type")["values"], [fp["type"]])
        compare_timing(c, where, g, reader.analog_rate, reader.start_time, n)


def run_json(command, what):
    """What the command prints, as JSON; None, after printing why, when it fails."""
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        print("%s failed:\n%s%s" % (what, run.stdout, run.stderr))
        return None
    return json.loads(run.stdout)


def main(argv):
    dump, plugin, path = argv[1:4]
    store = run_json([dump, plugin, path], "the import")
    if store is None:
        return 1
    reader = c3d_reader.C3DFile.open(path)
    c = Comparison()
    c.equal("event and rotation detections", (store["callables"]["events"], store["callables"]["rotations"]), (0, 0))
    for part in (compare_metadata, compare_header, compare_points, compare_analogs, compare_events, compare_platforms):
        try:
            part(c, store, reader)
        except (KeyError, TypeError) as error:
            c.fail(part.__name__, "missing part of the store: %r" % error)
    return c.report("%s: the import agrees with the reader (%d points x %d frames, %d analog channels, %d platforms)"
                    % (os.path.basename(path), reader.point_count, reader.frames, reader.analog_count,
                       len(reader.force_platforms())))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
