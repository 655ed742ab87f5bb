#!/usr/bin/env bash
# Contact sheet of the built neighbourhood and tone effects on the sample portrait: columns the
# original, box blur (radius 4), sharpen (80), greyscale and warm tone; rows 24-bit BGR and NV21,
# each tile through imagefxtool in bands of 37 rows, joined with vips. The warm tone takes packed
# RGB only, so its NV21 tile is left blank. Usage: tools/imagefx/effects-sheet.sh [build dir] [png]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
out=${2:-docs/imagefx-effects-contact-sheet.png}
photo=data/samples/grace_hopper.jpg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tiles=()
for format in bgr24 nv21; do
  i=0
  for effect in "original --params" "0x1B00 --params 4" "0x1A00 --params 80" "0x1700 --params" "0x3300 --params"; do
    set -- $effect
    tile="$work/$format-$i.png"
    args=(--effect "$1" --format "$format" --bands 37)
    [ $# -gt 2 ] && args+=(--params "$3")
    if [ "$1" = original ]; then
      vips copy "$photo" "$tile"  # the original
    elif ! "$build/bin/imagefxtool" "$photo" "$tile" "${args[@]}" 2>/dev/null; then
      vips black "$tile" 1 1 --bands 3
      vips embed "$tile" "$work/blank.png" 0 0 "$(vipsheader -f width "$photo")" \
        "$(vipsheader -f height "$photo")" --extend white
      mv "$work/blank.png" "$tile"
    fi
    vips resize "$tile" "$work/small-$format-$i.png" 0.35
    tiles+=("$work/small-$format-$i.png")
    i=$((i + 1))
  done
done
vips arrayjoin "${tiles[*]}" "$out" --across 5 --shim 6 --background 255
echo "$out"
