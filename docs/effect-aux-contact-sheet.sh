#!/usr/bin/env bash
# Contact sheet of the blends with their auxiliary images on a real photo (testdata's astronaut
# portrait): the first row shows the inputs (the photo, the second image, the mask), the second the
# blends on 24-bit BGR and the third on NV21, each through imagefxtool in bands of 37 rows:
# the second image at 60 % without a mask, the second image at 100 % through the mask, and an orange
# through the mask over the face. Usage: docs/effect-aux-contact-sheet.sh [build dir] [png]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/effect-aux-contact-sheet.png}
photo=testdata/engine/detect/astronaut.jpg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The second image: the bearded face of testdata/edit (a crop of a sample photo), 160 x 160, with its
# top-left pixel at (208, 200) of the photo. The mask: 224 x 224, black (blend fully) in its middle
# to white (keep the photo) at its sides; over the second image at (176, 168), over the face at (80, 20).
vips resize testdata/edit/bearded_chin.png "$work/second.png" 0.2667
convert -size 224x224 radial-gradient:black-white -colorspace Gray -depth 8 "$work/mask.png"
tool="$build/bin/imagefxtool"
label() { # tile text -> labelled tile
  vips resize "$1" "$work/small.png" 0.6
  vips text "$work/label.png" "$2" --dpi 100
  vips invert "$work/label.png" "$work/label-dark.png"
  vips join "$work/small.png" "$work/label-dark.png" "$3" vertical --expand --shim 4 --background 255 \
    --align centre
}
tiles=()
label "$photo" "photo" "$work/t0.png"
# The inputs at their places over a grey frame of the photo's size.
vips embed "$work/second.png" "$work/second-framed.png" 208 200 384 384 --extend background --background 200
label "$work/second-framed.png" "second image 160 x 160 at 208,200" "$work/t1.png"
vips embed "$work/mask.png" "$work/mask-framed.png" 176 168 384 384 --extend background --background 200
label "$work/mask-framed.png" "mask 224 x 224 at 176,168" "$work/t2.png"
tiles+=("$work/t0.png" "$work/t1.png" "$work/t2.png")
i=3
for format in bgr24 nv21; do
  # The colour's bytes: B, G, R in memory order on 24-bit pixels; red, green, blue on YUV.
  colour=0xFF8C28
  [ "$format" = nv21 ] && colour=0x288CFF
  runs=(
    "image 60 % at 208,200|--effect 0x1100 --params 60 --bytes 8 --aux $work/second.png --aux-at 208,200"
    "image 100 % + mask|--effect 0x1100 --params 100 --bytes 8 --aux $work/second.png --aux-at 208,200 --mask $work/mask.png --mask-at 176,168"
    "orange 70 % + mask at 80,20|--effect 0x1200 --params 70,$colour --bytes 8 --mask $work/mask.png --mask-at 80,20"
  )
  for run in "${runs[@]}"; do
    IFS='|' read -r name args <<<"$run"
    # shellcheck disable=SC2086
    "$tool" "$photo" "$work/r$i.png" --format "$format" --bands 37 $args
    label "$work/r$i.png" "$name, $format" "$work/t$i.png"
    tiles+=("$work/t$i.png")
    i=$((i + 1))
  done
done
vips arrayjoin "${tiles[*]}" "$out" --across 3 --shim 10 --background 255
echo "$out"
