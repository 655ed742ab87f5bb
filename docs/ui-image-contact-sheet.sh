#!/usr/bin/env bash
# The image element's three kinds (testdata/ui/image-*.xml: a photo fitted Uniform, a nine-block frame
# with margins of 5, a tile from offset 4, 2) drawn by markupview at 120 x 90 on the software device
# (top row) and on the GL ES device (bottom row), shown at twice their size. Needs a display for the
# GL ES row (Xvfb serves). Run from the repository root after a build:
#   docs/ui-image-contact-sheet.sh docs/ui-image-contact-sheet.png
set -euo pipefail
out=${1:-docs/ui-image-contact-sheet.png}
bin=${BIN_DIR:-build/bin}
font=/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tiles=()
for device in software gl; do
  for kind in normal nineblock tile; do
    "$bin/markupview" "testdata/ui/image-$kind.xml" --size 120x90 --device "$device" --png "$tmp/$kind-$device.png"
    convert "$tmp/$kind-$device.png" -filter point -resize 200% "$tmp/$kind-$device-2x.png"
    tiles+=(-label "$kind, $device" "$tmp/$kind-$device-2x.png")
  done
done
montage -font "$font" -pointsize 13 "${tiles[@]}" -tile 3x2 -geometry +6+6 -background '#e8e8e8' \
  -title "Image kinds: software above, GL ES below" "$out"
