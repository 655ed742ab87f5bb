#!/usr/bin/env bash
# The panels screen (testdata/ui/panels.xml) drawn by markupview on both rendering devices, side by
# side: the software device without a display, and GL ES in a real window (under Xvfb when DISPLAY is
# unset). ImageMagick's montage labels the two.
# Run from the repository root after a build:
#   docs/ui-panels-contact-sheet.sh docs/ui-panels-contact-sheet.png
set -euo pipefail
out=${1:-docs/ui-panels-contact-sheet.png}
bin=${BIN_DIR:-build/bin}
tmp=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb"
  rm -rf "$tmp"
}
trap cleanup EXIT
"$bin/markupview" testdata/ui/panels.xml --size 480x320 --png "$tmp/software.png"
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$tmp/display")"
fi
LIBGL_ALWAYS_SOFTWARE=1 "$bin/markupview" testdata/ui/panels.xml --size 480x320 --device gl --png "$tmp/gles.png"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
fontopt=()
[ -e "$font" ] && fontopt=(-font "$font")
montage "${fontopt[@]}" -label 'software device (cairo)' "$tmp/software.png" -label 'GL ES device (Mesa llvmpipe)' "$tmp/gles.png" \
  -tile 2x1 -geometry +10+10 -background '#101418' -fill '#e0e0e0' -pointsize 14 "$out"
