#!/usr/bin/env bash
# The contact sheet docs/edit-screen-panels-dialogs-contact-sheet.png: the edit screen side by side, with
# the key points at 1088x690 and on a photo without a face (before and after the navigator moved into
# the side column), About and the keyboard shortcuts over the edit screen under openbox (before and after
# their edge), the settings' tabs, the save-as-style dialog, a saved style's picture in the grid and the
# clean-up group's Blemishes button. Takes the folder of the captures, named as below: the edit screen's
# from app_view_display_tests with LUMETRIX_CONTACT_SHEET set, the settings from the golden pictures, the
# rest from LumetrixEdit at 1088x690 under openbox in Xvfb, captured with ImageMagick's import.
#   docs/edit-screen-panels-dialogs-contact-sheet.sh FOLDER
set -euo pipefail
cd "$1"
labels=(
  "01a.png:side by side, before (navigator over the After photo)"
  "01b.png:side by side, after (navigator in the side column)"
  "02a.png:key points 1088x690, before"
  "02b.png:key points 1088x690, after (software)"
  "02c.png:key points 1088x690, after (GL ES)"
  "03a.png:no face, before"
  "03b.png:no face, after (software)"
  "03c.png:no face, after (GL ES)"
  "04a.png:About under openbox, before (no edge)"
  "04b.png:About under openbox, after"
  "05a.png:shortcuts under openbox, before"
  "05b.png:shortcuts under openbox, after"
  "06a.png:settings, before (empty Other tab)"
  "06b.png:settings, after"
  "07.png:save as style: the name only"
  "08.png:saved style pictured as the presets"
  "09.png:Blemishes opens the spot tool")
args=()
for entry in "${labels[@]}"; do args+=(-label "${entry#*:}" "${entry%%:*}"); done
out="$(cd - >/dev/null && pwd)/docs/edit-screen-panels-dialogs-contact-sheet.png"
montage "${args[@]}" -background '#141416' -fill '#e8e8ea' -font Liberation-Sans -pointsize 16 -tile 4x \
  -geometry '544x345>+8+8' -depth 8 "$out"
echo "$out"
