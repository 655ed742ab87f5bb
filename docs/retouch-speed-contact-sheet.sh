#!/usr/bin/env bash
# The 24 MP retouch of the speed benchmark by two builds of the retouch program, to see that a speed
# change left the picture alone: the photo, the first program's and the second's "evening" retouch,
# whole (top row, 1/8 scale) and around the face (bottom row, 1/2 scale). Run from the repository
# root after a release build; the photo is the one bench/retouch times:
#   build/bench/retouch_bench --make /tmp/p24.jpg
#   docs/retouch-speed-contact-sheet.sh docs/retouch-speed-contact-sheet.png /tmp/p24.jpg <old retouch> build/bin/retouch
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: $0 <out.png> <photo> <retouch A> <retouch B>" >&2; exit 2; }
out=$1 photo=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$photo" "$tmp/in.jpg"
"$3" "$photo" "$tmp/a.jpg" --style evening --quality 90 --quiet
"$4" "$photo" "$tmp/b.jpg" --style evening --quality 90 --quiet
for n in in a b; do
  djpeg -scale 1/8 -ppm "$tmp/$n.jpg" | convert - "$tmp/whole-$n.png"
  djpeg -scale 1/2 -ppm "$tmp/$n.jpg" | convert - -crop 700x700+780+500 +repage "$tmp/face-$n.png"
done
montage "$tmp"/whole-{in,a,b}.png "$tmp"/face-{in,a,b}.png -tile 3x2 -geometry 200x200+4+4 "$tmp/sheet.png"
convert "$tmp/sheet.png" -strip -define png:compression-level=9 "$out"
