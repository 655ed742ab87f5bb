#!/usr/bin/env bash
# An item drag from one template grid to a second one (testdata/ui/template-grid-drag.xml) as the items
# device test draws it on both rendering devices: item 1 of the left grid dragged over the right grid,
# whose cells either side of the insertion point have moved apart, with the drag image laid over the
# frame at its window's place and constant alpha (the desktop composes that window; the test writes
# its pixels and position beside the frame). Software device (cairo), then GL ES on Mesa llvmpipe.
# Run from the repository root after a build (under Xvfb when DISPLAY is unset):
#   docs/ui-grid-drag-contact-sheet.sh docs/ui-grid-drag-contact-sheet.png
set -euo pipefail
out=${1:-docs/ui-grid-drag-contact-sheet.png}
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
LIBGL_ALWAYS_SOFTWARE=1 LUMETRIX_CAPTURE_DIR="$tmp" ASAN_OPTIONS=detect_leaks=0 \
  "$bin/ui_items_device_tests" --gtest_filter='*DragToASecondGrid*' >/dev/null
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
fontopt=()
[ -e "$font" ] && fontopt=(-font "$font")
args=()
for device in software gles; do
  frame="$tmp/grid-drag-$device.png"
  [ -e "$frame" ] || continue
  image=$(ls "$tmp"/grid-drag-image-"$device"+*.png)
  at=${image##*-"$device"}
  at=${at%.png}
  convert "$frame" \( "$image" -alpha set -channel A -evaluate multiply 0.498 +channel \) \
    -geometry "$at" -composite "$tmp/shown-$device.png"
  label='software device (cairo)'
  [ "$device" = gles ] && label='GL ES device (Mesa llvmpipe)'
  args+=(-label "$label: gap before item 4, drag image" "$tmp/shown-$device.png")
done
montage "${fontopt[@]}" "${args[@]}" -tile 2x1 -geometry +10+10 -background '#101418' -fill '#e0e0e0' \
  -pointsize 14 "$out"
