#!/usr/bin/env bash
# The three screens of testdata/ui/drive-form.xml, drive-list.xml and drive-menu.xml driven through
# the X server with xdotool in real windows (ui_markup_drive_tests), each step as both rendering
# devices drew it: the check box ticked by the first click, the button lit under the pointer and dark
# again when it left, text typed into the text box, the style picker's drop-down open on its current
# item, the photo list at the top, scrolled by the wheel and in the resized window, the menu bar item
# clicked, its drop-down's window, the screen there as the X server shows it (the drop-down under its
# bar item) and the menu closed by Escape (software left, GL ES on llvmpipe right).
# Run from the repository root after a build, with an X server (DISPLAY set) and xdotool:
#   docs/ui-drive-contact-sheet.sh docs/ui-drive-contact-sheet.png
set -euo pipefail
out=${1:-docs/ui-drive-contact-sheet.png}
bin=${TEST_DIR:-build/tests}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
LUMETRIX_CAPTURE_DIR=$tmp "$bin/ui_markup_drive_tests" >/dev/null
label() {  # picture, caption, result: the caption in a band under the picture (at least 220 wide)
  local w
  w=$(identify -format '%w' "$1")
  convert "$1" -background '#101418' -gravity North -extent "$((w < 220 ? 220 : w))x" -background '#101418' -fill '#E0E0E0' -font DejaVu-Sans -pointsize 13 -gravity South \
    -splice 0x22 -annotate +0+4 "$2" -bordercolor '#101418' -border 6 "$3"
}
rows=()
for step in form-ticked:'first click: ticked' form-hover:'pointer over Apply' \
  form-unhovered:'pointer gone' form-typed:'typed, focus on Apply' form-dropdown:'drop-down on Warm' \
  list:'list at the top' list-wheel:'two wheel notches' list-resized:'window 320x320' \
  menu-open:'bar item clicked' menu-dropdown:'drop-down, on Retouch' menu-screen:'on the screen' \
  menu-closed:'closed by Escape'; do
  name=${step%%:*}
  caption=${step#*:}
  label "$tmp/drive-$name-software.png" "$caption, software" "$tmp/$name-a.png"
  label "$tmp/drive-$name-gles.png" "$caption, GL ES" "$tmp/$name-b.png"
  convert "$tmp/$name-a.png" "$tmp/$name-b.png" -background '#101418' -gravity North +append "$tmp/$name.png"
  rows+=("$tmp/$name.png")
done
convert "${rows[@]:0:5}" -background '#101418' -gravity West -append "$tmp/form.png"
convert "${rows[@]:5:3}" -background '#101418' -gravity West -append "$tmp/list.png"
convert "${rows[@]:8:4}" -background '#101418' -gravity West -append "$tmp/menu.png"
convert "$tmp/form.png" "$tmp/list.png" "$tmp/menu.png" -background '#101418' -gravity North +append +repage "$out"
