#!/usr/bin/env bash
# The filter module driven by filterhost on a picture, with the stand-in edition (which inverts what it
# is given) in the plug-in folder's "bin": the editor's picture, the menu run, the silent replay of the
# recorded action, a selection mask (0 on the left, a ramp, 255 on the right) and the menu run with it:
# 0 and 255 take the result, the ramp blends the source into it (ImageMagick).
# Run from the repository root after a build (the build folder given, else BUILD_DIR, else build-ci or
# build, whichever holds the programs):
#   docs/filterhost-contact-sheet.sh docs/filterhost-contact-sheet.png [build folder]
set -euo pipefail
out=${1:-docs/filterhost-contact-sheet.png}
source tools/sheet-build.sh
sheet_build "${2:-${BUILD_DIR:-}}" bin/filterhost bin/LumetrixPlusShell/LumetrixPlusShell64.so \
  tests/plugin/libLumetrixPlusDllStandIn.so
picture=${PICTURE:-testdata/ui/template-grid-drag.png}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/plugin/bin" "$tmp/settings"
cp "$build/bin/LumetrixPlusShell/LumetrixPlusShell64.so" "$tmp/plugin/"
cp "$build/tests/plugin/libLumetrixPlusDllStandIn.so" "$tmp/plugin/bin/libLumetrixPlusDll.so"
export LX_STANDIN_SETTINGS="$tmp/settings"
host() { "$build/bin/filterhost" "$@" --module "$tmp/plugin/LumetrixPlusShell64.so" --state "$tmp/state"; }
size=$(identify -format '%wx%h' "$picture")
# Mask: 0 in the left quarter, a ramp across the middle half, 255 in the right quarter.
convert -size "$size" xc:black -fx 'i<w/4 ? 0 : (i>=3*w/4 ? 1 : (i-w/4)/(w/2))' -colorspace sRGB \
  -type TrueColor "$tmp/mask.png"
host "$picture" "$tmp/menu.png"
host "$picture" "$tmp/masked.png" --mask "$tmp/mask.png"
host "$picture" "$tmp/replay.png" --replay
label() { convert "$1" -bordercolor '#101418' -border 6 -background '#101418' -fill '#E0E0E0' -font DejaVu-Sans \
  -pointsize 13 -gravity South -splice 0x22 -annotate +0+4 "$2" +repage "$3"; }
label "$picture" 'editor picture' "$tmp/a.png"
label "$tmp/menu.png" 'menu run (stand-in inverts)' "$tmp/b.png"
label "$tmp/mask.png" 'selection mask' "$tmp/c.png"
label "$tmp/masked.png" 'menu run with the mask' "$tmp/d.png"
label "$tmp/replay.png" 'recorded action replayed' "$tmp/e.png"
convert \( "$tmp/a.png" "$tmp/b.png" "$tmp/e.png" +append \) \( "$tmp/c.png" "$tmp/d.png" +append \) \
  -background '#101418' -gravity West -append +repage "$out"
