#!/usr/bin/env bash
# The contact sheet of the controls' states (docs/control-states-contact-sheet.png): the driven screen of
# ui/markup's display test (testdata/ui/drive-states.xml) on both devices through the X server (xdotool):
# a button under the pointer, the focus ring after a key, a text box typed into, and the screen with a
# tool tip under its button; then two real screens in the same look, the export dialog's settings with a
# rename rule typed (software and GL ES) and the settings dialog's pages (software). ImageMagick's
# montage puts them on one sheet, each labelled. Needs the sanitizer build (cmake --preset ci) of the
# three display test programs; uses the display given, else a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build-ci --target ui_markup_drive_tests app_export_ui_display_tests app_mainwnd_display_tests \
  >/dev/null
shots=$(mktemp -d)
trap 'rm -rf "$shots"; [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null' EXIT
source tools/sheet-display.sh
export LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0 DBUS_SESSION_BUS_ADDRESS=disabled:
LUMETRIX_CAPTURE_DIR="$shots" build-ci/tests/ui_markup_drive_tests >/dev/null 2>&1
LUMETRIX_CONTACT_SHEET="$shots/export" build-ci/tests/app_export_ui_display_tests \
  --gtest_filter='*ARunFromTheSettingsToTheSummary*' >/dev/null 2>&1
LUMETRIX_CONTACT_SHEET="$shots/settings" build-ci/tests/app_mainwnd_display_tests \
  --gtest_filter='*EveryMenuAndSettingsPage*' >/dev/null 2>&1
label() { basename "$1" .png | sed -e 's/^menus-[0-9]*-//' -e 's/-gles$/ (GL ES)/' -e 's/-software$/ (software)/' -e 's/^sw-1-/export dialog (software): /' -e 's/^gl-1-/export dialog (GL ES): /' -e 's/-/ /g'; }
row() {
  local out=$1 tile=$2 args=()
  shift 2
  for f in "$@"; do args+=(-label "$(label "$f")" "$f"); done
  montage "${args[@]}" -background '#141416' -fill '#e8e8ea' -font Liberation-Sans -pointsize 14 \
    -gravity north -tile "$tile" -geometry '+12+12' "$out"
}
# The driven screen's pictures at twice their size (pixels doubled), so that one state's change of a few
# levels and the 2-pixel ring show on the sheet.
states=()
for step in hover focus textbox screen tooltip; do
  for device in software gles; do
    convert "$shots/drive-states-$step-$device.png" -filter point -resize 200% "$shots/$step-$device.png"
    states+=("$shots/$step-$device.png")
  done
done
row "$shots/row-states.png" 4x "${states[@]:0:6}"
row "$shots/row-tips.png" 4x "${states[@]:6:4}"
row "$shots/row-export.png" 2x "$(ls "$shots"/export/sw-1-*.png)" "$(ls "$shots"/export/gl-1-*.png)"
row "$shots/row-settings.png" 4x "$shots"/settings/menus-0[7-9]-*.png "$shots"/settings/menus-10-*.png
convert -background '#141416' "$shots"/row-states.png "$shots"/row-tips.png "$shots"/row-export.png \
  "$shots"/row-settings.png -gravity west -append +repage -depth 8 docs/control-states-contact-sheet.png
echo "docs/control-states-contact-sheet.png"
