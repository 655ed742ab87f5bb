#!/usr/bin/env bash
# The display-scale screen (a nine-block button skin with a label, a line of text in the default face):
# at scale 1 (testdata/ui/scale-1x.png, enlarged 2x by pixel repetition so that it lines up), and at a
# desktop scale of 2 (GDK_SCALE=2 under Xvfb) as the markup device test captures it on the software
# (cairo) device and on the GL ES device (LUMETRIX_CAPTURE_DIR): text and skin at twice the pixels, the
# 2x skin's pale top line. ImageMagick's montage, one above the other. Needs a display (test.sh's Xvfb,
# or DISPLAY set). Run from the repository root after a sanitizer build:
#   docs/ui-scale-contact-sheet.sh docs/ui-scale-contact-sheet.png
set -euo pipefail
out=${1:-docs/ui-scale-contact-sheet.png}
tests=${TEST_DIR:-build-ci/tests}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 LUMETRIX_CAPTURE_DIR="$tmp" \
  "$tests/ui_markup_device_tests" --gtest_filter='*DesktopScale2*' >/dev/null
convert testdata/ui/scale-1x.png -filter point -resize 200% "$tmp/scale-1x-enlarged.png"
montage -label 'scale 1, enlarged 2x' "$tmp/scale-1x-enlarged.png" \
  -label 'scale 2, software device (cairo)' "$tmp/scale-2x-software.png" \
  -label 'scale 2, GL ES device (llvmpipe)' "$tmp/scale-2x-gles.png" -tile 1x -geometry +8+8 -pointsize 16 \
  -font "$(fc-match -f '%{file}' 'Liberation Sans')" -depth 8 "$out"
