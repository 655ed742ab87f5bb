#!/usr/bin/env bash
# The retouch program's shipped styles on photos: for each photo one row, the face before and after
# each style, and after the makeup at the engine's own default colours and levels (crops around the
# detected face, ImageMagick's montage). Run from the repository root
# after a build (build/bin/retouch, build/bin/detectfaces):
#   docs/retouch-contact-sheet.sh docs/retouch-contact-sheet.png data/samples/grace_hopper.jpg ...
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 <out.png> <photo>..." >&2; exit 2; }
out=$1
shift
bin=${BIN_DIR:-build/bin}
tile=${TILE:-300}  # tile size in pixels
styles="natural soft-glow evening slim"
# Foundation, brows, liner, shadow, lashes, blush and lipstick at the engine's colours and levels.
defaults=(--foundation on --eyebrow on --eyeliner on --shadow on --eyelash on --blush on --lipstick on)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tiles=()
for photo in "$@"; do
  name=$(basename "${photo%.*}")
  # The first face: "left top right bottom roll" on the line after the count.
  read -r l t r b _ < <("$bin/detectfaces" "$photo" | sed -n 2p)
  pad=$(((r - l) / 4))
  x=$((l > pad ? l - pad : 0))
  y=$((t > pad ? t - pad : 0))
  crop="$((r - l + 2 * pad))x$((b - t + 2 * pad))+$x+$y"
  convert "$photo" -crop "$crop" +repage -resize ${tile}x${tile} "$tmp/$name.png"
  tiles+=(-label "$name" "$tmp/$name.png")
  # One tile a retouch; where retouch finds no face the tile is the photo as it was, labelled so.
  for style in $styles defaults; do
    label=$style
    if [ "$style" = defaults ]; then
      label="engine defaults"
      opts=("${defaults[@]}")
    else
      opts=(--style "$style")
    fi
    if "$bin/retouch" --quiet "$photo" "$tmp/$name.$style.png" "${opts[@]}"; then
      convert "$tmp/$name.$style.png" -crop "$crop" +repage -resize ${tile}x${tile} "$tmp/$name.$style.crop.png"
    else
      cp "$tmp/$name.png" "$tmp/$name.$style.crop.png"
      label="$label: no face"
    fi
    tiles+=(-label "$label" "$tmp/$name.$style.crop.png")
  done
done
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
fontopt=()
[ -e "$font" ] && fontopt=(-font "$font")
montage "${fontopt[@]}" "${tiles[@]}" -tile 6x -geometry +4+4 -pointsize 16 "$out"
echo "contact sheet: $out"
