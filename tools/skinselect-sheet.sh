#!/usr/bin/env bash
# The contact sheet of the skin-area dialog (docs/skinselect-contact-sheet.png): the display test of
# app/skinmask captures the dialog on a drawn photo before and after a mask-brush and an eraser stroke,
# on the software and the GL ES device, in a real window under the display given (else under
# xvfb-run at 1920x1080); ImageMagick's montage puts them on one sheet, labelled, at half size. Needs
# the sanitizer build (cmake --preset ci) of skinselect_display_tests.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build-ci --target skinselect_display_tests >/dev/null
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
run=(env LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0 LUMETRIX_CONTACT_SHEET="$shots"
     build-ci/tests/skinselect_display_tests)
if [[ -n "${DISPLAY:-}" ]]; then "${run[@]}" >/dev/null 2>&1; else
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "${run[@]}" >/dev/null 2>&1; fi
args=()
for f in "$shots"/*.png; do
  args+=(-label "$(basename "$f" .png | sed -e 's/-[0-9]-/ /' -e 's/-/ /g')" "$f")
done
montage "${args[@]}" -background '#141416' -fill '#e8e8ea' -font Liberation-Sans -pointsize 18 \
  -tile 2x -geometry 600x380+8+8 docs/skinselect-contact-sheet.png
