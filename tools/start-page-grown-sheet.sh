#!/usr/bin/env bash
# The contact sheet of the start page grown after its device resources went
# (docs/start-page-grown-contact-sheet.png): the display test of app/mainwnd opens the main window at its
# minimum size, lets every element's device resources go as the frame pump does when its cache runs
# short, grows the window to 1280x800 and captures it on both devices (software left, GL ES right);
# ImageMagick's montage puts them on one sheet, labelled, at half size. Needs the sanitizer build
# (cmake --preset ci) of app_mainwnd_display_tests; uses the display given, else a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build-ci --target app_mainwnd_display_tests >/dev/null
shots=$(mktemp -d)
trap 'rm -rf "$shots"; [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null' EXIT
source tools/sheet-display.sh
LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0 LUMETRIX_CONTACT_SHEET="$shots" \
  build-ci/tests/app_mainwnd_display_tests --gtest_filter='*WindowGrows*' >/dev/null 2>&1
montage -label 'start page grown (software)' "$shots/sw-start-grown.png" \
  -label 'start page grown (GL ES)' "$shots/gl-start-grown.png" \
  -background '#141416' -fill '#e8e8ea' -font Liberation-Sans -pointsize 18 \
  -tile 2x -geometry 640x400+8+8 docs/start-page-grown-contact-sheet.png
echo "docs/start-page-grown-contact-sheet.png"
