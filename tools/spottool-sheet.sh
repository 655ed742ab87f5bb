#!/usr/bin/env bash
# The contact sheet of the manual spot tool (docs/spottool-contact-sheet.png): the display test of
# app/panels opens the portrait in a real window, opens the spot tool through the custom panel, shows
# the photo at 100 % and clicks three spots with xdotool, on the software and on the GL ES device, under
# the display given (else a private Xvfb of 1920x1080); it writes the screen with the round cursor over
# the photo and 320 x 240 crops of the photo at 100 % before and after the spots were filled. ImageMagick's
# montage puts them on one sheet, one row per device, each labelled; the crops at their own size.
# Needs the sanitizer build (cmake --preset ci) of app_spottool_display_tests and xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build-ci --target app_spottool_display_tests >/dev/null
shots=$(mktemp -d)
trap 'rm -rf "$shots"; [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null' EXIT
source tools/sheet-display.sh
LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0 LUMETRIX_CONTACT_SHEET="$shots" \
  build-ci/tests/app_spottool_display_tests >/dev/null 2>&1
args=()
for device in sw gl; do
  name=software
  [[ $device == gl ]] && name="GL ES"
  convert "$shots/$device-1-spot-tool.png" -resize 640x400 "$shots/$device-1-small.png"
  args+=(-label "spot tool open, cursor on the photo ($name)" "$shots/$device-1-small.png"
         -label "before, 100 %% ($name)" "$shots/$device-2-before-100.png"
         -label "after three spots, 100 %% ($name)" "$shots/$device-3-after-100.png")
done
montage "${args[@]}" -background '#141416' -fill '#e8e8ea' -font Liberation-Sans -pointsize 16 \
  -tile 3x -geometry '+12+12' -depth 8 docs/spottool-contact-sheet.png
echo "docs/spottool-contact-sheet.png"
