#!/usr/bin/env bash
# Opening photos from outside the window, under openbox on a virtual X server, as a user does it:
#   1. a file manager hands 52 chosen photos to the open window (a second start with 52 paths);
#   2. `LumetrixEdit FOLDER` opens the folder's photos;
#   3. a windowed start while an export without a window runs opens its own window with its photo;
#   4. Ctrl+O without zenity says what is missing;
#   5. a second start's photo while the file chooser is up, and 6. the same photo shown once it closed.
# Each program gets a home of its own (Xvfb, openbox, xdotool, zenity, ImageMagick).
# Run from the repository root after a build of LumetrixEdit (the build folder given, else BUILD_DIR,
# else build-ci or build, whichever holds it):
#   docs/hand-over-contact-sheet.sh docs/hand-over-contact-sheet.png [build folder]
set -euo pipefail
out=${1:-docs/hand-over-contact-sheet.png}
source tools/sheet-build.sh
sheet_build "${2:-${BUILD_DIR:-}}" bin/LumetrixEdit
program=$PWD/$build/bin/LumetrixEdit
style=$PWD/data/PresetStyle/natural.ini
sample=$PWD/data/samples/grace_hopper.jpg
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [[ -s "$tmp/display" ]] && break; sleep 0.1; done
# No session bus: SDL would otherwise wait on the bus's autolaunch.
export DISPLAY=":$(head -n 1 "$tmp/display")" LIBGL_ALWAYS_SOFTWARE=1 DBUS_SESSION_BUS_ADDRESS=disabled:
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# A home for one program: the runtime folder inside, the first-run guides seen before.
home() {
  mkdir -p "$tmp/$1/run" "$tmp/$1/.config/Lumetrix"
  chmod 700 "$tmp/$1/run"
  printf '[GeneralSetting]\nSelectStyle_FIRSTLOAD=0\n' >"$tmp/$1/.config/Lumetrix/UserConfig.set"
}
run() { # home, then the program's arguments; in the background, its id in $last
  local h=$1
  shift
  HOME="$tmp/$h" XDG_RUNTIME_DIR="$tmp/$h/run" "$program" "$@" >>"$tmp/$h.log" 2>&1 &
  last=$!
  pids+=("$last")
}
capture() { import -window root "$tmp/$1.png"; }
pixel() { import -window root -crop "1x1+$1+$2" txt:- | tail -n 1; }
wait_window() { for _ in $(seq 80); do pixel 640 1000 | grep -q 'srgb(31,32,36)\|srgb(20,20,22)\|srgb(42,44,49)' && break; sleep 0.25; done; sleep 2; }
wait_red() { for _ in $(seq 80); do pixel 640 512 | grep -q 'srgb(208,32,32)' && break; sleep 0.25; done; sleep 1; }
end() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

# 1. 52 photos handed to the open window.
home one
mkdir -p "$tmp/album/2026-06-14 Wedding of Anna and Tomasz"
photos=()
for i in $(seq 4100 4151); do
  p="$tmp/album/2026-06-14 Wedding of Anna and Tomasz/IMG_$i (retouch).jpg"
  cp "$sample" "$p"
  photos+=("$p")
done
run one
first=$last
wait_window
HOME="$tmp/one" XDG_RUNTIME_DIR="$tmp/one/run" "$program" "${photos[@]}"
echo "second start with 52 paths: exit $?" >>"$tmp/notes"
sleep 10
capture 1
end "$first"

# 2. A folder on the first command line.
home two
mkdir -p "$tmp/folder/sub"
for n in a b; do cp "$sample" "$tmp/folder/$n.jpg"; done
cp "$sample" "$tmp/folder/sub/c.jpg"
run two "$tmp/folder"
first=$last
wait_window
sleep 6
capture 2
end "$first"

# 3. A windowed start during an export without a window.
home three
mkdir -p "$tmp/src"
for i in $(seq 0 59); do cp "$sample" "$tmp/src/p$i.jpg"; done
convert -size 900x640 xc:'#D02020' "$tmp/red.bmp"
run three --FolderExport --src="$tmp/src" --dest="$tmp/exported" --param="$style"
exporter=$last
for _ in $(seq 200); do [[ -n "$(ls -A "$tmp/exported" 2>/dev/null)" ]] && break; sleep 0.05; done
run three "$tmp/red.bmp"
window=$last
wait_red
n=$(ls "$tmp/exported" | wc -l)
kill -0 "$exporter" 2>/dev/null && echo "window shown while the export had written $n of 60" >>"$tmp/notes"
capture 3
wait "$exporter" || true
echo "export ended: $(ls "$tmp/exported" | wc -l) of 60 written" >>"$tmp/notes"
end "$window"

# 4. Ctrl+O without zenity.
home four
mkdir -p "$tmp/no-programs"
HOME="$tmp/four" XDG_RUNTIME_DIR="$tmp/four/run" PATH="$tmp/no-programs" "$program" >>"$tmp/four.log" 2>&1 &
window=$!
pids+=("$window")
wait_window
xdotool mousemove 640 900 click 1 key ctrl+o
sleep 2
capture 4
xdotool key Return
end "$window"

# 5-6. A second start's photo while the file chooser is up, then once it closed.
home five
run five
first=$last
wait_window
xdotool mousemove 640 900 click 1 key ctrl+o
for _ in $(seq 40); do xdotool search --onlyvisible --class zenity >/dev/null 2>&1 && break; sleep 0.25; done
sleep 1
HOME="$tmp/five" XDG_RUNTIME_DIR="$tmp/five/run" "$program" "$tmp/red.bmp"
echo "second start while the chooser is up: exit $?" >>"$tmp/notes"
sleep 2
capture 5
zenity_window=$(xdotool search --onlyvisible --class zenity | head -n 1 || true)
[[ -n "$zenity_window" ]] && xdotool windowactivate --sync "$zenity_window" key Escape
sleep 5
capture 6
end "$first"

label() { convert "$1" -resize 620x -bordercolor '#101418' -border 6 -background '#101418' -fill '#E0E0E0' \
  -font DejaVu-Sans -pointsize 14 -gravity South -splice 0x24 -annotate +0+4 "$2" +repage "$3"; }
label "$tmp/1.png" '1. 52 photos handed over by a second start' "$tmp/l1.png"
label "$tmp/2.png" '2. LumetrixEdit FOLDER' "$tmp/l2.png"
label "$tmp/3.png" "3. a windowed start during an export ($n of 60 written)" "$tmp/l3.png"
label "$tmp/4.png" '4. Ctrl+O without zenity' "$tmp/l4.png"
label "$tmp/5.png" '5. a photo handed over while the chooser runs (it opens under the window)' "$tmp/l5.png"
label "$tmp/6.png" '6. ... opened once the chooser closed' "$tmp/l6.png"
convert \( "$tmp/l1.png" "$tmp/l2.png" "$tmp/l3.png" +append \) \
  \( "$tmp/l4.png" "$tmp/l5.png" "$tmp/l6.png" +append \) -background '#101418' -append +repage "$out"
cat "$tmp/notes"
