#!/bin/sh
# Regenerates the outline's trained tables from the training cache: the outline teacher's point set
# (the second face teacher's meshes mapped to the 95-point outline), the stages' shape models and the
# start shape's mean-shape rows (data/outline/shapes.bin, engine/outline/MeanShape.cpp), the point
# classifiers of stages 1 to 4 (data/outline/stage<N>-learners.bin, which the build copies beside the
# library; the score tables of stages 1, 3 and 4 in data/outline/stage<N>-scores.bin, which the build
# puts into outline.dat), then rebuilds
# and measures the fit on the tuning and test splits.
#
#   tools/train/trainoutline.sh [-b BUILD_DIR] [-c CACHE] [-n]
#
# When the cache lacks the second teacher's labels (manifest-teacher2.tsv, teacher2-raw.jsonl), they
# are made first as tools/train/regenerate.sh makes them: collect.py (installing the packages that
# carry the photos, as root or with sudo; -n installs nothing), labelfaces, then
# tools/traindata/teacher/label.sh. Node.js and ImageMagick must be there; python needs numpy and
# OpenCV for the collection's held-out checks.
#
# Then the lip stage's plain pass and lip cascades with their thresholds (tools/outline/trainlips:
# data/outline/stage5-lip-learners.bin, stage5-scores.bin) and its mouth check with its
# thresholds (tools/outline/trainmouth: data/outline/stage5-mouth-learners.bin,
# data/outline/stage5-mouth-scores.bin). The locator's cascades are trained by
# tools/locatortrain/regenerate.sh (run below; data/outline/locator-*.bin), and last the refinement after the lip stage by
# tools/outline/trainrefine.sh (data/outline/refine.bin).
set -eu

build=build
cache=${LUMETRIX_TRAIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumetrix-train}
install=1
while getopts b:c:n opt; do
    case $opt in
    b) build=$OPTARG ;;
    c) cache=$OPTARG ;;
    n) install=0 ;;
    *) sed -n 9,9p "$0" >&2; exit 2 ;;
    esac
done
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
export LUMETRIX_TRAIN_CACHE="$cache"
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
if [ ! -f "$cache/manifest-teacher2.tsv" ] || [ ! -f "$cache/teacher2-raw.jsonl" ]; then
    if [ "$install" = 1 ]; then
        python3 tools/traindata/collect.py --cache "$cache"
    else
        python3 tools/traindata/collect.py --cache "$cache" --no-install
    fi
    cmake --build "$build" -j 3 --target labelfaces
    "$build/bin/labelfaces" "$cache/manifest.tsv" "$cache/manifest-labelled.tsv"
    tools/traindata/teacher/label.sh
fi
for f in manifest-teacher2.tsv teacher2-raw.jsonl; do
    [ -f "$cache/$f" ] || { echo "$cache/$f is missing: the photos could not be labelled" >&2; exit 1; }
done
# The trainer needs numpy: Debian's python has it where a pyenv one may not.
py=python3
python3 -c 'import numpy' 2>/dev/null || py=/usr/bin/python3

# The tuning split's sources stay where earlier rounds tuned on them, and the astronaut a test photo,
# whatever sources come or go (docs/outline/README.md).
node tools/traindata/teacher/points.mjs --cache "$cache" \
    --pin libdlib19.1=tune,labelme-examples=tune,python3-skimage=test
"$py" tools/train/trainshapes.py "$cache/outline-points.tsv" --source-dir engine/outline --data-dir data/outline
# The classifiers learn in the frames of the new shape models: build them in first (the build copies
# the tables beside the library).
cmake --build "$build" -j 3 --target trainpoints trainlips trainmouth
mkdir -p data/outline
"$build/bin/trainpoints" "$cache/outline-points.tsv" "$cache" --scores-dir data/outline --threads 2
"$build/bin/trainlips" "$cache/outline-points.tsv" "$cache" --learners data/outline/stage5-lip-learners.bin \
    --scores data/outline/stage5-scores.bin --keep 0.97 --also-keep 0.9 --pool 250 --threads 2
# The tuning split chose the thresholds that keep 0.9 of the training positives a cascade stage (lips
# error after five stages from the teacher's keys 8.6, against 9.1 at 0.97 and 9.0 at 0.995).
mv data/outline/stage5-lip-learners.bin.keep0.900 data/outline/stage5-lip-learners.bin
cmake --build "$build" -j 3 --target trainmouth
"$build/bin/trainmouth" "$cache/outline-points.tsv" "$cache" --learners data/outline/stage5-mouth-learners.bin \
    --scores data/outline/stage5-mouth-scores.bin --negatives 48 --max-negatives 6000 --keep 0.99 \
    --also-keep 0.999
# The tuning split chose the mouth check's thresholds that keep 0.999 of the training positives a
# stage (lips error after five stages from the teacher's keys 6.0, against 6.1 at 0.99 and 6.8 at 0.95).
mv data/outline/stage5-mouth-learners.bin.keep0.999 data/outline/stage5-mouth-learners.bin
tools/locatortrain/regenerate.sh -b "$build" -c "$cache" -n
# The refinement after the lip stage learns from the chain the tables above make.
cmake --build "$build" -j 3 --target outline_model_file
tools/outline/trainrefine.sh -b "$build" -c "$cache"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j 3 --target outline_model_file outlineeval trainmouth engine_outline_tests \
    outline_train_tests
"$build/tests/engine_outline_tests" --gtest_brief=1
"$build/tests/outline_train_tests" --gtest_brief=1
for split in tune test; do
    "$build/bin/outlineeval" "$cache/outline-points.tsv" "$cache" --split "$split"
    "$build/bin/trainmouth" "$cache/outline-points.tsv" "$cache" --fires "$split" \
        --model "$build/bin/KarvexData/outline.dat"
done
