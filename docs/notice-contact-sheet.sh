#!/usr/bin/env bash
# The notice popup as dravnote shows it in a real window on both rendering devices: three frames of the
# slide up from the bottom-right corner and the page once shown (cairo software, then GL ES on llvmpipe),
# from the display test's captures (ImageMagick).
# Run from the repository root after a build, with an X server (DISPLAY set):
#   docs/notice-contact-sheet.sh docs/notice-contact-sheet.png
set -euo pipefail
out=${1:-docs/notice-contact-sheet.png}
bin=${TEST_DIR:-build/tests}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
LUMETRIX_CAPTURE_DIR=$tmp "$bin/notice_display_tests" >/dev/null
row() {  # device, caption: the device's frames side by side, bottom-aligned as on the screen
  local frames=()
  for f in "$tmp/notice-$1-slide1.png" "$tmp/notice-$1-slide2.png" "$tmp/notice-$1-slide3.png" \
           "$tmp/notice-$1-shown.png"; do
    [ -e "$f" ] && frames+=("$f")
  done
  # Each frame on a 260x170 ground, its bottom edge where the screen's is.
  convert "${frames[@]}" -background '#141416' -gravity South -extent 260x170 -bordercolor '#101418' \
    -border 6 +append +repage -background '#101418' -fill '#E0E0E0' -font DejaVu-Sans -pointsize 13 \
    -gravity South -splice 0x22 -annotate +0+4 "$2" +repage "$tmp/row-$1.png"
}
row software 'software: slide frames, then shown'
row gl 'GL ES: slide frames, then shown'
convert "$tmp/row-software.png" "$tmp/row-gl.png" -background '#101418' -gravity West -append +repage "$out"
