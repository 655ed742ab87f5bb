#!/usr/bin/env bash
# The contact sheet of the edit screen (docs/editscreen-contact-sheet.png): the display test of app/view
# opens a portrait and a photo without a face in a real window at the minimum size (1088x690), on the
# software device and on the GL ES device, under the display given (else a private Xvfb of 1920x1080),
# and writes the retouched photo, before / after, the zoom onto the face, the navigator's frame dragged
# to the photo's corner, the no-face warning, the key points shown (with the organ outlines), a key
# point dragged and the locked face; ImageMagick's montage puts them on one sheet, one row per device,
# each labelled, at about 40 %.
# Needs the sanitizer build (cmake --preset ci) of app_view_display_tests and xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build-ci --target app_view_display_tests >/dev/null
shots=$(mktemp -d)
trap 'rm -rf "$shots"; [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null' EXIT
source tools/sheet-display.sh
ASAN_OPTIONS=detect_leaks=0 LUMETRIX_CONTACT_SHEET="$shots" \
  build-ci/tests/app_view_display_tests >/dev/null 2>&1
args=()
for f in "$shots"/sw-*.png "$shots"/gl-*.png; do
  name=$(basename "$f" .png)
  device=software
  [[ $name == gl-* ]] && device="GL ES"
  args+=(-label "$(tr - ' ' <<<"${name:5}") ($device)" "$f")
done
montage "${args[@]}" -background '#141416' -fill '#e8e8ea' -font Liberation-Sans -pointsize 18 \
  -tile 8x -geometry '436x276>+10+10' -depth 8 docs/editscreen-contact-sheet.png
echo "docs/editscreen-contact-sheet.png"
