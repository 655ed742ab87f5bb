#!/usr/bin/env bash
# The contact sheet of the edit screen at the desktop's scale of 2 (docs/editscreen-scale2-contact-sheet.png):
# the display test of app/view opens a photo with a long file name at GDK_SCALE=2 on both devices
# (software left, GL ES right), then shows the first-run guide; ImageMagick's montage puts the four
# captures on one sheet, labelled, at a quarter of their pixels. Needs the sanitizer build (cmake --preset
# ci) of app_view_display_tests; starts a private Xvfb of 2600x1700, which holds the window at that scale.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build-ci --target app_view_display_tests >/dev/null
shots=$(mktemp -d)
xvfb_out=$(mktemp)
Xvfb -displayfd 3 -screen 0 2600x1700x24 -nolisten tcp 3>"$xvfb_out" 2>/dev/null &
xvfb_pid=$!
trap 'rm -rf "$shots" "$xvfb_out"; kill "$xvfb_pid" 2>/dev/null' EXIT
for _ in $(seq 50); do [[ -s "$xvfb_out" ]] && break; sleep 0.1; done
DISPLAY=":$(cat "$xvfb_out")" LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0 LUMETRIX_CONTACT_SHEET="$shots" \
  build-ci/tests/app_view_display_tests --gtest_filter='*Scale2*' >/dev/null 2>&1
montage -label 'photo open at scale 2 (software)' "$shots/sw-6-scale-2.png" \
  -label 'photo open at scale 2 (GL ES)' "$shots/gl-6-scale-2.png" \
  -label 'first-run guide at scale 2 (software)' "$shots/sw-7-scale-2-guide.png" \
  -label 'first-run guide at scale 2 (GL ES)' "$shots/gl-7-scale-2-guide.png" \
  -background '#141416' -fill '#e8e8ea' -font Liberation-Sans -pointsize 18 \
  -tile 2x -geometry 1088x690+8+8 docs/editscreen-scale2-contact-sheet.png
echo "docs/editscreen-scale2-contact-sheet.png"
