#!/usr/bin/env bash
# The style grid's pictures: every shipped preset style (data/PresetStyle/*.ini) rendered on the
# sample portrait (data/samples/grace_hopper.jpg) by the program's own export road
# (LumetrixEdit --FileExport with the style file), the face cropped and scaled to the grid item's
# picture (136 x 98), written as data/PresetStyle/<style>.png beside its style file. The style panel
# shows the ".png" of a style file as its picture. Run from the repository root after a build:
#   tools/stylethumbs/render-preset-thumbs.sh [program folder, default build/bin]
set -euo pipefail
bin=${1:-build/bin}
photo=data/samples/grace_hopper.jpg
# The face of the portrait with some hair and collar (512 x 600 source), the grid picture's shape.
crop=340x245+80+95
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
for style in data/PresetStyle/*.ini; do
  name=$(basename "$style" .ini)
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/c" XDG_DATA_HOME="$work/home/d" ASAN_OPTIONS=detect_leaks=0 \
    "$bin/LumetrixEdit" --FileExport --src="$photo" --dest="$work/$name/" --param="$style" >/dev/null
  convert "$work/$name/$(basename "$photo")" -crop "$crop" +repage -resize 136x98! -strip \
    "data/PresetStyle/$name.png"
  echo "data/PresetStyle/$name.png"
done
