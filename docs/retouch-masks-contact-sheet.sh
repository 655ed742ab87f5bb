#!/usr/bin/env bash
# Where the effects stay, before and after a change: for each case one row, the photo, the retouch of
# the build before and of the build after (crops; ImageMagick's convert and montage). Run from the
# repository root with the two builds' program folders:
#   docs/retouch-masks-contact-sheet.sh docs/retouch-masks-contact-sheet.png BEFORE/bin build/bin
# The cases: the sample portrait (black frame tops, clear lower rims) under soft-glow, slim and evening;
# a studio-sized grey print made from it (1707 x 2000, a fine film grain, cropped 1:1 over the cheek
# and the mouth) under natural, soft-glow and evening; the small faces of the group samples and two
# faces whose iris search misses one eye, under evening.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 <out.png> <before bin dir> <after bin dir>" >&2; exit 2; }
out=$1
before=$2
after=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
samples=data/samples
# The grey print: the sample in grey, scaled up, with a grain of its own (the same seed every time).
convert "$samples/grace_hopper.jpg" -colorspace Gray -resize 1708x2000 -seed 7 -attenuate 0.15 \
  +noise Gaussian -colorspace Gray -quality 95 "$tmp/grey-print.jpg"
tiles=()
# Every tile in a cell of one size, so that montage labels them all.
cell=(-background white -gravity center -extent 480x420)
# row <label> <photo> <crop geometry> <resize> <retouch options...>
row() {
  local label=$1 photo=$2 crop=$3 size=$4
  shift 4
  local name
  name=$(echo "$label" | tr ' /' '__')
  convert "$photo" -crop "$crop" +repage -resize "$size" "${cell[@]}" "$tmp/$name.0.png"
  tiles+=(-label "$label: photo" "$tmp/$name.0.png")
  local i=1
  for bin in "$before" "$after"; do
    local tag
    tag=$([ $i = 1 ] && echo before || echo after)
    if "$bin/retouch" --quiet --data "$bin/KarvexData" "$photo" "$tmp/$name.$i.full.png" "$@"; then
      convert "$tmp/$name.$i.full.png" -crop "$crop" +repage -resize "$size" "${cell[@]}" "$tmp/$name.$i.png"
    else
      cp "$tmp/$name.0.png" "$tmp/$name.$i.png"
      tag="$tag: no face"
    fi
    tiles+=(-label "$tag" "$tmp/$name.$i.png")
    i=$((i + 1))
  done
}
face=260x300+130+60
for style in soft-glow slim evening; do
  row "grace_hopper $style" "$samples/grace_hopper.jpg" "$face" 360x --style "$style"
done
for style in natural soft-glow evening; do
  row "grey print $style 1:1" "$tmp/grey-print.jpg" 480x360+540+660 480x --style "$style"
done
row "award_winners_small evening x4" "$samples/award_winners_small.jpg" 120x70+100+15 480x --style evening
row "swearing_in evening" "$samples/swearing_in.jpg" 400x160+700+220 480x --style evening
row "two_students evening" "$samples/two_students.jpg" 370x210+150+260 480x --style evening
row "avatar-closed evening" testdata/engine/faces/avatar-closed.jpg 170x110+43+60 420x --style evening
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
fontopt=()
[ -e "$font" ] && fontopt=(-font "$font")
montage "${fontopt[@]}" "${tiles[@]}" -tile 3x -geometry +4+4 -pointsize 15 "$out"
echo "contact sheet: $out"
