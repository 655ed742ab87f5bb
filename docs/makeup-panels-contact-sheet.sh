#!/usr/bin/env bash
# The makeup sub-panels of the side panel in real windows (app_panels_display_tests), driven through the
# X server with xdotool, each step as both rendering devices drew it: the blush panel opened, then
# switched on with a thumbnail, a colour from the selector's field and a typed strength; each other
# makeup panel open in turn with its strips, colour selector and sliders; the iris panel closed and
# opened again (its pictures drawn anew); the window resized
# (software left, GL ES on llvmpipe right).
# Run from the repository root after a build, with an X server (DISPLAY set) and xdotool:
#   docs/makeup-panels-contact-sheet.sh docs/makeup-panels-contact-sheet.png
set -euo pipefail
out=${1:-docs/makeup-panels-contact-sheet.png}
bin=${TEST_DIR:-build/tests}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
LUMETRIX_CAPTURE_DIR=$tmp "$bin/app_panels_display_tests" >/dev/null
label() {  # picture, caption, result: the caption in a band under the picture
  convert "$1" -background '#101418' -fill '#E0E0E0' -font DejaVu-Sans -pointsize 13 -gravity South \
    -splice 0x22 -annotate +0+4 "$2" -bordercolor '#101418' -border 6 "$3"
}
columns=()
for step in blush-open:'blush open' blush-on:'blush on: thumbnail, colour, 40' lipstick:'lipstick' \
  eyeshadow:'eye shadow' liner:'eye liner' lashes:'eye lashes' brows:'eyebrows' contacts:'coloured contacts' \
  iris:'iris colour' reopened:'iris colour re-opened' resized:'window 320x640'; do
  name=${step%%:*}
  caption=${step#*:}
  label "$tmp/makeup-$name-software.png" "$caption, software" "$tmp/$name-a.png"
  label "$tmp/makeup-$name-gles.png" "$caption, GL ES" "$tmp/$name-b.png"
  convert "$tmp/$name-a.png" "$tmp/$name-b.png" -background '#101418' -gravity North -append "$tmp/$name.png"
  columns+=("$tmp/$name.png")
done
convert "${columns[@]:0:6}" -background '#101418' -gravity North +append "$tmp/top.png"
convert "${columns[@]:6:5}" -background '#101418' -gravity North +append "$tmp/bottom.png"
convert "$tmp/top.png" "$tmp/bottom.png" -background '#101418' -gravity West -append +repage "$out"
