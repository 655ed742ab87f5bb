#!/usr/bin/env bash
# Writes docs/warp-contact-sheet.png: each face-shape warp at levels 0, 50 and 100 (columns) on the
# sample portrait, cropped to the face. Usage: tools/warpfx/contact-sheet.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rows=()
for warp in slender eyes smile cheek nose highlight; do
  for level in 0 50 100; do
    "$build/bin/warpfx" data/samples/grace_hopper.jpg testdata/engine/outline/grace_hopper.txt \
      "$warp" "$level" "$tmp/$warp-$level.png"
  done
  convert "$tmp/$warp-0.png" "$tmp/$warp-50.png" "$tmp/$warp-100.png" -crop 230x230+155+130 +repage \
    -resize 180x180 -bordercolor white -border 2 +append "$tmp/row-$warp.png"
  rows+=("$tmp/row-$warp.png")
done
convert "${rows[@]}" -append -strip docs/warp-contact-sheet.png
echo "docs/warp-contact-sheet.png"
