#!/usr/bin/env bash
# The storyboard of testdata/ui/storyboard-fade.xml (a panel's colour and width animated over 0.25 s)
# on both rendering devices in a real window, ticked on the manual clock: one row per device (software,
# GL ES), one column per frame (clock times 0, 1/60 s, 2/60 s and the end), as the display test
# MarkupDeviceTest.StoryboardFramesMatchTheGoldensOnBothDevices captures them; ImageMagick's montage.
# Run from the repository root after a sanitizer build, with an X server (or under xvfb-run):
#   docs/storyboard-contact-sheet.sh docs/storyboard-contact-sheet.png
set -euo pipefail
out=${1:-docs/storyboard-contact-sheet.png}
build=${BUILD_DIR:-build-ci}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ASAN_OPTIONS=detect_leaks=0 LUMETRIX_CAPTURE_DIR="$tmp" \
  "$build/tests/ui_markup_device_tests" --gtest_filter='*StoryboardFrames*' >/dev/null
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
tiles=()
for device in software gles; do
  for frame in 0:0 1:1/60 2:2/60 end:end; do
    name=${frame%%:*}
    tiles+=(-label "$device, ${frame#*:}" "$tmp/$device-storyboard-fade-$name.png")
  done
done
montage -font "$font" -pointsize 11 "${tiles[@]}" -tile 4x2 -geometry +6+6 -background '#e8e8e8' "$out"
echo "wrote $out"
