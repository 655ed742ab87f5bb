#!/usr/bin/env bash
# Rewrites the shipped style templates data/styles/<name>.cng from their descriptions
# data/styles/<name>.txt with the style writer (built here first). The stylewriter tests check that
# every committed template is what its description gives.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j3 stylewriter >/dev/null
for description in data/styles/*.txt; do
  template=${description%.txt}.cng
  "$build/bin/stylewriter" "$description" "$template"
  echo "$template: $(stat -c %s "$template") bytes"
done
