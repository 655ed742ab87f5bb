#!/usr/bin/env bash
# The plug-in edition's window driven by filterhost under a virtual X server, as a user drives it with
# xdotool: the editor's picture, the edition's window over it after a click on the "Natural" style,
# the picture handed back by OK, and where they differ (the difference times 8). The edition's
# database and configuration go to a folder of their own (Xvfb, xdotool, ImageMagick).
# Run from the repository root after a build of filterhost and LumetrixPlusDll (the build folder given,
# else BUILD_DIR, else build-ci or build, whichever holds them):
#   docs/edition-window-contact-sheet.sh docs/edition-window-contact-sheet.png [build folder]
set -euo pipefail
out=${1:-docs/edition-window-contact-sheet.png}
source tools/sheet-build.sh
sheet_build "${2:-${BUILD_DIR:-}}" bin/filterhost bin/LumetrixPlusShell/bin/libLumetrixPlusDll.so
picture=${PICTURE:-data/samples/grace_hopper.jpg}
tmp=$(mktemp -d)
xvfb=
cleanup() { [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [[ -s "$tmp/display" ]] && break; sleep 0.1; done
# No session bus: SDL would otherwise wait on the bus's autolaunch.
export DISPLAY=":$(head -n 1 "$tmp/display")" LIBGL_ALWAYS_SOFTWARE=1 DBUS_SESSION_BUS_ADDRESS=disabled:
mkdir -p "$tmp/data" "$tmp/config/Lumetrix"
# The window at its default size (centred), the edit screen's first-run guide seen before.
printf '[App]\nShowWindMax=0\n[GeneralSetting]\nSelectStyle_FIRSTLOAD=0\n' >"$tmp/config/Lumetrix/UserConfig.set"
convert "$picture" -resize 400x "$tmp/in.png"
XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" "$build/bin/filterhost" "$tmp/in.png" "$tmp/out.png" \
  --state "$tmp/state" &
host=$!
left=$(((1280 - 1088) / 2)) top=$(((1024 - 690) / 2))
pixel() { import -window root -crop "1x1+$((left + $1))+$((top + $2))" txt:- | tail -n 1; }
for _ in $(seq 120); do pixel 640 604 | grep -q '#4D8DFF' && break; sleep 0.5; done
sleep 2
xdotool mousemove $((left + 850)) $((top + 420)) click 1  # the "Natural" style
sleep 8
import -window root -crop "1088x690+$left+$top" +repage "$tmp/window.png"
for _ in $(seq 6); do
  xdotool mousemove $((left + 690)) $((top + 604)) click 1  # OK
  for _ in $(seq 20); do kill -0 "$host" 2>/dev/null || break; sleep 0.5; done
  kill -0 "$host" 2>/dev/null || break
done
wait "$host"
convert "$tmp/in.png" "$tmp/out.png" -compose difference -composite -evaluate multiply 8 "$tmp/diff.png"
label() { convert "$1" -bordercolor '#101418' -border 6 -background '#101418' -fill '#E0E0E0' -font DejaVu-Sans \
  -pointsize 13 -gravity South -splice 0x22 -annotate +0+4 "$2" +repage "$3"; }
label "$tmp/in.png" 'editor picture' "$tmp/a.png"
convert "$tmp/window.png" -resize 740x "$tmp/w.png"
label "$tmp/w.png" 'edition window, Natural chosen' "$tmp/b.png"
label "$tmp/out.png" 'handed back by OK' "$tmp/c.png"
label "$tmp/diff.png" 'difference x8' "$tmp/d.png"
convert "$tmp/a.png" "$tmp/b.png" "$tmp/c.png" "$tmp/d.png" -background '#101418' -gravity center +append +repage "$out"
