#!/usr/bin/env bash
# Every control built so far in one screen (testdata/ui/all-controls.xml: text blocks wrapped, cut with
# an ellipsis, with a shadow and with access keys; buttons, a check box and two scroll bars; the image
# element in its Normal, NineBlock and Tile kinds; a stacking panel, a dock panel and a wrap panel, all
# in a grid) drawn by markupview on the software (cairo) device and on the GL ES device, one above the
# other (ImageMagick's montage). The GL ES picture needs a display (test.sh's Xvfb, or DISPLAY set).
# Run from the repository root after a build:
#   docs/ui-all-controls-contact-sheet.sh docs/ui-all-controls-contact-sheet.png
set -euo pipefail
out=${1:-docs/ui-all-controls-contact-sheet.png}
bin=${BIN_DIR:-build/bin}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$bin/markupview" testdata/ui/all-controls.xml --size 720x400 --png "$tmp/software.png"
"$bin/markupview" testdata/ui/all-controls.xml --size 720x400 --device gl --png "$tmp/gl.png"
montage -label 'software device (cairo)' "$tmp/software.png" -label 'GL ES device (llvmpipe)' "$tmp/gl.png" \
  -tile 1x -geometry +8+8 -pointsize 16 -font "$(fc-match -f '%{file}' 'Liberation Sans')" -depth 8 "$out"
