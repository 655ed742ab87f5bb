#!/usr/bin/env bash
# The contact sheet of the export review's face strip and of the edit view's photo name
# (docs/review-strip-name-contact-sheet.png): the road display test of app/export picks the face of the
# review's strip (both views zoomed onto it, the zoom bar following), and the edit screen's display
# test shows a second photo with its name dropped in, on the software and the GL ES device, under the
# display given (else a private Xvfb); ImageMagick's montage puts them on one sheet, labelled, at half
# size. Needs the sanitizer build (cmake --preset ci) of both display tests and xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build-ci --target app_export_road_display_tests app_view_display_tests >/dev/null
shots=$(mktemp -d)
trap 'rm -rf "$shots"; [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null' EXIT
source tools/sheet-display.sh
for t in app_export_road_display_tests app_view_display_tests; do
  LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0 LUMETRIX_CONTACT_SHEET="$shots" build-ci/tests/$t \
    >/dev/null 2>&1 || true
done
args=()
for f in "$shots"/review-face-strip-sw.png "$shots"/review-face-strip-gl.png "$shots"/sw-5-name-dropped-in.png \
         "$shots"/gl-5-name-dropped-in.png; do
  args+=(-label "$(basename "$f" .png | sed -e 's/-5-/ /' -e 's/-/ /g')" "$f")
done
montage "${args[@]}" -background '#141416' -fill '#e8e8ea' -font Liberation-Sans -pointsize 18 \
  -tile 2x -geometry 544x345+8+8 docs/review-strip-name-contact-sheet.png
