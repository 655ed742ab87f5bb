#!/usr/bin/env bash
# The filter's about box as `filterhost --about` shows it on the screen, in its three cases: the module
# with the plug-in edition in its "bin" folder (the version line), with a library there whose version
# record cannot be read (1.0.0.0) and with no library (only the notice). Each box is captured where
# it opens (centred across the screen, a third down) and closed with a click (xdotool, ImageMagick).
# Needs a display: run under Xvfb (1280 x 1024) from the repository root after a build:
#   docs/about-box-contact-sheet.sh docs/about-box-contact-sheet.png [build folder]
set -euo pipefail
out=${1:-docs/about-box-contact-sheet.png}
source tools/sheet-build.sh
sheet_build "${2:-${BUILD_DIR:-}}" bin/filterhost bin/LumetrixPlusShell/LumetrixPlusShell64.so \
  bin/LumetrixPlusShell/bin/libLumetrixPlusDll.so
build=$(cd "$build" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export DBUS_SESSION_BUS_ADDRESS=disabled:
read -r sw sh < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
x=$(((sw - 451) / 2 - 12)) y=$(((sh - 172) / 3))
mkdir -p "$tmp/plain/bin" "$tmp/none"
for d in plain none; do
  cp "$build/bin/LumetrixPlusShell/LumetrixPlusShell64.so" "$build/bin/LumetrixPlusShell/AboutBox.bmp" "$tmp/$d/"
done
echo "not a library" >"$tmp/plain/bin/libLumetrixPlusDll.so"
shot() {
  xdotool mousemove 0 0
  "$build/bin/filterhost" --about --module "$1" &
  local pid=$!
  sleep 1.5
  import -window root -crop "451x172+$x+$y" +repage "$2"
  xdotool mousemove $((x + 440)) $((y + 160)) click 1
  wait "$pid"
}
shot "$build/bin/LumetrixPlusShell/LumetrixPlusShell64.so" "$tmp/edition.png"
shot "$tmp/plain/LumetrixPlusShell64.so" "$tmp/plain.png"
shot "$tmp/none/LumetrixPlusShell64.so" "$tmp/none.png"
label() { convert "$1" -bordercolor '#101418' -border 6 -background '#101418' -fill '#E0E0E0' -font DejaVu-Sans \
  -pointsize 13 -gravity South -splice 0x22 -annotate +0+4 "$2" +repage "$3"; }
label "$tmp/edition.png" "the edition beside the module: its version" "$tmp/a.png"
label "$tmp/plain.png" "a library without a readable version: 1.0.0.0" "$tmp/b.png"
label "$tmp/none.png" "no library: only the notice" "$tmp/c.png"
convert "$tmp/a.png" "$tmp/b.png" "$tmp/c.png" -background '#101418' -append "$out"
echo "$out"
