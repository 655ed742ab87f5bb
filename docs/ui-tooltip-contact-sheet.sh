#!/usr/bin/env bash
# The tool tip of testdata/ui/tooltip.xml's button, shown after its 400 ms delay on the manual clock, as
# the markup device test captures its popup window on the software (cairo) device and on the GL ES
# device (LUMETRIX_CAPTURE_DIR), one above the other at twice the size (ImageMagick's montage). Needs a
# display (test.sh's Xvfb, or DISPLAY set). Run from the repository root after a sanitizer build:
#   docs/ui-tooltip-contact-sheet.sh docs/ui-tooltip-contact-sheet.png
set -euo pipefail
out=${1:-docs/ui-tooltip-contact-sheet.png}
tests=${TEST_DIR:-build-ci/tests}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 LUMETRIX_CAPTURE_DIR="$tmp" \
  "$tests/ui_markup_device_tests" --gtest_filter='*ToolTip*' >/dev/null
montage -label 'software device (cairo)' "$tmp/tooltip-software.png" -label 'GL ES device (llvmpipe)' \
  "$tmp/tooltip-gles.png" -resize 200% -filter point -tile 1x -geometry +8+8 -pointsize 16 \
  -font "$(fc-match -f '%{file}' 'Liberation Sans')" -depth 8 "$out"
