#!/usr/bin/env bash
# The self-drawn element (testdata/ui/selfdraw.xml: a colour wheel its owner draws in place of the
# background) as the input device test captures it on the software (cairo) device and on the GL ES
# device (LUMETRIX_CAPTURE_DIR), side by side at twice the size (ImageMagick's montage). Needs a display (test.sh's Xvfb, or DISPLAY set). Run from the repository
# root after a sanitizer build:
#   docs/ui-selfdraw-contact-sheet.sh docs/ui-selfdraw-contact-sheet.png
set -euo pipefail
out=${1:-docs/ui-selfdraw-contact-sheet.png}
tests=${TEST_DIR:-build-ci/tests}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 LUMETRIX_CAPTURE_DIR="$tmp" \
  "$tests/ui_input_device_tests" --gtest_filter='*SelfDrawn*' >/dev/null
montage -label 'software device (cairo)' "$tmp/selfdraw-software.png" -label 'GL ES device (llvmpipe)' \
  "$tmp/selfdraw-gles.png" -resize 200% -filter point -tile 2x -geometry +8+8 -pointsize 16 \
  -font "$(fc-match -f '%{file}' 'Liberation Sans')" -depth 8 "$out"
