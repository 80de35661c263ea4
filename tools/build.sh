#!/usr/bin/env bash
# Installs what is missing, then configures and builds incrementally.
# Usage: tools/build.sh [build-dir] [extra cmake arguments...] [-- targets...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
# ccache (when CMake finds it) shares objects between build trees and
# checkouts: paths are hashed relative to the checkout.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# The tests' precompiled header: ccache caches what includes it only when
# told that the header's macros and time stamps may be trusted.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
build=${1:-build}
shift || true
cmake_args=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then shift; targets=("$@"); break; fi
  cmake_args+=("$1"); shift
done
if [ ! -f "$build/build.ninja" ] || [ ${#cmake_args[@]} -gt 0 ]; then
  cmake -S . -B "$build" -G Ninja "${cmake_args[@]}"
fi
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$build" --target "${targets[@]}"
else
  cmake --build "$build"
fi
