#!/bin/sh
# Regenerates the outline's trained tables from the training cache: the outline teacher's point set
# (the second face teacher's meshes mapped to the 95-point outline), the stages' shape models and the
# start shape's mean-shape rows (engine/outline/TrainedShapes.cpp, MeanShape.cpp), the point
# classifiers of stages 1 to 4 (engine/outline/TrainedPoints.cpp; the score tables of stages 1, 3
# and 4 in data/outline/stage<N>-scores.bin, which the build puts into outline.dat), then rebuilds
# and measures the fit on the tuning and test splits.
#
#   tools/train/trainoutline.sh [-b BUILD_DIR] [-c CACHE]
#
# The cache must hold manifest-teacher2.tsv and teacher2-raw.jsonl (tools/train/regenerate.sh, or
# collect.py, labelfaces and tools/traindata/teacher/label.sh, make them). Stage 5's lip cascades,
# mouth check and plain pass and their thresholds are not trained here: they stay the generator's
# placeholders. The locator's cascades are trained by tools/locatortrain/regenerate.sh (run below).
set -eu

build=build
cache=${LUMETRIX_TRAIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumetrix-train}
while getopts b:c: opt; do
    case $opt in
    b) build=$OPTARG ;;
    c) cache=$OPTARG ;;
    *) sed -n 7,7p "$0" >&2; exit 2 ;;
    esac
done
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
for f in manifest-teacher2.tsv teacher2-raw.jsonl; do
    [ -f "$cache/$f" ] || { echo "$cache/$f is missing: label the photos with both teachers first" >&2; exit 1; }
done
# The trainer needs numpy: Debian's python has it where a pyenv one may not.
py=python3
python3 -c 'import numpy' 2>/dev/null || py=/usr/bin/python3

node tools/traindata/teacher/points.mjs --cache "$cache"
"$py" tools/train/trainshapes.py "$cache/outline-points.tsv" --source-dir engine/outline
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
# The classifiers learn in the frames of the new shape models: build them in first.
cmake --build "$build" -j 3 --target trainpoints
mkdir -p data/outline
"$build/bin/trainpoints" "$cache/outline-points.tsv" "$cache" --source engine/outline/TrainedPoints.cpp \
    --scores-dir data/outline --threads 2
tools/locatortrain/regenerate.sh -b "$build" -c "$cache" -n
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j 3 --target outline_model_file outlineeval engine_outline_tests outline_train_tests
"$build/tests/engine_outline_tests" --gtest_brief=1
"$build/tests/outline_train_tests" --gtest_brief=1
for split in tune test; do
    "$build/bin/outlineeval" "$cache/outline-points.tsv" "$cache" --split "$split"
done
