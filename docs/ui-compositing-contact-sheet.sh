#!/usr/bin/env bash
# The compositing screen (testdata/ui/compositing-scene.xml: tiled background, nine-block frame,
# cross-fade between a nine-block and a tiled element, tiled element under a round alpha mask) drawn
# by markupview at fade progress 0, 0.25, 0.5, 0.75 and 1: top row the software device (cairo), bottom
# row the GL ES device (needs a display; under Xvfb it is Mesa's llvmpipe), shown at twice the size
# with ImageMagick's montage. Run from the repository root after a build:
#   docs/ui-compositing-contact-sheet.sh docs/ui-compositing-contact-sheet.png
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 <out.png>" >&2; exit 2; }
out=$1
bin=${BIN_DIR:-build/bin}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tiles=()
for device in software gl; do
  for t in 0 0.25 0.5 0.75 1; do
    "$bin/markupview" testdata/ui/compositing-scene.xml --size 240x160 --device "$device" \
      --png "$tmp/$device-$t.png" --set "fade.Transparence=$t"
    convert "$tmp/$device-$t.png" -filter point -resize 200% "$tmp/$device-$t.big.png"
    tiles+=(-label "$device, Transparence $t" "$tmp/$device-$t.big.png")
  done
done
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
fontopt=()
[ -e "$font" ] && fontopt=(-font "$font")
montage "${fontopt[@]}" "${tiles[@]}" -tile 5x2 -geometry +6+6 -pointsize 14 -depth 8 -background '#f4f4f4' "$out"
