#!/usr/bin/env bash
# The contact sheet of the main window's screens (docs/mainwnd-contact-sheet.png): the display test of
# app/mainwnd writes every screen at the minimum size (1088x690) and at 1920x1080 with the software
# device, in a real window under the display given (else a private Xvfb of 1920x1080); ImageMagick's
# montage puts them on one sheet, each labelled, at half size. Needs the sanitizer build (cmake --preset
# ci) of app_mainwnd_display_tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/sheet-display.sh
LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0 LUMETRIX_CONTACT_SHEET="$shots" \
  build-ci/tests/app_mainwnd_display_tests --gtest_filter='*EveryScreen*' >/dev/null 2>&1
label() { basename "$1" .png | sed -e 's/^min-[0-9]-//' -e 's/^full-[0-9]-//' -e 's/-/ /g'; }
args=()
for size in min full; do
  for f in "$shots"/$size-*.png; do
    case $size in min) args+=(-label "$(label "$f") (minimum size)" "$f") ;;
                  full) args+=(-label "$(label "$f") (1920x1080)" "$f") ;; esac
  done
done
montage "${args[@]}" -background '#141416' -fill '#e8e8ea' -font Liberation-Sans -pointsize 18 \
  -tile 4x -geometry '960x540>+12+12' docs/mainwnd-contact-sheet.png
echo "docs/mainwnd-contact-sheet.png"
