#!/usr/bin/env bash
# Contact sheet of the built effects on the sample portrait: each effect as a pair of tiles, 24-bit
# BGR then NV21, three pairs to a row, each tile through imagefxtool in bands of 37 rows and joined
# with vips; a caption under each pair names the effect. Effects that take packed RGB only leave their
# NV21 tile blank. Usage: tools/imagefx/effects-sheet.sh [build dir] [png]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
out=${2:-docs/imagefx-effects-contact-sheet.png}
photo=data/samples/grace_hopper.jpg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The largest-channel curve: 8 leading bytes, then c[m] = min(255, 40 + m * 3 / 4), as int32 words.
curve=$(awk 'BEGIN { printf "0,0"; for (w = 0; w < 64; w++) { v = 0; for (b = 3; b >= 0; b--) { m = 4 * w + b; c = int(40 + m * 3 / 4); if (c > 255) c = 255; v = v * 256 + c } if (v >= 2147483648) v -= 4294967296; printf ",%d", v } }')
effects=(
  "original|original|"
  "box blur 4|0x1B00|4"
  "sharpen 80|0x1A00|80"
  "greyscale|0x1700|"
  "warm tone|0x3300|"
  "white balance 2850 K|0x4B00|5,0,0"
  "white balance 7500 K|0x4B00|4,0,0"
  "sepia|0x2700|"
  "fire ramp|0x3D00|"
  "green monochrome|0x4E00|"
  "largest-channel curve|0x4D00|$curve"
  "hue +60, saturation +30|0x1400|60,30"
  "vivid|0x2E00|"
  "inverted tone mix|0x3C00|"
  "emboss 2, grey|0x1D00|2,1"
  "emboss 2, colour|0x1D00|2,0"
  "edge sketch 40|0x1E00|40,1"
  "edge sketch over the photo|0x1E00|40,0"
  "line drawing|0x3F00|"
  "hatching|0x4F00|"
  "pencil sketch 3|0x6B00|3"
  "oil paint 5|0x2200|5"
  "tone sliders 30, -50, 60, 40|0x4A00|30,-50,60,40"
  "linear exposure 1.5|0x4700|384,0,0,0,0,0,0,0,0,0,0,0"
  "ordered dither|0x2000|"
  "noise 20|0x2600|20"
  "blue tone|0x2F00|"
  "focus band 20, box 6, saturation 40|0x5C00|20,0,0,40,20,60,40,6,256,260"
  "focus disc 110, weighted 8|0x5C00|0,1,1,20,0,110,60,8,256,240"
  "despeckle|0x1C00|"
  "radial remap: magnify 80|0x2500|1,80"
  "radial remap: pinch 80|0x2500|0,80"
  "spotlight 220|0x2B00|220,256,240"
  "local threshold 8|0x2C00|8,2"
  "ink outline 6|0x3500|6,0"
  "radial soften 200|0x3100|200,256,260"
  "vignette|0x3400|"
  "tile bevel 24|0x3800|24"
  "mosaic 16|0x4200|16"
)
width=$(vipsheader -f width "$photo")
height=$(vipsheader -f height "$photo")
tiles=()
i=0
for entry in "${effects[@]}"; do
  IFS='|' read -r name effect params <<<"$entry"
  pair=()
  for format in bgr24 nv21; do
    tile="$work/$i-$format.png"
    args=(--effect "$effect" --format "$format" --bands 37)
    [ -n "$params" ] && args+=(--params "$params")
    if [ "$effect" = original ]; then
      vips copy "$photo" "$tile"
    elif ! "$build/bin/imagefxtool" "$photo" "$tile" "${args[@]}" 2>/dev/null; then
      vips black "$work/black.png" 1 1 --bands 3
      vips embed "$work/black.png" "$tile" 0 0 "$width" "$height" --extend white
    fi
    vips resize "$tile" "$work/$i-$format-small.png" 0.3
    pair+=("$work/$i-$format-small.png")
  done
  vips arrayjoin "${pair[*]}" "$work/$i-pair.png" --across 2 --shim 2 --background 255
  vips text "$work/$i-label.png" "$name ($effect)" --dpi 110
  vips invert "$work/$i-label.png" "$work/$i-label-dark.png"
  vips join "$work/$i-pair.png" "$work/$i-label-dark.png" "$work/$i-tile.png" vertical --expand --shim 4 \
    --background 255 --align centre
  tiles+=("$work/$i-tile.png")
  i=$((i + 1))
done
vips arrayjoin "${tiles[*]}" "$out" --across 3 --shim 12 --background 255
echo "$out"
