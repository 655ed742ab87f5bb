#!/usr/bin/env bash
# The combo-box and scroll-panel screens as both rendering devices draw them in a real window: the
# combo box closed and open with its drop-down list grid below it, the chosen row marked and the
# focused row lit (cairo software, then GL ES on
# llvmpipe), then per device the scroll panels at the top, scrolled by code and 150 ms into an
# animated scroll (ImageMagick over the device tests' captures).
# Run from the repository root after a build, with an X server (DISPLAY set):
#   docs/ui-combo-contact-sheet.sh docs/ui-combo-contact-sheet.png
set -euo pipefail
out=${1:-docs/ui-combo-contact-sheet.png}
bin=${TEST_DIR:-build/tests}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
LUMETRIX_CAPTURE_DIR=$tmp "$bin/ui_markup_device_tests" --gtest_filter='*ComboBox*:*ScrollPanel*' >/dev/null
label() {  # picture, caption, result: the caption in a band under the picture
  convert "$1" -background '#101418' -fill '#E0E0E0' -font DejaVu-Sans -pointsize 13 -gravity South \
    -splice 0x22 -annotate +0+4 "$2" -bordercolor '#101418' -border 6 "$3"
}
label "$tmp/combo-box-software.png" 'combo box, software: closed, open (chosen, lit)' "$tmp/a.png"
label "$tmp/combo-box-gles.png" 'combo box, GL ES: closed, open (chosen, lit)' "$tmp/b.png"
label "$tmp/scroll-panel-software.png" 'scroll panels, software: top, scrolled, mid-glide' "$tmp/c.png"
label "$tmp/scroll-panel-gles.png" 'scroll panels, GL ES: top, scrolled, mid-glide' "$tmp/d.png"
convert "$tmp/a.png" "$tmp/b.png" +append "$tmp/top.png"
convert "$tmp/top.png" "$tmp/c.png" "$tmp/d.png" -background '#101418' -gravity West -append "$out"
