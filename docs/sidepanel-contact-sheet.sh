#!/usr/bin/env bash
# The side panel (data/UI/LX_SidePanel.xml with the side panel manager over a stand-in edit screen)
# driven through the X server with xdotool in a real window (app_panels_display_tests): the style grid
# after a click on Natural, the info popup of Natural after the pointer rested on its button, the Custom
# tab, soft skin dragged by its thumb, the skin-tone colour picked and 60 typed into soft skin's box,
# the clean-up group opened, the makeup group opened, the window made 640 high and turned by the wheel,
# the panel after "Save as style..." and the dialog itself as the X server showed it, the name typed.
# Rows: the software device, GL ES on llvmpipe, and the sample portrait as the edit service redid it
# with each state's style block. Starts an Xvfb of its own when DISPLAY is unset.
# Run from the repository root after a build:
#   docs/sidepanel-contact-sheet.sh [docs/sidepanel-contact-sheet.png]
set -euo pipefail
out=${1:-docs/sidepanel-contact-sheet.png}
tests=${TEST_DIR:-build/tests}
work=$(mktemp -d)
xvfb=""
cleanup() {
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
if [[ -z "${DISPLAY:-}" ]]; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$work/display")" LIBGL_ALWAYS_SOFTWARE=1
fi
ASAN_OPTIONS=detect_leaks=0 LUMETRIX_CAPTURE_DIR=$work "$tests/app_panels_display_tests" >/dev/null
states=(1-style-grid 2-style-info 3-custom 4-slider 5-skin-tone 6-cleanup-open 7-makeup-open
  8-shorter-turned 9-saved save-dialog)
captions=("Natural clicked" "info popup" "Custom tab" "slider dragged" "tone picked, 60 typed"
  "clean-up opened" "makeup opened" "640 high, wheel" "saved as style" "save dialog, typed")
cell() { # picture, caption, height, out: on a ground 330 wide and `height` high, the caption under it
  convert "$1" -resize '330x>' -background '#141416' -gravity North -extent "330x$3" -fill '#E8E8EA' \
    -font DejaVu-Sans -pointsize 13 -gravity South -splice 0x20 -annotate +0+3 "$2" "$4"
}
cells=()
for device in software gles; do
  for i in "${!states[@]}"; do
    cell "$work/sidepanel-${states[$i]}-$device.png" "${captions[$i]} ($device)" 910 "$work/cell-$device-$i.png"
    cells+=("$work/cell-$device-$i.png")
  done
done
# The photo of each state (the dialog's column shows the photo of the style it saved).
for i in "${!states[@]}"; do
  photo="$work/sidepanel-${states[$i]}-photo.png"
  [[ -f "$photo" ]] || photo="$work/sidepanel-9-saved-photo.png"
  cell "$photo" "photo: ${captions[$i]}" 390 "$work/cell-photo-$i.png"
  cells+=("$work/cell-photo-$i.png")
done
montage "${cells[@]}" -tile "${#states[@]}x3" -geometry +4+4 -background '#141416' "$out"
