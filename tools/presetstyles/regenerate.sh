#!/usr/bin/env bash
# Rewrites the shipped preset styles data/PresetStyle/<name>.ini from the style descriptions
# data/styles/<name>.txt. The presetstyles test checks that every committed file is what its
# description gives.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j3 presetstyles >/dev/null
"$build/bin/presetstyles" data/PresetStyle data/styles/evening.txt data/styles/natural.txt \
  data/styles/slim.txt data/styles/soft-glow.txt
