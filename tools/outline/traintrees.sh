#!/bin/sh
# Regenerates data/outline/trees.bin, the outline's tree cascade after the refinement rounds
# (engine/outline/TreeCascade.h), from the outline teacher's point set in the training cache:
#
#   tools/outline/traintrees.sh [-b BUILD_DIR] [-c CACHE] [-t TREES] [-s SHAPES] [-o OUT.bin]
#
# 1. outlineeval runs the chain without the cascade on the training split, every face from its
#    detected box and the six moves of the box-move measure, and writes each fit's key sheet as the
#    engine makes it (--sheet-dump), with the chain's points and the teacher's.
# 2. dlibshape train-sheets (a dev tool: it needs dlib) trains dlib's regression-tree cascade on
#    those sheets and on each of them mirrored left to right: the teacher's points carried onto each
#    sheet, in the square the chain's fitted outline places (its centre, 3.61 times its rms radius),
#    10 levels of TREES trees (150 unless given) of depth 4, 400 feature points a level, SHAPES
#    initial shapes a sheet (20 unless given).
# 3. dlibshape export writes it in the engine's format: each tree's leaves as 8-bit coefficients of
#    the leaves' 48 principal directions.
# The sheets (about 1 GB) are written to a temporary folder and removed at the end.
set -eu

build=build
cache=${LUMETRIX_TRAIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumetrix-train}
trees=150
shapes=20
out=data/outline/trees.bin
while getopts b:c:t:s:o: opt; do
    case $opt in
    b) build=$OPTARG ;;
    c) cache=$OPTARG ;;
    t) trees=$OPTARG ;;
    s) shapes=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n 6p "$0" >&2; exit 2 ;;
    esac
done
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
points=$cache/outline-points.tsv
[ -f "$points" ] || { echo "$points is missing: run tools/train/trainoutline.sh first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" -j 3 --target outlineeval dlibshape
"$build/bin/outlineeval" "$points" "$cache" --split train --no-trees --runs "$work/train.tsv" \
    --sheet-dump "$work/sheets" >/dev/null
"$build/bin/dlibshape" train-sheets "$work/sheets" "$work/trees.dat" --trees "$trees" --threads 3 \
    --mirror --oversampling "$shapes"
"$build/bin/dlibshape" export "$work/trees.dat" "$out"
