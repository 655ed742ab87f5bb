#!/usr/bin/env bash
# Rotation contact sheet of the sample portrait: columns 1, 30, 45 and 90 degrees; rows 24-bit
# nearest, 24-bit bilinear, NV21 nearest, NV21 bilinear; each tile through imagefxtool (effect 0x4400,
# the rotation), joined with vips. Usage: tools/imagefx/contact-sheet.sh [build dir] [output png]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
out=${2:-docs/imagefx-rotation-contact-sheet.png}
photo=data/samples/grace_hopper.jpg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tiles=()
for row in "bgr24 0" "bgr24 1" "nv21 0" "nv21 1"; do
  set -- $row
  for angle in 1 30 45 90; do
    tile="$work/$1-$2-$angle.png"
    "$build/bin/imagefxtool" "$photo" "$tile" --effect 0x4400 --params "$angle,$2" --format "$1"
    vips resize "$tile" "$work/small-$1-$2-$angle.png" 0.5
    tiles+=("$work/small-$1-$2-$angle.png")
  done
done
vips arrayjoin "${tiles[*]}" "$out" --across 4 --shim 6 --background 255
echo "$out"
