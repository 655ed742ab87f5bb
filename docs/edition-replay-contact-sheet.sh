#!/usr/bin/env bash
# The plug-in edition itself driven by filterhost: a portrait replayed without a window with the
# "Natural" preset style as the recorded settings, the result, and where they differ (the difference
# times 8). The edition's database and configuration go to a folder of their own (ImageMagick).
# Run from the repository root after a build of filterhost and LumetrixPlusDll (the build folder given,
# else BUILD_DIR, else build-ci or build, whichever holds them):
#   docs/edition-replay-contact-sheet.sh docs/edition-replay-contact-sheet.png [build folder]
set -euo pipefail
out=${1:-docs/edition-replay-contact-sheet.png}
source tools/sheet-build.sh
sheet_build "${2:-${BUILD_DIR:-}}" bin/filterhost bin/LumetrixPlusShell/bin/libLumetrixPlusDll.so
picture=${PICTURE:-data/samples/grace_hopper.jpg}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/settings" "$tmp/data" "$tmp/config"
cp data/PresetStyle/natural.ini "$tmp/settings/"
printf 'registered=%s\nrecorded=natural.ini\n' "$tmp/settings/natural.ini" >"$tmp/state"
convert "$picture" -resize 400x "$tmp/in.png"
XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" "$build/bin/filterhost" "$tmp/in.png" "$tmp/out.png" \
  --replay --state "$tmp/state"
convert "$tmp/in.png" "$tmp/out.png" -compose difference -composite -evaluate multiply 8 "$tmp/diff.png"
label() { convert "$1" -bordercolor '#101418' -border 6 -background '#101418' -fill '#E0E0E0' -font DejaVu-Sans \
  -pointsize 13 -gravity South -splice 0x22 -annotate +0+4 "$2" +repage "$3"; }
label "$tmp/in.png" 'editor picture' "$tmp/a.png"
label "$tmp/out.png" 'replayed with Natural' "$tmp/b.png"
label "$tmp/diff.png" 'difference x8' "$tmp/c.png"
convert "$tmp/a.png" "$tmp/b.png" "$tmp/c.png" +append "$out"
