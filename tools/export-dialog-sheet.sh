#!/usr/bin/env bash
# The contact sheet of the export dialog (docs/export-dialog-contact-sheet.png): the display test of
# app/export drives the dialog in a real window on both devices (software left, GL ES right) and
# writes each state (settings with a rename rule and quality typed, the first-use hint, exporting,
# the summary, the cover while originals go to the trash, a grid of 40 photos scrolled with the
# wheel, the maximised dialog, the review side by side and with the photo alone, the summary after the
# originals went to the trash, and the grid's result popup on a second sheet); ImageMagick's montage
# puts them on one
# sheet, each labelled, at half size. Needs the sanitizer build (cmake --preset ci) of
# app_export_ui_display_tests; uses the display given, else a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build-ci --target app_export_ui_display_tests >/dev/null
shots=$(mktemp -d)
trap 'rm -rf "$shots"; [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null' EXIT
if [[ -z "${DISPLAY:-}" ]]; then
  xvfb_out=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$xvfb_out" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 50); do [[ -s "$xvfb_out" ]] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$xvfb_out")"
  rm -f "$xvfb_out"
fi
LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0 LUMETRIX_CONTACT_SHEET="$shots" \
  build-ci/tests/app_export_ui_display_tests >/dev/null 2>&1
# sheet OUT GEOMETRY STATE...: each state's capture of both devices side by side, labelled.
sheet() {
  local out=$1 geometry=$2
  shift 2
  local args=()
  for state in "$@"; do
    for device in sw gl; do
      f=$(ls "$shots"/$device-$state-*.png)
      name=$(basename "$f" .png | sed -e "s/^$device-[0-9a-z]-//" -e 's/-/ /g')
      case $device in sw) args+=(-label "$name (software)" "$f") ;; gl) args+=(-label "$name (GL ES)" "$f") ;; esac
    done
  done
  montage "${args[@]}" -background '#141416' -fill '#e8e8ea' -font Liberation-Sans -pointsize 18 \
    -tile 2x -geometry "$geometry" -depth 8 "$out"
  echo "$out"
}
sheet docs/export-dialog-contact-sheet.png 544x345+8+8 1 2 3 4 5 6 7 8 9 a
# The photo grid's result popup: the hovered grid after a run, the popup of the first photo's
# results, and the review its preview opened.
sheet docs/export-grid-popup-contact-sheet.png '544x345>+8+8' d e f
