#!/usr/bin/env bash
# The template grid screen (testdata/ui/template-grid.xml: 10,000 items coloured by index, scrolled to
# offset 1234) as the items device test draws it on both rendering devices, side by side: the software
# device and GL ES in a real window (under Xvfb when DISPLAY is unset). The grid needs a data source and
# a customiser, which markupview cannot give it, so the test's own captures are used.
# ImageMagick's montage labels the two.
# Run from the repository root after a build:
#   docs/ui-template-grid-contact-sheet.sh docs/ui-template-grid-contact-sheet.png
set -euo pipefail
out=${1:-docs/ui-template-grid-contact-sheet.png}
bin=${TEST_DIR:-build/tests}
tmp=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb"
  rm -rf "$tmp"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$tmp/display")"
fi
LIBGL_ALWAYS_SOFTWARE=1 LUMETRIX_CAPTURE_DIR="$tmp" ASAN_OPTIONS=detect_leaks=0 "$bin/ui_items_device_tests" >/dev/null
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
fontopt=()
[ -e "$font" ] && fontopt=(-font "$font")
montage "${fontopt[@]}" -label 'software device (cairo)' "$tmp/template-grid-software.png" \
  -label 'GL ES device (Mesa llvmpipe)' "$tmp/template-grid-gles.png" \
  -tile 2x1 -geometry +10+10 -background '#101418' -fill '#e0e0e0' -pointsize 14 "$out"
