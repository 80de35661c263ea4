#!/usr/bin/env bash
# Builds the game (installing missing packages first) and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh build -- trambeo assets
exec ./build/trambeo
