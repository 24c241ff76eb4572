#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libhdf5-dev hdf5-tools
  nlohmann-json3-dev libfmt-dev libspdlog-dev libcxxopts-dev libyaml-cpp-dev
  libxxhash-dev libeigen3-dev libcurl4-openssl-dev libssl-dev
  python3-dev python3-numpy python3-scipy python3-pytest swig
  python3-h5py  # the baseline of benchmarks/python_getters.py
  libgtest-dev libgmock-dev libbenchmark-dev
  graphviz binutils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
