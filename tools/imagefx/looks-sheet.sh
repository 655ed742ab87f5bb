#!/usr/bin/env bash
# Contact sheets of the colour looks and the warps, each tile through imagefxtool in bands of 37 rows
# and joined with vips, a caption under each:
# - docs/imagefx-looks-contact-sheet.png: the sample portrait through every look, vignette off and on
#   (24-bit BGR), and the warm hue and film look on NV21 beside their BGR tiles;
# - docs/imagefx-warps-contact-sheet.png: a generated grid (white lines every 32 pixels over a
#   red-green ramp) through the bulge and the lens distortion, 24-bit BGR and NV21.
# Usage: tools/imagefx/looks-sheet.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
photo=data/samples/grace_hopper.jpg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
w=$(vipsheader -f width "$photo")
h=$(vipsheader -f height "$photo")
cx=$((w / 2)) cy=$((h / 2)) rx=$((w * 45 / 100)) ry=$((h * 45 / 100))
vig="$cx,$cy,$rx,$ry"

# tile NAME EFFECT PARAMS FORMAT IN -> appends a captioned tile to the current row
tile() {
  local name=$1 effect=$2 params=$3 format=$4 in=$5 i=${#row[@]}
  local out="$work/t$sheet-$line-$i.png"
  local args=(--effect "$effect" --format "$format" --bands 37)
  [ -n "$params" ] && args+=(--params "$params")
  if [ "$effect" = original ]; then vips copy "$in" "$out"; else "$build/bin/imagefxtool" "$in" "$out" "${args[@]}"; fi
  vips resize "$out" "$out.small.png" 0.42
  vips text "$out.label.png" "$name" --dpi 90
  vips invert "$out.label.png" "$out.dark.png"
  vips join "$out.small.png" "$out.dark.png" "$out.tile.png" vertical --expand --shim 3 --background 255 --align centre
  row+=("$out.tile.png")
}
finish_row() {
  vips arrayjoin "${row[*]}" "$work/r$sheet-$line.png" --across ${#row[@]} --shim 6 --background 255
  rows+=("$work/r$sheet-$line.png")
  row=()
  line=$((line + 1))
}

sheet=looks line=0 rows=() row=()
looks=(
  "faded lighten|0x5E00|0"
  "faded colour|0x5F00|0"
  "blue cast|0x6100|0"
  "violet cast|0x6300|0"
  "look 0|0x5100|0"
  "look 1|0x5100|1"
  "look 3|0x5100|3"
  "look 4|0x5100|4"
)
tile "original" original "" bgr24 "$photo"
tile "film look" 0x6900 "" bgr24 "$photo"
tile "film look, NV21" 0x6900 "" nv21 "$photo"
tile "warm hue" 0x1900 "" bgr24 "$photo"
tile "warm hue, NV21" 0x1900 "" nv21 "$photo"
tile "look 2 (vignette)" 0x5100 "2,$vig" bgr24 "$photo"
finish_row
for entry in "${looks[@]}"; do
  IFS='|' read -r name effect first <<<"$entry"
  tile "$name ($effect)" "$effect" "$first,0,0,0,0" bgr24 "$photo"
  tile "$name, vignette" "$effect" "$( [ "$effect" = 0x5100 ] && echo "$first,$vig" || echo "1,$vig")" bgr24 "$photo"
  [ "${#row[@]}" -ge 6 ] && finish_row
done
[ "${#row[@]}" -gt 0 ] && finish_row
vips arrayjoin "${rows[*]}" docs/imagefx-looks-contact-sheet.png --across 1 --shim 10 --background 255

sheet=warps line=0 rows=() row=()
python3 - "$work/grid.ppm" <<'PY'
import sys
W, H = 512, 384
out = bytearray(b"P6 %d %d 255\n" % (W, H))
for y in range(H):
    for x in range(W):
        line = x % 32 < 2 or y % 32 < 2
        out += bytes((255, 255, 255)) if line else bytes((x * 255 // W, y * 255 // H, 90))
open(sys.argv[1], "wb").write(out)
PY
vips copy "$work/grid.ppm" "$work/grid.png"
for format in bgr24 nv21; do
  tile "grid ($format)" original "" "$format" "$work/grid.png"
  tile "bulge r 150" 0x6500 "256,192,150" "$format" "$work/grid.png"
  tile "bulge r 80 off centre" 0x6500 "120,100,80" "$format" "$work/grid.png"
  tile "lens 50" 0x5A00 "50" "$format" "$work/grid.png"
  tile "lens 100" 0x5A00 "100" "$format" "$work/grid.png"
  tile "lens 150" 0x5A00 "150" "$format" "$work/grid.png"
  finish_row
done
vips arrayjoin "${rows[*]}" docs/imagefx-warps-contact-sheet.png --across 1 --shim 10 --background 255
echo docs/imagefx-looks-contact-sheet.png docs/imagefx-warps-contact-sheet.png
