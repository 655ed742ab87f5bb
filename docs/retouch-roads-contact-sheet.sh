#!/usr/bin/env bash
# The application's export beside the retouch program for every preset style, from the work folder
# of tools/retouchquality/roads.sh: one row per photo, the face before, then per style (in file-name
# order: evening, natural, slim, soft-glow) the export's result and retouch's (crops around the first
# face detectfaces finds; a road that found no face shows the photo as saved without effects).
# Run from the repository root after roads.sh:
#   docs/retouch-roads-contact-sheet.sh docs/retouch-roads-contact-sheet.png <work dir> [photo name]...
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 <out.png> <work dir> [photo name]..." >&2; exit 2; }
out=$1
work=$2
shift 2
bin=${BIN_DIR:-build/bin}
tile=${TILE:-120}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
styles=()
for ini in "$bin"/PresetStyle/*.ini; do styles+=("$(basename "${ini%.ini}")"); done
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for photo in "$work"/src/*.jpg; do names+=("$(basename "${photo%.jpg}")"); done
fi
tiles=()
for name in "${names[@]}"; do
  photo="$work/src/$name.jpg"
  read -r l t r b _ < <("$bin/detectfaces" "$photo" | sed -n 2p) || { l=0 t=0 r=$(identify -format %w "$photo") b=$(identify -format %h "$photo"); }
  pad=$(((r - l) / 4))
  x=$((l > pad ? l - pad : 0))
  y=$((t > pad ? t - pad : 0))
  crop="$((r - l + 2 * pad))x$((b - t + 2 * pad))+$x+$y"
  convert "$photo" -crop "$crop" +repage -resize ${tile}x${tile} "$tmp/$name.png"
  short=$name
  [ ${#name} -gt 22 ] && short=${name: -22}
  tiles+=(-label "$short" "$tmp/$name.png")
  for style in "${styles[@]}"; do
    for road in export retouch; do
      result="$work/$road-$style/$name.jpg"
      label="$style: $road"
      if [ ! -e "$result" ]; then
        result="$work/export-null/$name.jpg"
        label="$label, no face"
      fi
      convert "$result" -crop "$crop" +repage -resize ${tile}x${tile} "$tmp/$name.$style.$road.png"
      tiles+=(-label "$label" "$tmp/$name.$style.$road.png")
    done
  done
done
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
fontopt=()
[ -e "$font" ] && fontopt=(-font "$font")
montage "${fontopt[@]}" "${tiles[@]}" -tile "$((2 * ${#styles[@]} + 1))x" -geometry +3+3 -pointsize 10 -define png:compression-level=9 "$out"
echo "contact sheet: $out"
