#!/usr/bin/env bash
# The basic controls screen (testdata/ui/controls.xml: text blocks wrapped, cut with an ellipsis, with a
# shadow and with access keys; buttons, a templated button, a check box, two scroll bars) drawn by
# markupview on the software (cairo) device and on the GL ES device, side by side at twice the size
# (ImageMagick's montage). The GL ES picture needs a display (test.sh's Xvfb, or DISPLAY set).
# Run from the repository root after a build:
#   docs/ui-controls-contact-sheet.sh docs/ui-controls-contact-sheet.png
set -euo pipefail
out=${1:-docs/ui-controls-contact-sheet.png}
bin=${BIN_DIR:-build/bin}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$bin/markupview" testdata/ui/controls.xml --size 360x220 --png "$tmp/software.png"
"$bin/markupview" testdata/ui/controls.xml --size 360x220 --device gl --png "$tmp/gl.png"
montage -label 'software device (cairo)' "$tmp/software.png" -label 'GL ES device (llvmpipe)' "$tmp/gl.png" \
  -resize 200% -filter point -tile 2x -geometry +8+8 -pointsize 18 -font "$(fc-match -f '%{file}' 'Liberation Sans')" -depth 8 "$out"
