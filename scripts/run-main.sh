#!/usr/bin/env bash
# Sets up, builds the release tree and runs the main job (the demonstration program, then a
# sample read through the Python module).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release
"$root/build/release/bin/ostrana_demo" "$root/build/release/demo-output"
# A committed sample read through the Python module, with the interpreter the build pins; the
# module logs to demo-output/Zandok/Korvane/trace.log.
XDG_CONFIG_HOME="$root/build/release/demo-output" PYTHONPATH="$root/build/release/python" \
  /usr/bin/python3 "$root/examples/read_acquisition.py" "$root/standins/c3d/tests/data/sample03_gait-pig.c3d"
