#!/usr/bin/env bash
# The contact sheet of the menu bar's drop-downs, the settings pages, the save-as dialog and the style
# strip (docs/menus-contact-sheet.png): the display test of app/mainwnd opens each drop-down through the
# X server (xdotool) with the software device, in a real window under the display given (else a private
# Xvfb), and writes it with every settings page, the save-as dialog and the strip; ImageMagick's montage
# puts them on one sheet, each labelled. Needs the sanitizer build (cmake --preset ci) of
# app_mainwnd_display_tests.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build-ci --target app_mainwnd_display_tests >/dev/null
shots=$(mktemp -d)
trap 'rm -rf "$shots"; [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null' EXIT
source tools/sheet-display.sh
LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0 LUMETRIX_CONTACT_SHEET="$shots" \
  build-ci/tests/app_mainwnd_display_tests --gtest_filter='*EveryMenuAndSettingsPage*' >/dev/null 2>&1
# Drop-downs share one row, dialogs fill the rows below: one montage each keeps the small tiles small.
sheet() {
  local out=$1 tile=$2 args=()
  shift 2
  for f in "$@"; do
    args+=(-label "$(basename "$f" .png | sed -e 's/^menus-[0-9]*-//' -e 's/-/ /g')" "$f")
  done
  montage "${args[@]}" -background '#141416' -fill '#e8e8ea' -font Liberation-Sans -pointsize 14 \
    -gravity north -tile "$tile" -geometry '+16+16' "$out"
}
sheet "$shots/row-menus.png" 6x "$shots"/menus-0[1-6]-*.png
sheet "$shots/row-dialogs.png" 3x "$shots"/menus-0[7-9]-*.png "$shots"/menus-1*.png
convert -background '#141416' "$shots/row-menus.png" "$shots/row-dialogs.png" -gravity west -append \
  docs/menus-contact-sheet.png
echo "docs/menus-contact-sheet.png"
