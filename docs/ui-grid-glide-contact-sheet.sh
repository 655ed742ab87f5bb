#!/usr/bin/env bash
# The template grid screen (testdata/ui/template-grid.xml) with ItemMoveAnimation as the items device
# test draws it on both rendering devices: scrolled part-way with four items per line, then 48 ms
# after the grid narrows from 468 to 400 units (the items on their way from their old cells to their
# new ones, three per line), then at the end of the glide. Software device (cairo) in the first row,
# GL ES on Mesa llvmpipe in the second.
# Run from the repository root after a build (under Xvfb when DISPLAY is unset):
#   docs/ui-grid-glide-contact-sheet.sh docs/ui-grid-glide-contact-sheet.png
set -euo pipefail
out=${1:-docs/ui-grid-glide-contact-sheet.png}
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
  "$bin/ui_items_device_tests" --gtest_filter='*GlideAfterTheGridNarrows*' >/dev/null
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
fontopt=()
[ -e "$font" ] && fontopt=(-font "$font")
args=()
for device in software gles; do
  label='software device (cairo)'
  [ "$device" = gles ] && label='GL ES device (Mesa llvmpipe)'
  for when in before middle end; do
    shot="$tmp/grid-glide-$device-$when.png"
    [ -e "$shot" ] || continue
    case $when in
      before) what='4 per line' ;;
      middle) what='48 ms after narrowing' ;;
      *) what='glide ended, 3 per line' ;;
    esac
    args+=(-label "$label: $what" "$shot")
  done
done
montage "${fontopt[@]}" "${args[@]}" -tile 3x -geometry +10+10 -background '#101418' -fill '#e0e0e0' \
  -pointsize 14 "$out"
