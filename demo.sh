#!/usr/bin/env bash
# Installs what is missing, builds, and runs the most complete program on the sample photos: the
# application's export without a window retouches the sample folder with a preset style, and the
# headline picture shows every face found before and after, enlarged. Then the engine's side of a
# photo, step by step: read it through the codec framework, convert it to the engine's YUV working
# formats and back, run the face detector on it, retouch the sample portrait with the skin, makeup and
# warp effects one by one, and retouch every sample photo end to end with the retouch program and
# each shipped style.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"

out=build/demo
mkdir -p "$out"

# The main job: every photo of data/samples (sub-folders too) detected, retouched with the preset
# style "Evening makeup" and written as JPEG with its Exif into a fresh folder.
rm -rf "$out/export"
echo "== LumetrixEdit --FolderExport of data/samples with PresetStyle/evening.ini"
build/bin/LumetrixEdit --FolderExport --src=data/samples --dest="$out/export" \
  --param=build/bin/PresetStyle/evening.ini 2> >(grep -v -e '^---->' -e '^ : ' >&2) | sed 's/^/   /'
# The headline picture: every face the detector finds in an exported photo, before and after side
# by side, cut out with room around it and enlarged to 320 pixels, so that the retouch shows.
# Photos the size rule skipped have no export, and one without a face no pair.
pairs=$(mktemp -d)
n=0
for photo in data/samples/*.jpg data/samples/*.png; do
  [ -e "$photo" ] || continue
  name=$(basename "${photo%.*}")
  exported="$out/export/$name.jpg"
  [ -e "$exported" ] || continue
  while read -r left top right bottom _; do
    # The face's box grown by half its size on every side, a square, cut from both pictures.
    side=$(( (right - left > bottom - top ? right - left : bottom - top) * 2 ))
    x=$(( (left + right - side) / 2 )) y=$(( (top + bottom - side) / 2 ))
    (( x < 0 )) && x=0
    (( y < 0 )) && y=0
    crop="${side}x${side}+${x}+${y}"
    n=$((n + 1))
    convert \( "$photo" -crop "$crop" +repage -resize 320x320 \) \
      \( "$exported" -crop "$crop" +repage -resize 320x320 \) +append \
      -bordercolor '#1f2024' -border 6 -background '#1f2024' -fill '#e8e8ea' -font DejaVu-Sans \
      -pointsize 15 label:"$name: before | after" -gravity center -append \
      "$pairs/$(printf '%03d' "$n").png"
  done < <(build/bin/detectfaces "$photo" | tail -n +2)
done
if [ "$n" -gt 0 ]; then
  montage "$pairs"/*.png -tile 3x -geometry +6+6 -background '#1f2024' -depth 8 "$out/export.faces-before-after.png"
  echo "   the faces before and after, enlarged: $out/export.faces-before-after.png"
fi
rm -rf "$pairs"
for photo in data/samples/*.jpg data/samples/*.png; do
  [ -e "$photo" ] || continue
  name=$(basename "${photo%.*}")
  echo "== $photo"
  build/bin/codecimg info "$photo" | sed 's/^/   /'
  build/bin/codecimg decode "$photo" "$out/$name.fit640.png" --fit 640
  echo "   decoded fitted into 640 pixels: $out/$name.fit640.png"
  # The encoder fits the photo to the format (4:2:0 takes even sizes) and prints the size it kept.
  size=$(build/bin/yuvconv encode "$photo" i420 "$out/$name.i420")
  build/bin/yuvconv decode "$out/$name.i420" i420 $size "$out/$name.roundtrip.png"
  echo "   engine YUV 4:2:0 round trip: $out/$name.roundtrip.png"
  build/bin/detectfaces "$photo" | sed 's/^/   /'
  build/bin/drawfaces "$photo" "$out/$name.faces.png"
  echo "   faces drawn: $out/$name.faces.png"
done

# The effects of the skin, makeup and warp libraries on the sample portrait, from its hand-placed
# outline (the trained outline models that will place it automatically are not there yet): skin
# softening, lipstick, eye enlargement and a slimmer face, one after the other.
photo=data/samples/grace_hopper.jpg
echo "== retouch of $photo (hand-placed outline)"
build/bin/skinfx apply "$photo" data/skinfx/grace_hopper.points soften 60 "$out/retouch-1-soften.png"
build/bin/makeupfx apply "$out/retouch-1-soften.png" data/makeupfx/grace_hopper.points lipstick 0xB03048 40 \
  "$out/retouch-2-lipstick.png"
build/bin/warpfx "$out/retouch-2-lipstick.png" testdata/engine/outline/grace_hopper.txt eyes 40 "$out/retouch-3-eyes.png"
build/bin/warpfx "$out/retouch-3-eyes.png" testdata/engine/outline/grace_hopper.txt slender 40 "$out/retouch.png"
convert "$photo" "$out/retouch.png" +append "$out/grace_hopper.before-after.png"
echo "   before and after: $out/grace_hopper.before-after.png"

# The retouch program on the sample photos: faces detected and outlined by the engine, each shipped
# style (build/bin/retouch --list-styles) run through the engine's pipeline, before and after.
build/bin/retouch --list-styles | sed 's/^/   /'
for photo in data/samples/*.jpg data/samples/*.png; do
  [ -e "$photo" ] || continue
  name=$(basename "${photo%.*}")
  echo "== retouch of $photo"
  for style in natural soft-glow evening slim; do
    # A photo without a face is refused (exit code 3, nothing written): said, and the demo goes on.
    status=0
    build/bin/retouch --quiet "$photo" "$out/$name.$style.jpg" --style "$style" || status=$?
    if [ $status -ne 0 ]; then
      echo "   $style: retouch ended with exit code $status"
      continue
    fi
    convert "$photo" "$out/$name.$style.jpg" +append "$out/$name.$style.before-after.jpg"
    echo "   $style, before and after: $out/$name.$style.before-after.jpg"
  done
done
build/bin/retouch data/samples/grace_hopper.jpg "$out/grace_hopper.soften-lipstick.jpg" --soften 60 \
  --lipstick 40:#C03040
docs/retouch-contact-sheet.sh "$out/retouch-contact-sheet.png" data/samples/grace_hopper.jpg \
  testdata/engine/detect/astronaut.jpg | sed 's/^/   /'

# The desktop program's main window on the sample folder. With a display it opens there (close it to
# end the demo). Without one it runs under a private Xvfb: a capture of the start page, then the
# sample photos handed to it by a second start (as a file manager's "Open with" does) and a capture of
# the window with the first of them open, both in build/demo. The command line takes photos, not
# folders, so the second start names the folder's photos.
echo "== LumetrixEdit: the main window on data/SampleFolder"
samples=()
for photo in data/SampleFolder/*.jpg data/SampleFolder/*.jpeg data/SampleFolder/*.tif; do
  [ -e "$photo" ] && samples+=("$PWD/$photo")
done
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "   in a window on this display; close it to end the demo"
  build/bin/LumetrixEdit "${samples[@]}"
else
  xvfb_out=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$xvfb_out" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$xvfb_out" ] && break; sleep 0.1; done
  display=":$(cat "$xvfb_out")"
  rm -f "$xvfb_out"
  # A home of its own: the demo's window placement and hand-over socket stay out of the user's.
  demo_home=$(mktemp -d)
  mkdir -m 700 "$demo_home/run"
  env DISPLAY="$display" HOME="$demo_home" XDG_RUNTIME_DIR="$demo_home/run" build/bin/LumetrixEdit \
    >"$out/mainwindow.log" 2>&1 &
  app_pid=$!
  sleep 5
  DISPLAY="$display" import -window root "$out/mainwindow-start-page.png"
  echo "   the start page: $out/mainwindow-start-page.png"
  env DISPLAY="$display" HOME="$demo_home" XDG_RUNTIME_DIR="$demo_home/run" build/bin/LumetrixEdit \
    "${samples[@]}" >>"$out/mainwindow.log" 2>&1
  sleep 4
  DISPLAY="$display" import -window root "$out/mainwindow-sample-open.png"
  echo "   after opening the sample folder's photos: $out/mainwindow-sample-open.png"
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$demo_home"
fi
