#!/usr/bin/env bash
# The text box screen (testdata/ui/textbox.xml with the texts the device test types in: a selection in
# the plain and Hebrew boxes, the caret at the logical end of the focused Arabic box, a password, a
# hint, wrapped notes scrolled to their end with their scroll bar) on the software (cairo) device and
# on the GL ES device, side by side at twice the size (ImageMagick's montage). Needs a display (Xvfb).
# Run from the repository root after a build:
#   docs/ui-textbox-contact-sheet.sh docs/ui-textbox-contact-sheet.png
set -euo pipefail
out=${1:-docs/ui-textbox-contact-sheet.png}
bin=${BIN_DIR:-build/tests}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
LUMETRIX_CAPTURE_DIR="$tmp" "$bin/ui_markup_device_tests" --gtest_filter='*TextBoxScreen*' >/dev/null
montage -label 'software device (cairo)' testdata/ui/textbox.png -label 'GL ES device (llvmpipe)' "$tmp/textbox-gl.png" \
  -resize 200% -filter point -tile 1x -geometry +8+8 -pointsize 18 -font "$(fc-match -f '%{file}' 'Liberation Sans')" -depth 8 "$out"
