#!/usr/bin/env bash
# The export without a window with each preset style: one row per photo, the face before and after
# LumetrixEdit --FolderExport with every PresetStyle/*.ini (crops around the detected face,
# ImageMagick's montage; columns: the photo, then the styles in file-name order: evening, natural, slim,
# soft-glow). Photos smaller than the program takes (480 pixels) are scaled up first.
# Run from the repository root after a build:
#   docs/export-contact-sheet.sh docs/export-contact-sheet.png data/samples/grace_hopper.jpg ...
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 <out.png> <photo>..." >&2; exit 2; }
out=$1
shift
bin=${BIN_DIR:-build/bin}
tile=${TILE:-260}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/src" "$tmp/home"
for photo in "$@"; do
  convert "$photo" -resize '640x640<' "$tmp/src/$(basename "${photo%.*}").jpg"
done
styles=()
for ini in "$bin"/PresetStyle/*.ini; do styles+=("$(basename "${ini%.ini}")"); done
for style in "${styles[@]}"; do
  HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/c" XDG_DATA_HOME="$tmp/home/d" XDG_RUNTIME_DIR="$tmp/home" \
    "$bin/LumetrixEdit" --FolderExport --src="$tmp/src" --dest="$tmp/out-$style" \
    --param="$bin/PresetStyle/$style.ini" 2>/dev/null | grep -v '^Start\|^Export' | sed "s/^/   $style: /"
done
tiles=()
for photo in "$tmp"/src/*.jpg; do
  name=$(basename "${photo%.*}")
  read -r l t r b _ < <("$bin/detectfaces" "$photo" | sed -n 2p)
  pad=$(((r - l) / 4))
  x=$((l > pad ? l - pad : 0))
  y=$((t > pad ? t - pad : 0))
  crop="$((r - l + 2 * pad))x$((b - t + 2 * pad))+$x+$y"
  convert "$photo" -crop "$crop" +repage -resize ${tile}x${tile} "$tmp/$name.png"
  tiles+=("$tmp/$name.png")
  for style in "${styles[@]}"; do
    convert "$tmp/out-$style/$name.jpg" -crop "$crop" +repage -resize ${tile}x${tile} "$tmp/$name.$style.png"
    tiles+=("$tmp/$name.$style.png")
  done
done
montage "${tiles[@]}" -tile "$((${#styles[@]} + 1))x" -geometry +4+4 "$out"
echo "$out"
