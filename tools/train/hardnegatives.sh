#!/bin/sh
# Lists the training photos without faces on which the detector with the built-in area reports a
# face, as a manifest of negative images (one absolute path a line) for traincascade
# --hard-negatives: the scenes that fool the detector as it is, drawn more often when a view is
# trained again. Only rows of the collection's train split are read.
#
#   tools/train/hardnegatives.sh [-b BUILD_DIR] [-c CACHE] [-o OUT]
#
#   -b DIR    build folder with bin/detecteval (default build)
#   -c DIR    training-data cache (default as trainarea.sh)
#   -o FILE   the list written (default CACHE/area/hard-negatives.tsv)
set -eu

build=build
cache=${LUMETRIX_TRAIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumetrix-train}
out=
while getopts b:c:o: opt; do
    case $opt in
    b) build=$OPTARG ;;
    c) cache=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n 7,11p "$0" >&2; exit 2 ;;
    esac
done
[ -n "$out" ] || out=$cache/area/hard-negatives.tsv
[ -x "$build/bin/detecteval" ] || { echo "$build/bin/detecteval is missing: build it first" >&2; exit 1; }
[ -f "$cache/manifest.tsv" ] || { echo "$cache/manifest.tsv is missing: collect first" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
# --list: detector, file, true faces, matched, false faces, boxes. A photo without true faces that
# gets a box is a negative the detector takes for a face.
"$build/bin/detecteval" --split train --negatives --only ours --list "$cache/manifest.tsv" |
    awk -F '\t' -v dir="$cache" 'NF >= 5 && $1 == "ours" && $3 == 0 && $5 > 0 {
        if (substr($2, 1, 1) != "/") $2 = dir "/" $2
        print $2 }' > "$out.tmp"
mv "$out.tmp" "$out"
echo "$(wc -l < "$out") hard negative photos in $out"
