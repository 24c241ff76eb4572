#!/usr/bin/env bash
# Configures and builds one build tree: "release" (main job, benchmarks) or "test"
# (AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors, test suites).
set -euo pipefail
kind=${1:-release}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/$kind"
jobs=${OSTRANA_JOBS:-$(nproc)}  # fewer when several trees build at once

case "$kind" in
  release) options=(-DCMAKE_BUILD_TYPE=Release -DOSTRANA_BUILD_TESTS=OFF -DOSTRANA_BUILD_BENCHMARKS=ON) ;;
  test) options=(-DCMAKE_BUILD_TYPE=Debug -DOSTRANA_SANITIZE=ON -DOSTRANA_WERROR=ON -DOSTRANA_BUILD_TESTS=ON
                 -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g") ;;
  *) echo "usage: $0 [release|test]" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$build" -G Ninja -DPython3_EXECUTABLE=/usr/bin/python3 "${options[@]}"
cmake --build "$build" --parallel "$jobs"
