#!/usr/bin/env bash
# The compositing screen (testdata/ui/compositing-scene.xml: tiled background, nine-block frame,
# cross-fade between a nine-block and a tiled element, tiled element under a round alpha mask) drawn
# by markupview at fade progress 0, 0.25, 0.5, 0.75 and 1: top row the software device (cairo), bottom
# row the GL ES device (needs a display; under Xvfb it is Mesa's llvmpipe), shown at twice the size
# with ImageMagick's montage. The second sheet is the animated screen
# (testdata/ui/compositing-animated.xml: one storyboard fades from the nine-block to the stripes, raises
# the mask's opacity from 0.2 to 1 and turns the frame to 30 degrees in one second) at the storyboard
# times 0, 1/60 s, 2/60 s and the end (the frames of the golden strip) and, between, at 2/60 + 0.4 s, on
# both devices. Run from the repository root after a build:
#   docs/ui-compositing-contact-sheet.sh docs/ui-compositing-contact-sheet.png \
#     docs/ui-compositing-animated-contact-sheet.png
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <out.png> <animated-out.png>" >&2; exit 2; }
out=$1
animated=$2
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
tiles=()
for device in software gl; do
  for ticks in 20 20,20 20,20,20 20,20,20,400 20,20,20,3000; do
    name="$device-${ticks//,/-}"
    "$bin/markupview" testdata/ui/compositing-animated.xml --size 240x160 --device "$device" \
      --png "$tmp/$name.png" --begin blend --ticks "$ticks"
    convert "$tmp/$name.png" -filter point -resize 200% "$tmp/$name.big.png"
    tiles+=(-label "$device, clock steps $ticks ms" "$tmp/$name.big.png")
  done
done
montage "${fontopt[@]}" "${tiles[@]}" -tile 5x2 -geometry +6+6 -pointsize 14 -depth 8 -background '#f4f4f4' \
  "$animated"
